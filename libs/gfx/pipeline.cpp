/*
 * Builds Vulkan shader modules and pipelines from descriptors and hands them back as shared
 * handles. Each creation function checks its descriptor, fills the Vulkan structures on the stack,
 * makes the object that will own the new handle, then calls the driver and names the result. Small
 * switch functions translate the layer's enums into Vulkan's, and the render path uses them while
 * it assembles its fixed-function state. Shader modules have to exist before the pipelines that
 * name them. Failures come back as an `Error` value, and a half-made object cleans up through its
 * destructor.
 */
#include "gfx/pipeline.hpp"

#include <string>

#include <fmt/format.h>

#include "gfx/detail/objects.hpp"
#include "gfx/device.hpp"

namespace gfx {

namespace detail {

// The object holds a shared reference to its device, and members are released only after this body
// has run, so the VkDevice is still there for the call. The null test covers an object whose
// creation failed.
ShaderModuleObject::~ShaderModuleObject() {
  if (module != VK_NULL_HANDLE) vkDestroyShaderModule(device->device, module, nullptr);
}

// Same pattern as the shader module: a null handle means the driver never produced a pipeline. The
// layout stored beside it is not destroyed here, since it belongs to its own object.
PipelineObject::~PipelineObject() {
  if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(device->device, pipeline, nullptr);
}

}  // namespace detail

namespace {

// Wraps a message as an InvalidValue error, the kind used for bad descriptors. Driver refusals go
// through `detail::vk_error` instead, so callers can tell the two apart.
Error invalid(std::string message) { return Error{ErrorKind::InvalidValue, std::move(message)}; }

// Picks the format by component count and type, each component being 32 bits except in Unorm8x4.
// That one packs four bytes, which the shader reads as floats: byte 255 arrives as 1.0 and byte 0
// as 0.0.
VkFormat vertex_format(VertexFormat format) {
  switch (format) {
    case VertexFormat::Uint32: return VK_FORMAT_R32_UINT;
    case VertexFormat::Uint32x2: return VK_FORMAT_R32G32_UINT;
    case VertexFormat::Uint32x4: return VK_FORMAT_R32G32B32A32_UINT;
    case VertexFormat::Float32: return VK_FORMAT_R32_SFLOAT;
    case VertexFormat::Float32x2: return VK_FORMAT_R32G32_SFLOAT;
    case VertexFormat::Float32x3: return VK_FORMAT_R32G32B32_SFLOAT;
    case VertexFormat::Float32x4: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case VertexFormat::Unorm8x4: return VK_FORMAT_R8G8B8A8_UNORM;
  }
  // Reached only by a value outside the enumerators above. With no default label in the switch,
  // compilers can warn when a new enumerator is left out.
  return VK_FORMAT_UNDEFINED;
}

// Src and Dst become the COLOR factors. Used in the alpha equation, Vulkan takes just the alpha
// component of such a factor, so the one table serves both the colour and the alpha half of a
// blend state.
VkBlendFactor blend_factor(BlendFactor factor) {
  switch (factor) {
    case BlendFactor::Zero: return VK_BLEND_FACTOR_ZERO;
    case BlendFactor::One: return VK_BLEND_FACTOR_ONE;
    case BlendFactor::Src: return VK_BLEND_FACTOR_SRC_COLOR;
    case BlendFactor::OneMinusSrc: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SrcAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::Dst: return VK_BLEND_FACTOR_DST_COLOR;
    case BlendFactor::OneMinusDst: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case BlendFactor::DstAlpha: return VK_BLEND_FACTOR_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
  }
  return VK_BLEND_FACTOR_ONE;
}

VkBlendOp blend_op(BlendOperation operation) {
  switch (operation) {
    case BlendOperation::Add: return VK_BLEND_OP_ADD;
    case BlendOperation::Subtract: return VK_BLEND_OP_SUBTRACT;
    case BlendOperation::ReverseSubtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
    case BlendOperation::Min: return VK_BLEND_OP_MIN;
    case BlendOperation::Max: return VK_BLEND_OP_MAX;
  }
  return VK_BLEND_OP_ADD;
}

// Lists take fresh vertices for each primitive while strips share them: two triangles need six
// vertices as a TriangleList but four as a TriangleStrip.
VkPrimitiveTopology topology(PrimitiveTopology t) {
  switch (t) {
    case PrimitiveTopology::PointList: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case PrimitiveTopology::LineList: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case PrimitiveTopology::LineStrip: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case PrimitiveTopology::TriangleList: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    case PrimitiveTopology::TriangleStrip: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
  }
  return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
}

// Which side counts as front is not decided here but by `frontFace` in the rasterization state, so
// the two settings have to be read together.
VkCullModeFlags cull_mode(CullMode mode) {
  switch (mode) {
    case CullMode::None: return VK_CULL_MODE_NONE;
    case CullMode::Front: return VK_CULL_MODE_FRONT_BIT;
    case CullMode::Back: return VK_CULL_MODE_BACK_BIT;
  }
  return VK_CULL_MODE_NONE;
}

}  // namespace

ShaderModule::ShaderModule(std::shared_ptr<detail::ShaderModuleObject> object) : object_(std::move(object)) {}
RenderPipeline::RenderPipeline(std::shared_ptr<detail::RenderPipelineObject> object) : object_(std::move(object)) {}
ComputePipeline::ComputePipeline(std::shared_ptr<detail::ComputePipelineObject> object)
    : object_(std::move(object)) {}

std::expected<ShaderModule, Error> Device::create_shader_module(const ShaderModuleDescriptor& descriptor) const {
  constexpr std::uint32_t kSpirvMagic = 0x07230203;
  // The size test comes first so that word 0 exists when it is read. Five words is the length of
  // the SPIR-V header, and the magic number also rejects words in the wrong byte order. The
  // instructions after the header are not examined here.
  if (descriptor.spirv.size() < 5 || descriptor.spirv[0] != kSpirvMagic) {
    return std::unexpected(invalid(fmt::format("Shader module '{}' is not SPIR-V", descriptor.label)));
  }
  const std::shared_ptr<detail::DeviceObject>& device = owner_->device;
  auto object = std::make_shared<detail::ShaderModuleObject>();
  object->device = device;
  VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  // Vulkan wants this size in bytes although `pCode` points to 32-bit words: a bare five-word
  // header would give 20.
  info.codeSize = descriptor.spirv.size_bytes();
  info.pCode = descriptor.spirv.data();
  if (VkResult r = vkCreateShaderModule(device->device, &info, nullptr, &object->module); r != VK_SUCCESS) {
    // Resets the handle so that the destructor, which runs when `object` goes out of scope on the
    // return, has nothing to destroy.
    object->module = VK_NULL_HANDLE;
    return std::unexpected(detail::vk_error("vkCreateShaderModule", r));
  }
  device->set_name(VK_OBJECT_TYPE_SHADER_MODULE, reinterpret_cast<std::uint64_t>(object->module), descriptor.label);
  return ShaderModule(std::move(object));
}

std::expected<RenderPipeline, Error> Device::create_render_pipeline(const RenderPipelineDescriptor& descriptor) const {
  const std::shared_ptr<detail::DeviceObject>& device = owner_->device;
  // The handles are dereferenced further down, so empty ones must be turned away here. A missing
  // fragment stage is allowed; a fragment stage with an empty module is not.
  if (!descriptor.layout.is_valid() || !descriptor.vertex.module.is_valid() ||
      (descriptor.fragment && !descriptor.fragment->module.is_valid())) {
    return std::unexpected(invalid("Render pipeline without a layout or shader module"));
  }
  // Entry points arrive as string views, which need not end in a null character, while `pName`
  // needs a C string. These copies supply it and must stay alive and unchanged until the pipeline
  // has been created.
  std::string vertex_entry(descriptor.vertex.entry_point);
  std::string fragment_entry(descriptor.fragment ? descriptor.fragment->entry_point : "");
  std::vector<VkPipelineShaderStageCreateInfo> stages;
  VkPipelineShaderStageCreateInfo stage{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  stage.stage = VK_SHADER_STAGE_VERTEX_BIT;
  stage.module = descriptor.vertex.module.object()->module;
  stage.pName = vertex_entry.c_str();
  stages.push_back(stage);
  if (descriptor.fragment) {
    // The same structure is reused for the second stage. `push_back` has already copied the vertex
    // version, so overwriting these three fields leaves that one intact.
    stage.stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stage.module = descriptor.fragment->module.object()->module;
    stage.pName = fragment_entry.c_str();
    stages.push_back(stage);
  }

  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> attributes;
  for (std::uint32_t slot = 0; slot < descriptor.vertex.buffers.size(); ++slot) {
    const VertexBufferLayout& buffer = descriptor.vertex.buffers[slot];
    // The position of a buffer in the descriptor is its binding number, so draws must bind vertex
    // buffers to the same slots.
    bindings.push_back({slot, static_cast<std::uint32_t>(buffer.array_stride),
                        buffer.step_mode == VertexStepMode::Vertex ? VK_VERTEX_INPUT_RATE_VERTEX
                                                                   : VK_VERTEX_INPUT_RATE_INSTANCE});
    for (const VertexAttribute& attribute : buffer.attributes) {
      // Each attribute carries the slot of the buffer it sits in. With a stride of 20, a Float32x3
      // at offset 0 and a Float32x2 at offset 12 fill one vertex exactly, as 12 + 8 = 20.
      attributes.push_back({attribute.shader_location, slot, vertex_format(attribute.format),
                            static_cast<std::uint32_t>(attribute.offset)});
    }
  }
  VkPipelineVertexInputStateCreateInfo vertex_input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  // The array pointers are taken only now that both vectors are complete; a later `push_back`
  // could reallocate them and leave the pointers dangling.
  vertex_input.vertexBindingDescriptionCount = static_cast<std::uint32_t>(bindings.size());
  vertex_input.pVertexBindingDescriptions = bindings.data();
  vertex_input.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
  vertex_input.pVertexAttributeDescriptions = attributes.data();

  VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  assembly.topology = topology(descriptor.primitive.topology);
  VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  // Only the counts are fixed. The rectangles themselves are dynamic state, so they must be set
  // while recording, before a draw uses this pipeline.
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  raster.cullMode = cull_mode(descriptor.primitive.cull_mode);
  // Render passes flip the viewport (negative height) so that clip-space y
  // points up, as in WebGPU; the winding seen on screen is unchanged by that,
  // so the front face maps directly.
  raster.frontFace = descriptor.primitive.front_face == FrontFace::Ccw ? VK_FRONT_FACE_COUNTER_CLOCKWISE
                                                                       : VK_FRONT_FACE_CLOCKWISE;
  // Zero initialization would leave 0 here, and widths other than 1.0 need the wideLines feature.
  raster.lineWidth = 1.0f;
  VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  // Vulkan's sample count bits have the value of the count they stand for (VK_SAMPLE_COUNT_4_BIT
  // is 4), so a plain cast is enough for counts that are powers of two.
  multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(descriptor.multisample.count);
  VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
  if (descriptor.depth_stencil) {
    // The test is on whenever a depth state is given, even if only writes are wanted, because
    // Vulkan writes no depth while the test is off. Without a depth state the zeroed structure
    // leaves both off.
    depth.depthTestEnable = VK_TRUE;
    depth.depthWriteEnable = descriptor.depth_stencil->depth_write_enabled;
    depth.depthCompareOp = detail::to_vk(descriptor.depth_stencil->depth_compare);
  }

  std::vector<VkPipelineColorBlendAttachmentState> blends;
  std::vector<VkFormat> color_formats;
  if (descriptor.fragment) {
    for (const ColorTargetState& target : descriptor.fragment->targets) {
      VkPipelineColorBlendAttachmentState blend{};
      // The mask bits pass through untranslated, so the layer's write mask has to keep the same
      // bit values as Vulkan's colour component flags.
      blend.colorWriteMask = target.write_mask.bits();
      // Without a blend state the zeroed structure leaves blending off and the shader's output
      // replaces the old value, still subject to the write mask.
      if (target.blend) {
        blend.blendEnable = VK_TRUE;
        blend.srcColorBlendFactor = blend_factor(target.blend->color.src_factor);
        blend.dstColorBlendFactor = blend_factor(target.blend->color.dst_factor);
        blend.colorBlendOp = blend_op(target.blend->color.operation);
        blend.srcAlphaBlendFactor = blend_factor(target.blend->alpha.src_factor);
        blend.dstAlphaBlendFactor = blend_factor(target.blend->alpha.dst_factor);
        blend.alphaBlendOp = blend_op(target.blend->alpha.operation);
      }
      // Both vectors grow together, so entry i of each describes colour attachment i. With no
      // fragment stage both stay empty.
      blends.push_back(blend);
      color_formats.push_back(detail::format_info(target.format).vk_format);
    }
  }
  VkPipelineColorBlendStateCreateInfo color_blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  color_blend.attachmentCount = static_cast<std::uint32_t>(blends.size());
  color_blend.pAttachments = blends.data();

  VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  dynamic.dynamicStateCount = 2;
  dynamic.pDynamicStates = dynamic_states;

  // The pipeline is made for dynamic rendering: this structure, chained through `pNext`, gives the
  // attachment formats in place of a VkRenderPass. The attachments of a pass that uses the
  // pipeline must match these formats.
  VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
  rendering.colorAttachmentCount = static_cast<std::uint32_t>(color_formats.size());
  rendering.pColorAttachmentFormats = color_formats.data();
  rendering.depthAttachmentFormat =
      descriptor.depth_stencil ? detail::format_info(descriptor.depth_stencil->format).vk_format : VK_FORMAT_UNDEFINED;

  VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
  info.pNext = &rendering;
  info.stageCount = static_cast<std::uint32_t>(stages.size());
  info.pStages = stages.data();
  info.pVertexInputState = &vertex_input;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pDepthStencilState = &depth;
  info.pColorBlendState = &color_blend;
  info.pDynamicState = &dynamic;
  info.layout = descriptor.layout.object()->layout;

  auto object = std::make_shared<detail::RenderPipelineObject>();
  object->device = device;
  // Keeps the layout's object with the pipeline for later use. The shader modules are not kept,
  // since Vulkan lets them be destroyed once the pipeline exists.
  object->layout = descriptor.layout.object();
  if (VkResult r = vkCreateGraphicsPipelines(device->device, VK_NULL_HANDLE, 1, &info, nullptr, &object->pipeline);
      r != VK_SUCCESS) {
    object->pipeline = VK_NULL_HANDLE;
    return std::unexpected(detail::vk_error(fmt::format("Render pipeline '{}'", descriptor.label), r));
  }
  device->set_name(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<std::uint64_t>(object->pipeline), descriptor.label);
  return RenderPipeline(std::move(object));
}

std::expected<ComputePipeline, Error> Device::create_compute_pipeline(
    const ComputePipelineDescriptor& descriptor) const {
  const std::shared_ptr<detail::DeviceObject>& device = owner_->device;
  if (!descriptor.layout.is_valid() || !descriptor.module.is_valid()) {
    return std::unexpected(invalid("Compute pipeline without a layout or shader module"));
  }
  // As in the render path, a null-terminated copy that has to outlive the create call.
  std::string entry(descriptor.entry_point);
  VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  // The stage is embedded in the create info, and the brace initializer above sets only the outer
  // `sType`, so the inner one must be filled in by hand.
  info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  info.stage.module = descriptor.module.object()->module;
  info.stage.pName = entry.c_str();
  info.layout = descriptor.layout.object()->layout;
  auto object = std::make_shared<detail::ComputePipelineObject>();
  object->device = device;
  object->layout = descriptor.layout.object();
  if (VkResult r = vkCreateComputePipelines(device->device, VK_NULL_HANDLE, 1, &info, nullptr, &object->pipeline);
      r != VK_SUCCESS) {
    // Leaves the destructor nothing to destroy when the error return drops `object`.
    object->pipeline = VK_NULL_HANDLE;
    return std::unexpected(detail::vk_error(fmt::format("Compute pipeline '{}'", descriptor.label), r));
  }
  device->set_name(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<std::uint64_t>(object->pipeline), descriptor.label);
  return ComputePipeline(std::move(object));
}

}  // namespace gfx
