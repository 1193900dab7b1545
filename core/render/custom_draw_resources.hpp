#pragma once

#include <cstdint>
#include <optional>

#include "core/render/frame_data.hpp"
#include "gfx/binding.hpp"
#include "gfx/resources.hpp"
#include "support/borrow_cell.hpp"

namespace gfx {
class Device;
class Queue;
}  // namespace gfx

// A viewport panel's three small uniform buffers and two bind groups, made
// together the first time the panel needs them: the frame data of the scene
// programs, the custom draw data (where the panel sits in the window) of its
// overlay and draw-list programs, and the near and far planes of its 3D
// shape draw list. Main thread.
namespace core::render {

/// The resources and the values last written into them.
struct CustomDrawResources {
  gfx::Buffer frame_data_buffer;  ///< "state::viewport::frame_data", 400 bytes
  gfx::BindGroupLayout frame_data_layout;
  /// Bound at group 0 by every scene pass.
  gfx::BindGroup frame_data_bind_group;
  gfx::Buffer custom_draw_data_buffer;    ///< "state::viewport::custom_draw_data", 80 bytes
  gfx::Buffer project_constants_buffer;   ///< "state::viewport::project_constants", 8 bytes
  gfx::BindGroupLayout custom_draw_layout;
  /// Bound at group 0 by the overlay and draw-list programs; a shared handle
  /// that they may keep.
  gfx::BindGroup custom_draw_bind_group;

  FrameData frame_data;
  CustomDrawData custom_draw_data = CustomDrawData::initial();
  ProjectConstants project_constants;

  /// Makes the buffers (filled: frame data zero, custom draw data
  /// `CustomDrawData::initial()`, project constants (0.1, 1000)), layouts
  /// and bind groups, in this order: custom draw data buffer, project
  /// constants buffer, custom draw layout and bind group, frame data buffer,
  /// layout and bind group. A device that refuses any of them ends the
  /// program (the frame cannot go on without them).
  static CustomDrawResources create(const gfx::Device& device);

  /// Writes the frame's 400 bytes and keeps them as the CPU copy.
  void write_frame_data(const gfx::Queue& queue, const FrameData& data);
  /// Writes the camera's planes when either differs from the last written by
  /// more than 1.1920929e-7; returns whether it wrote.
  bool update_project_constants(const gfx::Queue& queue, float near, float far);
};

/// The bind group layout entries of the two groups (binding 0, a uniform
/// buffer seen by the vertex and fragment stages).
gfx::BindGroupLayoutDescriptor frame_data_bind_group_layout_descriptor();
gfx::BindGroupLayoutDescriptor custom_draw_bind_group_layout_descriptor();

/// A panel's slot for its resources, with the borrow flag that tells a
/// re-entrant use in the same frame.
using CustomDrawSlot = support::BorrowCell<std::optional<CustomDrawResources>>;

/// What a custom-draw element tells of its panel: the physical rectangle in
/// window pixels (none when it has none yet) and the opacity.
struct CustomDrawShape {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t width = 0;
  std::int16_t height = 0;
  bool has_physical_rect = true;
  std::uint8_t opacity = 255;
};

/// Keeps the panel's custom draw data current: makes the resources on first
/// use, then writes the viewport definition (window size `window_width` x
/// `window_height`, the panel's rectangle, their inverses) and opacity / 255
/// unless they equal the last written ones (every component exactly, the
/// opacity within 1.1920929e-7). A busy slot prints "Failed to borrow uniform
/// resources" and a shape without a rectangle "Failed to get physical rect
/// from shape in update_custom_draw_data" on standard error, and nothing is
/// written. Called by the UV, reference-board and overlay elements before any
/// pass of the frame. Main thread.
void update_custom_draw_data(CustomDrawSlot& slot, const gfx::Device& device, const gfx::Queue& queue,
                             std::uint32_t window_width, std::uint32_t window_height, const CustomDrawShape& shape);

}  // namespace core::render
