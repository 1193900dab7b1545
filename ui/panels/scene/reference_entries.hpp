#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/state/state.hpp"
#include "toolkit/core/event_response.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/core/widget.hpp"

// The reference image entries of the scene inspector's References tab, and
// the question that guards deleting one. Main thread.
namespace ui::panels::scene {

/// One entry per reference image, the first image's first: a button showing
/// the image on the reference board (`ShowReferenceImage`) holding a row
/// "reference_image_<i>" of its 64 x 64 thumbnail place, its name over its
/// size ("1920x1080") and a menu (Hide or Show, `ToggleReferenceImageVisibility`;
/// Delete, which asks first).
std::vector<toolkit::core::Node> build_reference_entries(const core::state::State& state);

/// The response asking whether to delete the reference image with serial
/// `serial`: the modal "reference_delete_modal", naming the image, with
/// "Cancel" (closes it, nothing else) and "Delete" (`DeleteReferenceImage`
/// at the image's index when the button is pressed, and closes it). A
/// reference image's pixels live only in the document and deleting one
/// records no undo step, so a misclick must not lose it.
toolkit::core::EventResponse ask_to_delete_reference(std::uint64_t serial);

/// The root of the question: rebuilt from the core state every frame, it
/// finds its image by serial, so an image that moved in the list is still
/// the one deleted, and one that is gone leaves the modal empty and posts
/// nothing.
class ReferenceDeleteQuestion final : public toolkit::core::Widget {
 public:
  explicit ReferenceDeleteQuestion(std::uint64_t serial) : serial(serial) {}
  std::unique_ptr<toolkit::core::Widget> clone_box() const override {
    return std::make_unique<ReferenceDeleteQuestion>(*this);
  }
  std::optional<std::vector<toolkit::core::Node>> build_children(const toolkit::core::BuildContext& ctx) override;

  std::uint64_t serial;
};

}  // namespace ui::panels::scene
