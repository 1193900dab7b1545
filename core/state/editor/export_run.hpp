#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "core/model/export_images.hpp"
#include "core/model/model.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/editor/editor_context.hpp"

// Export runs: the export profile's textures composited and written as
// image files into a folder the user chose, or into the temporary export
// folder and then offered through the file share (one file as it is,
// several packed into "export.zip"). A run changes neither the document nor
// the history and ends with a notification. Main thread, inside the
// dispatcher; the image writers may encode on threads of their own.
namespace core::state::editor {

/// The most pixels an exported image may have: its job holds 16 bytes a
/// pixel, so this bounds a job at 16 GiB.
inline constexpr std::uint64_t kMaxExportPixels = std::uint64_t{1} << 30;

/// Why an export texture gives no job.
enum class ExportJobError : std::uint8_t {
  NotExported,  // inactive, or its texture set does not exist
  TooLarge,     // its size is over `kMaxExportPixels`, or its pixels cannot be allocated
};

/// The image of one export texture: the chosen layers of its texture set
/// composited at the export size (the override, the largest layer's size or
/// the texture set's reference resolution), each used channel slot reading
/// one component of one domain's composite (an empty slot, a domain that
/// does not exist or a component past alpha read 0), rows from the top. A
/// slot other than alpha that reads a colour domain's red, green or blue
/// holds that colour apart from alpha, as the viewport shows it (divided by
/// the domain's composite alpha, black where it is 0), for the files that
/// keep colour so; in an OpenEXR file whose alpha slot reads that same
/// domain's alpha it stays multiplied by alpha. Set to high range when a
/// used slot reads a float domain. Pure.
std::expected<core::model::ExportImage, ExportJobError> prepare_export_job(const core::model::Model& model,
                                                                          const core::model::ExportTexture& texture);

/// Offers the files of an export run through the file share when the run
/// named no folder (`chosen` empty): the one file of `folder` as it is,
/// several packed into `folder`/"export.zip", none nothing. A run that named
/// a folder offers nothing. False when the files could not be listed or
/// packed (the share is then emptied).
bool offer_export_files(EditorState& editor, const std::optional<filesys::SharedPath>& chosen,
                        const filesys::SharedPath& folder);

/// Writes the image of export texture `export_texture` into `folder`, or
/// into the temporary export folder and offers it through the file share;
/// "notification.export.exported". Failures (kind Error): a folder that is
/// not a folder, or no temporary folder, "notification.export.no_directory";
/// an inactive export texture, one whose texture set does not exist, an
/// image too large, a file that cannot be written or a hand-over that
/// fails, "notification.export.failed". An index out of range: nothing.
void export_one_texture(EditorContext& ctx, Index export_texture, const std::optional<filesys::SharedPath>& folder);

/// Writes the images of every active export texture (those that give no
/// job are left out) as `export_one_texture` does, several files packed
/// into "export.zip"; "notification.export.exported_multiple" with the
/// number written. Failures: "notification.export.no_directory", or
/// "notification.export.failed_multiple" for an image too large, a file
/// that cannot be written (the files before it stay) or a hand-over that
/// fails. An empty profile: nothing.
void export_all_textures(EditorContext& ctx, const std::optional<filesys::SharedPath>& folder);

}  // namespace core::state::editor
