#pragma once

#include <optional>
#include <string>

#include "core/model/export_profile.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/editor/editor_context.hpp"

// The operations on the document's export profile: each one undoable step
// whose snapshot is the whole list of export textures
// ("export_profile.bin"), taken before the change; an index that names no
// export texture records nothing. None posts a notification. Values are not
// checked against the document (an export run copes with a texture set or
// layer that does not exist), but a value outside its enumeration is refused
// before anything is recorded. Main thread, inside the dispatcher.
namespace core::state::editor {

/// Appends an inactive PNG export texture named `name` (texture set 0, RGBA,
/// all layers, sized by its texture set, no channel sources) and selects it.
void create_export_texture(EditorContext& ctx, std::string name);
/// Removes the export texture; the selection follows its texture (none when
/// it was the removed one).
void remove_export_texture(EditorContext& ctx, Index export_texture);
/// Appends a copy named "<name> Copy"; the selection stays.
void duplicate_export_texture(EditorContext& ctx, Index export_texture);

/// The setters of one field each.
void set_export_texture_name(EditorContext& ctx, Index export_texture, std::string name);
void set_export_file_format(EditorContext& ctx, Index export_texture, core::model::ImageFormat format);
void set_export_texture_set(EditorContext& ctx, Index export_texture, Index texture_set);
void set_export_channel_policy(EditorContext& ctx, Index export_texture, core::model::ChannelPolicty policy);
void set_export_layer_policy(EditorContext& ctx, Index export_texture, core::model::LayerPolicy policy);
void set_export_layer_index(EditorContext& ctx, Index export_texture, Index layer);
void set_export_resolution_policy(EditorContext& ctx, Index export_texture, core::model::ResultionPolicy policy);
void set_export_resolution_override(EditorContext& ctx, Index export_texture, std::uint32_t width,
                                    std::uint32_t height);
void set_export_texture_active(EditorContext& ctx, Index export_texture, bool active);
/// Fills or empties channel slot `slot` (0 red to 3 alpha); a slot above 3
/// records nothing.
void set_export_channel(EditorContext& ctx, Index export_texture, Index slot,
                        std::optional<core::model::ExportChannel> channel);

/// Removes every export texture; recorded also for an empty list.
void clear_export_profile(EditorContext& ctx);
/// Replaces the list by one active PNG export texture per custom domain and
/// texture set (domain by domain), named "<domain>_<texture set>", sized by
/// the largest layer (override 1024 x 1024): RGBA from the domain's four
/// components for colour domains, one channel from its red component for
/// the others. No selection afterwards.
void generate_default_export_profile(EditorContext& ctx);
/// Switches every export texture on or off; recorded also for an empty
/// list, labelled "Set All Textures Active" or "... Inactive".
void set_all_export_textures_active(EditorContext& ctx, bool active);

}  // namespace core::state::editor
