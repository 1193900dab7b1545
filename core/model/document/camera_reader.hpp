#pragma once

#include "core/model/codec/value_decoder.hpp"
#include "core/model/layout.hpp"

// The readers of a panel's cameras: the 3D viewport camera with its orbit
// point, and the 2D cameras of the UV view and the reference board. Every
// field is required and none is stamped; directions, clipping distances and
// sizes are taken as stored. Any thread that owns the decoder.
namespace core::model::document {

/// "struct ViewportCamera3D" ("... with 2 elements"): "camera" (a `Camera`)
/// and "origin" (three floats). The saved projection of a temporary view is
/// never stored, so the result has none.
codec::DecodeResult<ViewportCamera3D> read_viewport_camera_3d(codec::ValueDecoder& decoder);

/// "struct ViewportCamera2D" ("... with 1 element"): "camera" (a `Camera2D`).
codec::DecodeResult<ViewportCamera2D> read_viewport_camera_2d(codec::ValueDecoder& decoder);

/// "struct Camera" ("... with 6 elements"): "position", "forward", "up"
/// (three floats each), "near", "far" (f32) and "projection", an enum whose
/// two arms carry one f32 and so come only as a one-entry map
/// ({"Perspective": field of view} or {"Orthographic": width}); a bare name
/// fails with "invalid type: unit variant, expected newtype variant".
codec::DecodeResult<mathlib::camera::Camera> read_camera(codec::ValueDecoder& decoder);

/// "struct Camera2D" ("... with 3 elements"): "position", "up" (two floats
/// each) and "size" (f32), in this stored order.
codec::DecodeResult<mathlib::camera::Camera2D> read_camera_2d(codec::ValueDecoder& decoder);

}  // namespace core::model::document
