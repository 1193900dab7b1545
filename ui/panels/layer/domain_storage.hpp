#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "toolkit/core/node.hpp"
#include "toolkit/widget/property/property_binding.hpp"
#include "ui/panels/color/color_edit.hpp"

namespace core::state {
class State;
}

// The lower half of the layer inspector: one card per domain of one layer,
// in which the user switches how the layer stores the domain (Disabled,
// Constant, Canvas), edits a constant, turns painting into the domain on and
// off and previews it in the viewports. Domain index 0 is the layer-mask
// domain, k >= 1 custom domain k - 1, in every message. Built from the core
// state every frame; every control posts an editor action. Main thread.
namespace ui::panels::layer {

/// The cards of layer `layer` of texture set `texture_set`, domain index
/// order (the mask first): none for a texture set, layer or storage entry
/// that does not exist. Each card: the edit button ("app::paint", outlined
/// while the domain is edited), the preview button ("app::preview",
/// outlined while it is previewed), the domain's name and the storage kind's
/// dropdown; a Constant adds "Fill Value" (channel formats) or "Fill Color"
/// (colour formats); a Disabled card lies on the recessed background. A
/// card's id is "domain_card_<index>".
std::vector<toolkit::core::Node> domain_storage_rows(const core::state::State& state, std::uint64_t texture_set,
                                                     std::uint64_t layer);

/// The property name of the Fill Color field: "mathlib::types::color::PickedColor".
std::string_view picked_color_key();

/// The Fill Color field's final report: `SetLayerDomainConstantColor`
/// (the three indices as given, the reported colour's RGBA unchanged).
toolkit::widget::ValueCallback<color::ColorEdit<color::PickedColor>> domain_constant_color_message(
    std::uint64_t texture_set, std::uint64_t layer, std::uint64_t domain);

/// The Fill Value slider's final report: `SetLayerDomainConstantColor` with
/// (v, v, v, 1) for the reported value v.
toolkit::widget::ValueCallback<toolkit::widget::PropertyBinding<float>> domain_constant_value_message(
    std::uint64_t texture_set, std::uint64_t layer, std::uint64_t domain);

}  // namespace ui::panels::layer
