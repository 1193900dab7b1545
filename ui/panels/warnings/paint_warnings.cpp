/*
 * Derives the list of warnings from the state on each call: it first resolves the active surface,
 * its texture set and its active layer, then tests one condition after another and appends a
 * banner for each that holds. A fix is not carried out here; it is an event response holding one
 * editor action, or a file dialog request for the reference import. Domain numbers count the mask
 * as 0 throughout, which also makes them indexes into a layer's storages.
 */
#include "ui/panels/warnings/paint_warnings.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "application/i18n/translation.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/state/editor/editor_action.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/partials/reference_import.hpp"

namespace ui::panels::warnings {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
namespace model = core::model;
using application::views::WarningBanner;
using DomainKind = model::layer::DomainStorage::Kind;

namespace {

// The active surface, texture set and layer, each only when its index is
// set and in range (no fallback to the first surface).
struct Active {
  // Each index and its pointer are set together, and a later pair only after the earlier ones. A
  // non-null `layer` therefore means that all three indexes hold values, which the fixes below
  // rely on. The pointers lead into the model and last only while its lists are unchanged.
  std::optional<std::size_t> surface_index;
  const model::MeshSurface* surface = nullptr;
  std::optional<std::size_t> set_index;
  const model::TextureSet* set = nullptr;
  std::optional<std::size_t> layer_index;
  const model::layer::CanvasLayer* layer = nullptr;
};

Active active_of(const model::Model& m) {
  Active a;
  const auto& surfaces = m.surfaces;
  // Each link is checked before it is followed, and the first that is unset or out of range ends
  // the walk. What was found so far is kept: a surface without a valid texture set still gets the
  // surface warnings.
  if (!surfaces.active_surface_idx || *surfaces.active_surface_idx >= surfaces.surfaces.size()) return a;
  a.surface_index = surfaces.active_surface_idx;
  a.surface = &surfaces.surfaces[*a.surface_index];
  if (!a.surface->texture_set_idx || *a.surface->texture_set_idx >= m.texture_sets.size()) return a;
  a.set_index = a.surface->texture_set_idx;
  a.set = &m.texture_sets[*a.set_index];
  if (!a.set->active_layer_idx || *a.set->active_layer_idx >= a.set->layers.size()) return a;
  a.layer_index = a.set->active_layer_idx;
  a.layer = &a.set->layers[*a.layer_index];
  return a;
}

// Domain index 0 is the mask, n the custom domain n − 1.
const model::Domain* domain_at(const model::DomainContainer& domains, std::size_t index) {
  if (index == 0) return &domains.mask;
  // With two custom domains, index 2 is `custom[1]` and index 3 gives null. The bound is `<=`
  // because the mask takes up number 0.
  return index <= domains.custom.size() ? &domains.custom[index - 1] : nullptr;
}

std::string named(std::string_view key, std::string_view name) {
  // The translated text carries a placeholder called "name", which is filled with the domain's
  // name, so translators can place it freely.
  const application::i18n::Placeholder values[] = {{"name", name}};
  return application::i18n::substitute_placeholders(i18n::tr(key), values);
}

tk::EventResponse post(editor::EditorAction action) {
  return tk::EventResponse::message(editor::box_editor_action(std::move(action)));
}

// Title and info arrive already translated, since some hold a name; the fix label arrives as a key
// and is translated here.
WarningBanner warning(std::string title, std::string_view info, std::string_view fix_key, tk::EventResponse fix) {
  return WarningBanner::create(title, info).set_action(std::move(fix), i18n::tr(fix_key));
}

// The first editable domain (mask first) whose storage in `layer` is of
// `kind`; none past the layer's storages.
std::optional<std::size_t> first_editable_with(const model::DomainContainer& domains,
                                               const model::layer::CanvasLayer& layer, DomainKind kind) {
  const std::size_t count = 1 + domains.custom.size();
  // A layer may have fewer storages than the document has domains, so both lengths bound the loop.
  // With one storage and two domains only the mask is examined, and the second domain is not
  // reported. The first bound also keeps `domain_at` from giving null.
  for (std::size_t i = 0; i < count && i < layer.domain_storages.size(); ++i)
    if (domain_at(domains, i)->edit_enabled && layer.domain_storages[i].kind() == kind) return i;
  return std::nullopt;
}

bool is_colour(const model::Domain& d) {
  return d.usage == model::DomainUsage::Color || d.usage == model::DomainUsage::Albedo;
}

tk::EventResponse import_reference_fix() {
  // Any file, the system's own starting folder; each chosen file is
  // imported.
  tk::PickFilesRequest request;
  // The callback gets the whole selection at once and returns the messages to post, so several
  // files need no further dialog. No extension filter is set.
  request.multiple = true;
  request.callback =
      std::make_shared<std::function<tk::MessageList(const tk::DialogResult&)>>(partials::import_reference_files);
  tk::EventResponse response;
  // Opening a dialog is a request to the platform, not a message to the state, so this response
  // carries no messages.
  response.platform_requests.emplace_back(std::move(request));
  return response;
}

}  // namespace

std::size_t edit_target_domain(const core::state::State& state) {
  const model::Model& m = state.model;
  const Active a = active_of(m);
  // The storage index is returned as the domain number. It is bounded by the layer's storages, not
  // by the domains, so the caller must allow for a number without a domain.
  if (a.layer)
    for (std::size_t i = 0; i < a.layer->domain_storages.size(); ++i)
      if (a.layer->domain_storages[i].kind() == DomainKind::Canvas) return i;
  const std::size_t count = 1 + m.domains.custom.size();
  // Reached without an active layer or when it has no Canvas storage. Editing flags play no part,
  // since this is asked when every domain has them off.
  for (std::size_t i = 0; i < count; ++i)
    if (is_colour(*domain_at(m.domains, i))) return i;
  // Number 1 is the first custom domain. It is returned even when there is none;
  // `collect_paint_warnings` asks only when custom domains exist.
  return 1;
}

// The order of the blocks is the order of the banners. The conditions are independent unless
// nested, so a hidden layer with zero opacity gives two warnings.
std::vector<WarningBanner> collect_paint_warnings(const core::state::State& state) {
  const model::Model& m = state.model;
  const model::DomainContainer& domains = m.domains;
  const Active a = active_of(m);
  std::vector<WarningBanner> out;

  // The active layer.
  if (a.set && a.set->layers.empty())
    out.push_back(warning(i18n::tr("warning.layer.no_layers"), i18n::tr("warning.layer.no_layers_info"),
                          "warning.layer.add_layer", post(editor::AddLayer{*a.set_index, editor::NewLayerKind::Canvas})));
  if (a.layer && !a.layer->visible)
    out.push_back(warning(i18n::tr("warning.layer.hidden"), i18n::tr("warning.layer.hidden_info"),
                          "warning.layer.show_layer",
                          post(editor::SetLayerVisibility{*a.set_index, *a.layer_index, true})));
  // A NaN opacity compares false: no warning.
  if (a.layer && a.layer->blend_factor <= 0.0f)
    out.push_back(warning(i18n::tr("warning.layer.zero_opacity"), i18n::tr("warning.layer.zero_opacity_info"),
                          "warning.layer.set_opacity",
                          post(editor::SetLayerOpacity{*a.set_index, *a.layer_index, 1.0f})));

  // The domains.
  if (domains.custom.empty()) {
    // This concerns custom domains alone: the mask always exists but does not count as something
    // to paint on. The missing-editable check is skipped here, as there would be no custom domain
    // to switch on.
    out.push_back(warning(i18n::tr("warning.domain.no_domains"), i18n::tr("warning.domain.no_domains_info"),
                          "warning.domain.add_color_domain",
                          post(editor::AddDomain{std::string("Color"), model::DomainUsage::Color,
                                                 model::CanvasFormat::ByteColor})));
  } else {
    // An editable mask is enough to keep the warning away, even if every custom domain is off.
    bool any_editable = domains.mask.edit_enabled;
    for (const model::Domain& d : domains.custom) any_editable |= d.edit_enabled;
    if (!any_editable) {
      const std::size_t target = edit_target_domain(state);
      const model::Domain* d = domain_at(domains, target);
      // The label names the domain the fix will switch on, for example "Activate 'Albedo'". A
      // number without a domain gets the general label.
      const std::string label = d ? named("warning.domain.activate_named", d->name.view()) : i18n::tr("warning.domain.activate_domain");
      // Built without `warning()`, because the label is finished text here and not a translation
      // key.
      WarningBanner w = WarningBanner::create(i18n::tr("warning.domain.no_edit"), i18n::tr("warning.domain.no_edit_info"))
                            .set_action(post(editor::SetDomainEditEnabled{target, true}), label);
      out.push_back(std::move(w));
    }
  }
  if (a.layer) {
    // The action takes the storage kind as a plain byte, so the enum value is converted once for
    // both fixes.
    const auto canvas = static_cast<std::uint8_t>(DomainKind::Canvas);
    // At most one warning per kind: with two disabled domains the first is named, and the second
    // follows once the first is repaired. Domains whose editing is off are passed over, as strokes
    // are not meant for them.
    if (auto i = first_editable_with(domains, *a.layer, DomainKind::Disabled))
      out.push_back(warning(named("warning.domain.disabled_in_layer", domain_at(domains, *i)->name.view()),
                            i18n::tr("warning.domain.disabled_info"), "warning.domain.enable_canvas",
                            post(editor::SetLayerDomainStorage{*a.set_index, *a.layer_index, *i, canvas})));
    if (auto i = first_editable_with(domains, *a.layer, DomainKind::Constant))
      out.push_back(warning(named("warning.domain.constant_in_layer", domain_at(domains, *i)->name.view()),
                            i18n::tr("warning.domain.constant_info"), "warning.domain.switch_to_canvas",
                            post(editor::SetLayerDomainStorage{*a.set_index, *a.layer_index, *i, canvas})));
  }
  if (domains.display_color_override) {
    // The override may point past the last domain, for which `domain_at` gives null. The warning
    // still appears, under the name "Unknown", so that the preview can be ended.
    const model::Domain* d = domain_at(domains, *domains.display_color_override);
    const std::string name = d ? d->name.str() : std::string("Unknown");
    out.push_back(warning(named("warning.domain.previewing", name), named("warning.domain.previewing_info", name),
                          "warning.domain.disable_preview", post(editor::SetDisplayColorOverride{std::nullopt})));
  }

  // The texture sets.
  if (m.texture_sets.empty())
    out.push_back(warning(i18n::tr("warning.texture_set.no_sets"), i18n::tr("warning.texture_set.no_sets_info"),
                          "warning.texture_set.create", post(editor::CreateTextureSet{"Texture Set"})));
  if (a.set) {
    const auto size = a.set->reference_resolution;
    // One zero side is enough, since 0 x 512 has no pixels either. The fix replaces both sides.
    if (size.x == 0 || size.y == 0)
      out.push_back(warning(i18n::tr("warning.texture_set.zero_resolution"),
                            i18n::tr("warning.texture_set.zero_resolution_info"), "warning.texture_set.set_4k",
                            post(editor::SetTextureSetReferenceResolution{*a.set_index, {4096, 4096}})));
    // One side of 1024 or more is enough: 1024 x 16 with padding 0 warns, 1023 x 1023 does not. A
    // set of 0 x 2048 without padding gets this warning as well as the one above.
    if (a.set->padding == 0 && (size.x >= 1024 || size.y >= 1024))
      out.push_back(warning(i18n::tr("warning.texture_set.no_padding"), i18n::tr("warning.texture_set.no_padding_info"),
                            "warning.texture_set.add_padding", post(editor::SetTextureSetPadding{*a.set_index, 2})));
  }

  // The active surface.
  if (a.surface) {
    if (!model::surface::is_effectively_visible(*a.surface))
      out.push_back(warning(i18n::tr("warning.surface.hidden"), i18n::tr("warning.surface.hidden_info"),
                            "warning.surface.show_all", post(editor::ShowAllSurfaces{})));
    // A triangle takes three indices, so fewer mean nothing can be drawn or painted.
    if (a.surface->source_mesh.indices.size() < 3)
      out.push_back(warning(i18n::tr("warning.surface.no_geometry"), i18n::tr("warning.surface.no_geometry_info"),
                            "warning.surface.remove", post(editor::RemoveSurface{*a.surface_index})));
    // The fix assigns texture set 0, so at least one set must exist. With none, the warning about
    // missing sets speaks instead.
    if (!a.surface->texture_set_idx && !m.texture_sets.empty())
      out.push_back(warning(i18n::tr("warning.surface.no_texture_set"), i18n::tr("warning.surface.no_texture_set_info"),
                            "warning.surface.assign", post(editor::AssignTextureSetToSurface{0, *a.surface_index})));
  }

  // The panels.
  bool reference_board = false;
  // All panels are looked at, not just the first, because the board may be in either half of a
  // split.
  for (const model::Panel& p : m.layout.panels) reference_board |= p.content == model::ViewportSceneContent::ReferenceBoard;
  if (reference_board && m.references.images.empty())
    out.push_back(warning(i18n::tr("warning.layout.no_references"), i18n::tr("warning.layout.no_references_info"),
                          "warning.layout.import_reference", import_reference_fix()));
  return out;
}

}  // namespace ui::panels::warnings
