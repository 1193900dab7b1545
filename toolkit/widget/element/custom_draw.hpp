#pragma once

#include <memory>
#include <optional>

#include "toolkit/core/theme.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/draw/renderer/shape_buffer.hpp"

namespace toolkit::widget {

/// A draw callback that forwards to a shared drawing object, so that every paint
/// records a new share of one object (a viewport panel, a chart) instead of a copy.
/// Main thread.
class SharedDrawCallback final : public draw::DrawCallback {
 public:
  explicit SharedDrawCallback(std::shared_ptr<draw::DrawCallback> target) : target_(std::move(target)) {}
  void frame_hook(core::AppState& state, const draw::Shape& placeholder, float scale) override;
  void prepare(draw::DrawPrepareContext& ctx, const draw::Shape& placeholder) override;
  /// Another share of the same object.
  std::unique_ptr<draw::DrawCallback> clone_box() const override;
  void draw(draw::DrawContext& ctx, std::uint64_t shape_index) override;
  const std::shared_ptr<draw::DrawCallback>& target() const { return target_; }

 private:
  std::shared_ptr<draw::DrawCallback> target_;
};

/// An element whose content a GPU drawing object draws during rendering (the
/// viewport panels, the colour charts): each paint records one draw event over
/// the node's box carrying a new share of `drawer` — a direct draw (the object
/// records its own commands) or, with `kind` `Texture`, a texture the object
/// supplies. With `background`, a box filled with that theme colour goes first.
/// Without a drawer it draws only the background. Main thread.
class CustomDrawElement : public core::Widget {
 public:
  CustomDrawElement() = default;
  explicit CustomDrawElement(std::shared_ptr<draw::DrawCallback> drawer) : drawer(std::move(drawer)) {}

  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<CustomDrawElement>(*this); }
  /// Paints; transparent to the pointer.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  void draw(draw::Painter& painter, int active) const override;

  std::shared_ptr<draw::DrawCallback> drawer;
  std::optional<core::StyleSpec> background;
  draw::DrawEventKind kind = draw::DrawEventKind::Direct;
};

}  // namespace toolkit::widget
