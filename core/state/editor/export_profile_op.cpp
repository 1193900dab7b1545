/*
 * Edits the document's list of export textures, with every change framed as one undoable step. An
 * operation begins the step, which captures the list as it was, then changes
 * `ctx.model.export_profile` in place and pushes the step, or drops it when the index names no
 * texture. The single-field setters share that frame through `change_texture`; operations that
 * alter the list itself write it out, because they must also keep `selected_texture` pointing at
 * the right entry. Nothing here renders or writes images: the export run later reads the stored
 * values.
 */
#include "core/state/editor/export_profile_op.hpp"

#include "core/state/editor/operation.hpp"

namespace core::state::editor {

using core::model::ExportTexture;

namespace {

// The common frame of the setters: the snapshot, then `change` on the
// export texture, or the snapshot dropped when the index names none.
template <typename Change>
void change_texture(EditorContext& ctx, Index export_texture, std::string_view label, Change change) {
  // The step has to begin before the index check and the change, since its snapshot must hold the
  // old values. With an empty list even index 0 fails the check, so the step is dropped and
  // `change` never runs.
  auto step = begin_export_profile_step(ctx, label);
  auto& textures = ctx.model.export_profile.textures;
  if (export_texture >= textures.size()) return std::move(step).drop();
  change(textures[export_texture]);
  std::move(step).push(ctx);
}

// `T` is deduced from both arguments, so the value's type must match the field's exactly; callers
// cast or build the value to suit.
template <typename T>
void set_tracked(application::tracked::Tracked<T>& field, T value) {
  field.set(std::move(value));
}

}  // namespace

void create_export_texture(EditorContext& ctx, std::string name) {
  auto step = begin_export_profile_step(ctx, "history.export.create_texture");
  auto& profile = ctx.model.export_profile;
  ExportTexture texture;
  texture.name_format = core::model::SharedText(std::move(name));
  profile.textures.push_back(std::move(texture));
  // Taken after the append, so it is the new entry's index: with three textures already there, it
  // becomes 3.
  profile.selected_texture = profile.textures.size() - 1;
  std::move(step).push(ctx);
}

void remove_export_texture(EditorContext& ctx, Index export_texture) {
  auto step = begin_export_profile_step(ctx, "history.export.remove_texture");
  auto& profile = ctx.model.export_profile;
  if (export_texture >= profile.textures.size()) return std::move(step).drop();
  profile.textures.erase(profile.textures.begin() + static_cast<std::ptrdiff_t>(export_texture));
  // The selection is an index, so erasing an earlier entry shifts it. With 2 selected, removing 0
  // makes it 1, removing 2 clears it, and removing 3 leaves it alone.
  if (auto& selected = profile.selected_texture) {
    if (*selected == export_texture) selected.reset();
    else if (*selected > export_texture) *selected -= 1;
  }
  std::move(step).push(ctx);
}

void duplicate_export_texture(EditorContext& ctx, Index export_texture) {
  auto step = begin_export_profile_step(ctx, "history.export.duplicate_texture");
  auto& textures = ctx.model.export_profile.textures;
  if (export_texture >= textures.size()) return std::move(step).drop();
  // A copy gives every stamped field a fresh stamp.
  ExportTexture copy = textures[export_texture];
  // Names are not made unique: duplicating "Base" twice gives two entries called "Base Copy".
  copy.name_format = core::model::SharedText(copy.name_format.str() + " Copy");
  textures.push_back(std::move(copy));
  std::move(step).push(ctx);
}

void set_export_texture_name(EditorContext& ctx, Index export_texture, std::string name) {
  change_texture(ctx, export_texture, "history.export.set_texture_name",
                 [&](ExportTexture& t) { t.name_format = core::model::SharedText(std::move(name)); });
}

void set_export_file_format(EditorContext& ctx, Index export_texture, core::model::ImageFormat format) {
  // Tested before `change_texture`, so a refused value never begins a step.
  if (static_cast<std::uint8_t>(format) > 3) return;
  change_texture(ctx, export_texture, "history.export.set_file_format",
                 [&](ExportTexture& t) { set_tracked(t.file_format, format); });
}

// An index past the document's texture sets is stored as given; `prepare_export_job` then reports
// the texture as not exported.
void set_export_texture_set(EditorContext& ctx, Index export_texture, Index texture_set) {
  change_texture(ctx, export_texture, "history.export.set_texture_set",
                 [&](ExportTexture& t) { t.texture_set = texture_set; });
}

// Leaves the channel slots untouched. Going from RGBA to a single channel keeps slots 1 to 3
// stored but unread, so switching back restores them.
void set_export_channel_policy(EditorContext& ctx, Index export_texture, core::model::ChannelPolicty policy) {
  if (static_cast<std::uint8_t>(policy) > 2) return;
  change_texture(ctx, export_texture, "history.export.set_channel_policy",
                 [&](ExportTexture& t) { set_tracked(t.channel_policy, policy); });
}

void set_export_layer_policy(EditorContext& ctx, Index export_texture, core::model::LayerPolicy policy) {
  if (static_cast<std::uint8_t>(policy) > 1) return;
  change_texture(ctx, export_texture, "history.export.set_layer_policy",
                 [&](ExportTexture& t) { set_tracked(t.layer_policy, policy); });
}

// Read only when the layer policy is not all layers; an index past the set's layers then yields an
// empty view.
void set_export_layer_index(EditorContext& ctx, Index export_texture, Index layer) {
  change_texture(ctx, export_texture, "history.export.set_layer_index",
                 [&](ExportTexture& t) { set_tracked(t.layer_export_index, static_cast<std::size_t>(layer)); });
}

void set_export_resolution_policy(EditorContext& ctx, Index export_texture, core::model::ResultionPolicy policy) {
  if (static_cast<std::uint8_t>(policy) > 2) return;
  change_texture(ctx, export_texture, "history.export.set_resolution_policy",
                 [&](ExportTexture& t) { set_tracked(t.resolution_policy, policy); });
}

// Takes effect only under the override policy. The size is stored unchecked here; the pixel limit
// is applied when the export job is prepared.
void set_export_resolution_override(EditorContext& ctx, Index export_texture, std::uint32_t width,
                                    std::uint32_t height) {
  change_texture(ctx, export_texture, "history.export.set_resolution_override",
                 [&](ExportTexture& t) { set_tracked(t.resolution_override, mathlib::UVec2{width, height}); });
}

void set_export_texture_active(EditorContext& ctx, Index export_texture, bool active) {
  change_texture(ctx, export_texture, "history.export.set_texture_active",
                 [&](ExportTexture& t) { set_tracked(t.active, active); });
}

void set_export_channel(EditorContext& ctx, Index export_texture, Index slot,
                        std::optional<core::model::ExportChannel> channel) {
  // Guards the `channels[slot]` access in the lambda below, which has no bounds check of its own.
  if (slot > 3) return;
  change_texture(ctx, export_texture, "history.export.set_channel",
                 [&](ExportTexture& t) { t.channels[slot] = channel; });
}

void clear_export_profile(EditorContext& ctx) {
  auto step = begin_export_profile_step(ctx, "history.export.clear_profile");
  auto& profile = ctx.model.export_profile;
  profile.textures.clear();
  // An index kept here would point into an empty list.
  profile.selected_texture.reset();
  std::move(step).push(ctx);
}

void generate_default_export_profile(EditorContext& ctx) {
  using core::model::ChannelPolicty;
  auto step = begin_export_profile_step(ctx, "history.export.generate_default_profile");
  // Built aside and moved in at the end. Without custom domains or texture sets it stays empty,
  // and the old list is still replaced and the step recorded.
  std::vector<ExportTexture> textures;
  const auto& custom = ctx.model.domains.custom;
  const auto& sets = ctx.model.texture_sets;
  for (std::size_t k = 0; k < custom.size(); ++k) {
    const auto& domain = custom[k];
    const bool is_color = core::model::is_color_format(domain.format);
    for (std::size_t s = 0; s < sets.size(); ++s) {
      ExportTexture t;
      t.name_format = core::model::SharedText(domain.name.str() + "_" + sets[s].name);
      t.texture_set = s;
      t.resolution_policy.set(core::model::ResultionPolicy::LargestLayer);
      t.resolution_override.set(mathlib::UVec2{1024, 1024});
      t.active.set(true);
      if (is_color) {
        t.channel_policy.set(ChannelPolicty::RGBAChannels);
        // Source domains are numbered one above the position in `custom`: the second custom domain
        // (k = 1) is source domain 2. Slot c reads component c.
        for (std::uint64_t c = 0; c < 4; ++c) t.channels[c] = core::model::ExportChannel{1 + k, c};
      } else {
        t.channel_policy.set(ChannelPolicty::SingleChannel);
        t.channels[0] = core::model::ExportChannel{1 + k, 0};
      }
      textures.push_back(std::move(t));
    }
  }
  auto& profile = ctx.model.export_profile;
  profile.textures = std::move(textures);
  // The old index would otherwise select an unrelated texture in the new list.
  profile.selected_texture.reset();
  std::move(step).push(ctx);
}

void set_all_export_textures_active(EditorContext& ctx, bool active) {
  auto step = begin_export_profile_step(ctx, active ? "history.export.set_all_textures_active"
                                                    : "history.export.set_all_textures_inactive");
  for (auto& t : ctx.model.export_profile.textures) t.active.set(active);
  std::move(step).push(ctx);
}

}  // namespace core::state::editor
