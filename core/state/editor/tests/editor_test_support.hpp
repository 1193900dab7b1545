#pragma once

// Helpers of the editor tests: a core state made of the editor's parts over a
// fake host, undo and redo through the history, and small models made by
// code.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "application/notification/notifications.hpp"
#include "core/model/model.hpp"
#include "core/state/editor/dispatcher.hpp"
#include "core/state/editor/editor_context.hpp"
#include "core/state/history/document_snapshot_readers.hpp"
#include "core/state/history/history.hpp"
#include "core/state/history/tests/history_test_support.hpp"

namespace editor_test {

using namespace core::state::editor;
using core::model::CanvasFormat;
using core::model::Domain;
using core::model::DomainUsage;
using core::model::Model;
using core::model::TextureSet;
using core::model::layer::CanvasLayer;
using core::model::layer::CanvasStorage;
using core::model::layer::Color;
using core::model::layer::DomainStorage;
using core::model::layer::PixelKind;

/// The core state's side of the editor's calls, counted.
struct FakeHost final : EditorHost {
  int viewport_marks = 0;
  int stencil_position_resets = 0;
  int stencil_rotation_resets = 0;
  int stencil_scale_resets = 0;
  int display_renders = 0;
  int refreshes = 0;

  void mark_runtime_viewports_for_redraw() override { ++viewport_marks; }
  void reset_stencil_position() override { ++stencil_position_resets; }
  void reset_stencil_rotation() override { ++stencil_rotation_resets; }
  void reset_stencil_scale() override { ++stencil_scale_resets; }
  void render_display(GpuAccess&) override { ++display_renders; }
  void refresh() override { ++refreshes; }
};

/// A stand-in for the frame's GPU access: the editor only passes its address on.
inline GpuAccess* fake_gpu() {
  static int token = 0;
  return reinterpret_cast<GpuAccess*>(&token);
}

/// The editor's parts of a core state, each test in its own temporary folder.
class EditorTest : public history_test::HistoryFolders {
 protected:
  Model model = Model::make_empty();
  core::state::history::History history;
  application::notification::Notifications notifications;
  EditorState editor;
  FakeHost host;
  EditorContext ctx{model, history, notifications, editor, host};
  core::state::history::DocumentSnapshotReaders readers;

  void dispatch(EditorAction action, GpuAccess* gpu = nullptr) { apply(ctx, std::move(action), gpu); }

  void undo(std::uint64_t steps = 1) {
    core::state::history::HistoryTarget target{model, &readers, &notifications};
    ASSERT_TRUE(history.undo(steps, target));
  }
  void redo(std::uint64_t steps = 1) {
    core::state::history::HistoryTarget target{model, &readers, &notifications};
    ASSERT_TRUE(history.redo(steps, target));
  }

  std::size_t undo_count() const { return history.undo_steps().size(); }
  /// The label of the newest undo step ("" without one).
  std::string last_label() const {
    return history.undo_steps().empty() ? std::string() : std::string(history.undo_steps().back()->name());
  }

  /// The messages of the listed notifications, in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& n : notifications.snapshot()) out.push_back(n.message);
    return out;
  }
  /// Whether a notification with this message is listed (an equal one
  /// posted again is not listed twice).
  bool posted(const std::string& message) const {
    auto all = messages();
    return std::find(all.begin(), all.end(), message) != all.end();
  }
  /// The message of the newest notification ("" without one).
  std::string last_message() const {
    auto all = messages();
    return all.empty() ? std::string() : all.back();
  }
  /// The kinds of the listed notifications, in order.
  std::vector<application::notification::NotificationKind> kinds() const {
    std::vector<application::notification::NotificationKind> out;
    for (const auto& n : notifications.snapshot()) out.push_back(n.kind);
    return out;
  }

  /// Adds a custom domain without going through the editor.
  void add_custom_domain(std::string name, CanvasFormat format, DomainUsage usage) {
    model.domains.custom.push_back(Domain::make(name, format, usage));
  }
};

/// A canvas of `kind`, `width` x `height`, whose pixel (x, y) is `pixel(x, y)`
/// written by the pixel rules.
template <typename F>
CanvasStorage canvas_of(PixelKind kind, std::int32_t width, std::int32_t height, F pixel) {
  auto canvas = core::model::layer::Canvas::create(kind, width, height).value();
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      canvas.set_pixel(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y), pixel(x, y));
  return canvas;
}

/// A canvas of one colour.
inline CanvasStorage uniform_canvas(PixelKind kind, std::int32_t width, std::int32_t height, Color c) {
  return canvas_of(kind, width, height, [&](std::int32_t, std::int32_t) { return c; });
}

/// A grey value as an opaque colour.
inline Color grey(float v) { return {v, v, v, 1.0f}; }

/// A layer named `name` of `width` x `height` with the given storages.
inline CanvasLayer layer_of(std::string name, std::int32_t width, std::int32_t height,
                            std::vector<DomainStorage> storages) {
  CanvasLayer l;
  l.name = std::move(name);
  l.resolution = {width, height};
  l.domain_storages = std::move(storages);
  return l;
}

/// A texture set named "Set" whose reference resolution is 64 x 64, with
/// `layers` and active layer `active`.
inline TextureSet set_of(std::vector<CanvasLayer> layers, std::optional<std::size_t> active = std::nullopt) {
  TextureSet t;
  t.name = "Set";
  t.reference_resolution = {64, 64};
  t.layers = std::move(layers);
  t.active_layer_idx = active;
  return t;
}

/// The names of the layers of `set`, bottom first.
inline std::vector<std::string> names_of(const TextureSet& set) {
  std::vector<std::string> out;
  for (const auto& l : set.layers) out.push_back(l.name);
  return out;
}

}  // namespace editor_test
