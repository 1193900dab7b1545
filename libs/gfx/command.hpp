#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "gfx/binding.hpp"
#include "gfx/pipeline.hpp"
#include "gfx/resources.hpp"
#include "gfx/types.hpp"

namespace gfx {

namespace detail {
struct EncoderState;
struct CommandBufferState;
}  // namespace detail

struct RenderPassColorAttachment {
  TextureView view;
  /// Multisampled `view` is resolved into this single-sample view at the end.
  std::optional<TextureView> resolve_target;
  LoadOp load_op = LoadOp::Clear;
  StoreOp store_op = StoreOp::Store;
  Color clear_value;
};

struct RenderPassDepthStencilAttachment {
  TextureView view;
  LoadOp depth_load_op = LoadOp::Clear;
  StoreOp depth_store_op = StoreOp::Store;
  float depth_clear_value = 0.0f;
  bool depth_read_only = false;
};

struct RenderPassDescriptor {
  std::string_view label;
  std::vector<RenderPassColorAttachment> color_attachments;
  std::optional<RenderPassDepthStencilAttachment> depth_stencil_attachment;
};

struct ComputePassDescriptor {
  std::string_view label;
};

/// A texture level and corner for copies.
struct TexelCopyTextureInfo {
  Texture texture;
  std::uint32_t mip_level = 0;
  Origin3d origin;
};

struct TexelCopyBufferInfo {
  Buffer buffer;
  TexelCopyBufferLayout layout;
};

/// Draw commands between `CommandEncoder::begin_render_pass` and `end` (or
/// the destructor). The viewport and scissor start as the whole attachment.
/// Bind groups may be set before or after the pipeline; they are bound at
/// the next draw. Move-only; must not outlive its encoder.
class RenderPass {
 public:
  RenderPass(RenderPass&& other) noexcept;
  RenderPass& operator=(RenderPass&&) = delete;
  ~RenderPass();

  /// Uses `pipeline` for the following draws.
  void set_pipeline(const RenderPipeline& pipeline);
  /// Binds `group` at `index`; `dynamic_offsets` one per dynamic binding.
  void set_bind_group(std::uint32_t index, const BindGroup& group,
                      std::span<const std::uint32_t> dynamic_offsets = {});
  /// Vertex buffer `slot` of the pipeline reads `buffer` from `offset` on.
  void set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset = 0);
  /// Indices of the following indexed draws.
  void set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset = 0);
  /// Bytes of push constants at `offset`; the pipeline layout must declare them.
  void set_push_constants(std::uint32_t offset, std::span<const std::byte> data);
  /// Maps clip space onto this rectangle of the attachments (pixels, origin
  /// top-left) and depth range; clip-space y points up, as in WebGPU.
  void set_viewport(float x, float y, float width, float height, float min_depth, float max_depth);
  /// Draws only inside this rectangle (pixels, origin top-left).
  void set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
  /// Draws vertices (and instances) with the bound pipeline and groups.
  void draw(std::uint32_t vertex_count, std::uint32_t instance_count = 1, std::uint32_t first_vertex = 0,
            std::uint32_t first_instance = 0);
  /// Draws through the index buffer.
  void draw_indexed(std::uint32_t index_count, std::uint32_t instance_count = 1, std::uint32_t first_index = 0,
                    std::int32_t base_vertex = 0, std::uint32_t first_instance = 0);
  /// Ends the pass; later calls on it are programming errors.
  void end();

 private:
  friend class CommandEncoder;
  explicit RenderPass(detail::EncoderState* encoder);
  void flush_bind_groups();
  detail::EncoderState* encoder_;
};

/// Dispatches between `CommandEncoder::begin_compute_pass` and `end` (or the
/// destructor). Move-only; must not outlive its encoder.
class ComputePass {
 public:
  ComputePass(ComputePass&& other) noexcept;
  ComputePass& operator=(ComputePass&&) = delete;
  ~ComputePass();

  /// As the render pass's operations of the same names.
  void set_pipeline(const ComputePipeline& pipeline);
  void set_bind_group(std::uint32_t index, const BindGroup& group,
                      std::span<const std::uint32_t> dynamic_offsets = {});
  void set_push_constants(std::uint32_t offset, std::span<const std::byte> data);
  /// Runs x * y * z workgroups of the bound pipeline.
  void dispatch_workgroups(std::uint32_t x, std::uint32_t y = 1, std::uint32_t z = 1);
  /// Ends the pass; later calls on it are programming errors.
  void end();

 private:
  friend class CommandEncoder;
  explicit ComputePass(detail::EncoderState* encoder);
  void flush_bind_groups();
  detail::EncoderState* encoder_;
};

/// Recorded work, ready for `Queue::submit`. Move-only.
class CommandBuffer {
 public:
  CommandBuffer();
  explicit CommandBuffer(std::unique_ptr<detail::CommandBufferState> state);
  CommandBuffer(CommandBuffer&&) noexcept;
  CommandBuffer& operator=(CommandBuffer&&) noexcept;
  ~CommandBuffer();

  /// The recorded state, for the layer's own sources; `release_state` empties
  /// the command buffer (submission does that).
  detail::CommandBufferState* state() const { return state_.get(); }
  std::unique_ptr<detail::CommandBufferState> release_state();

 private:
  std::unique_ptr<detail::CommandBufferState> state_;
};

/// Records passes and copies into one command buffer. Every pass and copy
/// waits for all work recorded before it, so recorded order is execution
/// order. Move-only; one pass open at a time; used on its device's thread.
class CommandEncoder {
 public:
  explicit CommandEncoder(std::unique_ptr<detail::EncoderState> state);
  CommandEncoder(CommandEncoder&&) noexcept;
  CommandEncoder& operator=(CommandEncoder&&) noexcept;
  ~CommandEncoder();

  /// Opens a render pass on the attachments (all of one size); the returned
  /// pass must end before anything else is recorded here.
  RenderPass begin_render_pass(const RenderPassDescriptor& descriptor);
  /// Opens a compute pass; the same rule.
  ComputePass begin_compute_pass(const ComputePassDescriptor& descriptor = {});

  /// Copies `size` bytes (a multiple of 4; offsets multiples of 4).
  void copy_buffer_to_buffer(const Buffer& source, std::uint64_t source_offset, const Buffer& destination,
                             std::uint64_t destination_offset, std::uint64_t size);
  /// Texel copies; `bytes_per_row` a multiple of the texel size (256 keeps
  /// them portable).
  void copy_buffer_to_texture(const TexelCopyBufferInfo& source, const TexelCopyTextureInfo& destination,
                              Extent3d copy_size);
  void copy_texture_to_buffer(const TexelCopyTextureInfo& source, const TexelCopyBufferInfo& destination,
                              Extent3d copy_size);
  void copy_texture_to_texture(const TexelCopyTextureInfo& source, const TexelCopyTextureInfo& destination,
                               Extent3d copy_size);
  /// Fills `size` bytes (0 = to the end) at `offset` with zeros.
  void clear_buffer(const Buffer& buffer, std::uint64_t offset = 0, std::uint64_t size = 0);

  /// Ends recording. The encoder is empty afterwards.
  CommandBuffer finish();

  /// The recording state, for the layer's own sources.
  detail::EncoderState* state() const { return state_.get(); }

 private:
  std::unique_ptr<detail::EncoderState> state_;
};

}  // namespace gfx
