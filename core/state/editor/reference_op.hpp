#pragma once

#include <optional>

#include "core/model/references.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/editor/editor_context.hpp"
#include "mathlib/data/bvh/aabb.hpp"

// The operations on the reference images beside the model: importing,
// showing, deleting, and framing one on the reference board. None records
// history: reference changes are not undoable. Main thread, inside the
// dispatcher.
namespace core::state::editor {

/// Appends the picture in `file` (`load_reference_image`) as a visible
/// reference, lays the references out again, brings the board into view
/// and frames the new reference; "notification.reference.imported". A file
/// that cannot be read or decoded, or a picture without pixels, posts
/// "notification.reference.import_failed" (kind Error) and changes nothing.
void import_reference_image(EditorContext& ctx, const filesys::PersistentFile& file);

/// The reference image of the picture in `file` as an import makes it: the
/// file decoded whole by the image reader, within its limits, colour
/// multiplied by alpha, each pixel as an 8-bit colour canvas takes it
/// (`picture_pixel_for_canvas`: alpha held within [0, 1], the colour apart
/// from it kept) and each channel stored as a byte, named after the file.
/// None for a file that cannot be read or decoded, or a picture without
/// pixels.
std::optional<core::model::ImageReference> load_reference_image(const filesys::PersistentFile& file);

/// Appends `image` (at the origin, scale 1, laid out with the others),
/// brings the board into view and frames it.
void add_reference_image(EditorContext& ctx, core::model::ImageReference image);

/// Brings the board into view (also for an index out of range) and frames
/// the reference.
void show_reference_image(EditorContext& ctx, Index reference);

/// Removes the reference and lays the others out again;
/// "notification.reference.deleted". The board cameras stay. An index out
/// of range: nothing.
void delete_reference_image(EditorContext& ctx, Index reference);

/// Frames the reference in every panel showing the board; every panel's
/// camera gets its depth range refreshed and is copied into its viewport.
/// A reference without area is not framed (a view of no size cannot be
/// made from it). An index out of range: nothing.
void focus_reference_image(EditorContext& ctx, Index reference);

/// The board rectangle of `image`, from its position to position + scale x
/// resolution at z = 0; none when it has no area.
std::optional<mathlib::data::bvh::Aabb> reference_board_box(const core::model::ImageReference& image);

}  // namespace core::state::editor
