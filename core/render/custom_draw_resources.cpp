/*
 * Builds a panel's uniform buffers and keeps them current by comparing new values with the CPU
 * copies stored beside them, so an unchanged viewport, opacity or pair of planes costs no upload.
 * The buffers start out holding those same copies, which is what makes the first comparison
 * meaningful. The frame data is the exception: it is written on each call. A failed creation or
 * write ends the program, while a busy slot or a shape without a rectangle only prints a line and
 * leaves the buffer as it was.
 */
#include "core/render/custom_draw_resources.hpp"

#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "gfx/device.hpp"
#include "gpu/write_buffer_padded.hpp"
#include "toolkit/core/diagnostics.hpp"
#include "toolkit/core/fatal.hpp"

namespace core::render {
namespace {

// Serves the camera planes as well as the opacity. One step of an 8-bit opacity is 1/255, about
// 0.0039, so a real change is far above it. For floats of 2 and more the spacing between
// neighbours is already larger, so there it amounts to an equality test.
constexpr float kOpacityStep = 1.1920929e-7f;

// A view into the argument, not a copy: the value must outlive the span, and its padding bytes, if
// it has some, are uploaded too.
template <class T>
std::span<const std::byte> bytes_of(const T& value) {
  return std::as_bytes(std::span(&value, 1));
}

// The dereference after the check relies on `fatal` not returning.
template <class T>
T made(std::expected<T, gfx::Error> result, const char* what) {
  if (!result) toolkit::core::fatal(std::string("Failed to create ") + what + ": " + result.error().message);
  return std::move(*result);
}

// Writes from offset 0, so callers pass the whole block even when one member changed.
void write(const gfx::Queue& queue, const gfx::Buffer& buffer, std::span<const std::byte> bytes, const char* what) {
  if (auto written = gpu::write_buffer_padded(queue, buffer, 0, bytes); !written)
    toolkit::core::fatal(std::string("Failed to write ") + what + ": " + written.error().message);
}

gfx::BindGroupLayoutDescriptor uniform_layout(std::string_view label) {
  return {label,
          {{0, gfx::ShaderStage::Vertex | gfx::ShaderStage::Fragment,
            gfx::BufferBindingLayout{gfx::BufferBindingType::Uniform, false}}}};
}

void complain(const char* line) { toolkit::core::print_line(toolkit::core::Stream::Err, line); }

}  // namespace

// Values that no real panel can match: a 16-bit panel width stays far below 2^32 and an opacity is
// at most 1. The first `update_custom_draw_data` with a rectangle therefore finds a difference and
// writes.
CustomDrawData CustomDrawData::initial() {
  CustomDrawData d;
  constexpr float kHuge = 4294967296.0f;
  constexpr float kTiny = 2.3283064e-10f;
  d.viewport.window_size = {kHuge, kHuge};
  d.viewport.inverse_window_size = {kTiny, kTiny};
  d.viewport.viewport_size = {kHuge, kHuge};
  d.viewport.inverse_viewport_size = {kTiny, kTiny};
  d.opacity_modulate = 3.4028235e38f;
  return d;
}

gfx::BindGroupLayoutDescriptor frame_data_bind_group_layout_descriptor() {
  return uniform_layout("state::viewport::frame_data::bind_group_layout");
}

gfx::BindGroupLayoutDescriptor custom_draw_bind_group_layout_descriptor() {
  return uniform_layout("state::viewport::custom_draw::bind_group_layout");
}

CustomDrawResources CustomDrawResources::create(const gfx::Device& device) {
  const gfx::BufferUsages usage = gfx::BufferUsage::Uniform | gfx::BufferUsage::CopyDst;
  CustomDrawResources r;
  r.custom_draw_data_buffer = made(
      device.create_buffer_init("state::viewport::custom_draw_data", bytes_of(r.custom_draw_data), usage),
      "the custom draw data buffer");
  r.project_constants_buffer = made(
      device.create_buffer_init("state::viewport::project_constants", bytes_of(r.project_constants), usage),
      "the project constants buffer");
  r.custom_draw_layout =
      made(device.create_bind_group_layout(custom_draw_bind_group_layout_descriptor()), "the custom draw layout");
  // The group refers to the buffer itself, so later writes into it show through without making the
  // group again.
  r.custom_draw_bind_group =
      made(device.create_bind_group({"state::viewport::custom_draw::bind_group",
                                     r.custom_draw_layout,
                                     {{0, gfx::BufferBinding{r.custom_draw_data_buffer, 0, 0}}}}),
           "the custom draw bind group");
  r.frame_data_buffer =
      made(device.create_buffer_init("state::viewport::frame_data", bytes_of(r.frame_data), usage),
           "the frame data buffer");
  r.frame_data_layout =
      made(device.create_bind_group_layout(frame_data_bind_group_layout_descriptor()), "the frame data layout");
  r.frame_data_bind_group = made(device.create_bind_group({"state::viewport::frame_data::bind_group",
                                                           r.frame_data_layout,
                                                           {{0, gfx::BufferBinding{r.frame_data_buffer, 0, 0}}}}),
                                 "the frame data bind group");
  return r;
}

void CustomDrawResources::write_frame_data(const gfx::Queue& queue, const FrameData& data) {
  frame_data = data;
  write(queue, frame_data_buffer, bytes_of(frame_data), "the frame data");
}

// The comparison is with the last written planes, not the last requested ones, so small drifts add
// up until they pass the step. An infinite far plane gives infinity minus infinity, a NaN, and so
// is written on each call.
bool CustomDrawResources::update_project_constants(const gfx::Queue& queue, float near, float far) {
  // A NaN plane never compares within the step: it is written.
  const bool same = std::fabs(near - project_constants.near) <= kOpacityStep &&
                    std::fabs(far - project_constants.far) <= kOpacityStep;
  if (same) return false;
  project_constants = {near, far};
  write(queue, project_constants_buffer, bytes_of(project_constants), "the project constants");
  return true;
}

void update_custom_draw_data(CustomDrawSlot& slot, const gfx::Device& device, const gfx::Queue& queue,
                             std::uint32_t window_width, std::uint32_t window_height, const CustomDrawShape& shape) {
  auto borrowed = slot.try_borrow_mut();
  if (!borrowed) {
    complain("Failed to borrow uniform resources");
    return;
  }
  std::optional<CustomDrawResources>& resources = **borrowed;
  // Comes before the rectangle test, so a panel without a rectangle still gets its resources,
  // which the draw lists wait for.
  if (!resources) {
    resources.reset();
    resources = CustomDrawResources::create(device);
  }
  if (!shape.has_physical_rect) {
    complain("Failed to get physical rect from shape in update_custom_draw_data");
    return;
  }
  ViewportDefinition v;
  const float ww = static_cast<float>(window_width), wh = static_cast<float>(window_height);
  const float vw = static_cast<float>(shape.width), vh = static_cast<float>(shape.height);
  v.window_size = {ww, wh};
  // A zero size gives an infinite inverse, which still equals itself in the comparison below and
  // does not force a write each frame.
  v.inverse_window_size = {1.0f / ww, 1.0f / wh};
  v.viewport_size = {vw, vh};
  v.inverse_viewport_size = {1.0f / vw, 1.0f / vh};
  v.viewport_origin = {static_cast<float>(shape.x), static_cast<float>(shape.y)};
  const float opacity = static_cast<float>(shape.opacity) / 255.0f;
  CustomDrawData& last = resources->custom_draw_data;
  // Exact comparison on purpose: a NaN never equals, so it is written.
  if (v == last.viewport && std::fabs(opacity - last.opacity_modulate) <= kOpacityStep) return;
  // Starts from the plain defaults, not from `initial()`, so members not set here do not keep
  // older values.
  last = CustomDrawData{};
  last.viewport = v;
  last.opacity_modulate = opacity;
  write(queue, resources->custom_draw_data_buffer, bytes_of(last), "the custom draw data");
}

}  // namespace core::render
