/*
 * Supplies the vocabulary from which the layer's descriptors and calls are built. Scoped enums
 * express a choice of one, while enums with one bit per enumerator are combined into sets through
 * Flags. The structs are aggregates with default values, and callers fill them by position, as in
 * Extent3d{64, 48, 1}, so reordering fields changes the meaning of existing code.
 */
#pragma once

// Plain enumerations and value records of the GPU layer, in WebGPU's
// vocabulary. Sections: buffers, textures, samplers, shaders and binding,
// pipelines, passes and copies.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "gfx/flags.hpp"

namespace gfx {

// ---------------------------------------------------------------- buffers

enum class BufferUsage : std::uint32_t {
  // One bit each, so that sets combine by OR: CopyDst | Storage is 8 + 128 = 136.
  MapRead = 1u << 0,
  MapWrite = 1u << 1,
  CopySrc = 1u << 2,
  CopyDst = 1u << 3,
  Index = 1u << 4,
  Vertex = 1u << 5,
  Uniform = 1u << 6,
  Storage = 1u << 7,
  Indirect = 1u << 8,
};
using BufferUsages = Flags<BufferUsage>;
// Marks the enum as a set of bits. The specialisation must be declared before any use that would
// instantiate the general template, hence its place right beside the enum.
template <>
inline constexpr bool kIsFlagBits<BufferUsage> = true;

enum class IndexFormat { Uint16, Uint32 };

// ---------------------------------------------------------------- textures

enum class TextureFormat {
  // A name gives channels, bits per channel and number type: Rg16Float is two 16-bit floats, 4
  // bytes a texel. A format added here also needs an answer from the three functions below.
  R8Unorm,
  Rg8Unorm,
  Rgba8Unorm,
  Rgba8UnormSrgb,
  Bgra8Unorm,
  Bgra8UnormSrgb,
  Rgba8Uint,
  R16Float,
  Rg16Float,
  Rgba16Float,
  Rgba16Uint,
  R32Uint,
  R32Float,
  Rg32Float,
  Rgba32Float,
  Depth32Float,
};

/// Bytes of one texel of an uncompressed format.
std::uint32_t texel_size(TextureFormat format);
bool is_depth_format(TextureFormat format);
/// The WebGPU name of a format ("bgra8unorm").
std::string_view format_name(TextureFormat format);

enum class TextureUsage : std::uint32_t {
  // The bits are not those of BufferUsage: CopySrc is 1 here and 4 there, so raw values must not
  // be carried from one to the other.
  CopySrc = 1u << 0,
  CopyDst = 1u << 1,
  TextureBinding = 1u << 2,
  StorageBinding = 1u << 3,
  RenderAttachment = 1u << 4,
};
using TextureUsages = Flags<TextureUsage>;
template <>
inline constexpr bool kIsFlagBits<TextureUsage> = true;

enum class TextureDimension { D1, D2, D3 };
enum class TextureViewDimension { D1, D2, D2Array, Cube, CubeArray, D3 };
enum class TextureAspect { All, DepthOnly };

// The defaults of 1 let a plain 2D size leave out the last field. That field counts depth slices
// for 3D textures and layers for arrays.
struct Extent3d {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint32_t depth_or_array_layers = 1;
  bool operator==(const Extent3d&) const = default;
};

struct Origin3d {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t z = 0;
};

// ---------------------------------------------------------------- samplers

enum class AddressMode { ClampToEdge, Repeat, MirrorRepeat };
enum class FilterMode { Nearest, Linear };
enum class CompareFunction { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

// ---------------------------------------------------------------- shaders and binding

enum class ShaderStage : std::uint32_t {
  Vertex = 1u << 0,
  Fragment = 1u << 1,
  Compute = 1u << 2,
};
using ShaderStages = Flags<ShaderStage>;
template <>
inline constexpr bool kIsFlagBits<ShaderStage> = true;

enum class BufferBindingType { Uniform, Storage, ReadOnlyStorage };
enum class SamplerBindingType { Filtering, NonFiltering, Comparison };
enum class TextureSampleType { Float, UnfilterableFloat, Depth, Sint, Uint };
enum class StorageTextureAccess { WriteOnly, ReadOnly, ReadWrite };

// ---------------------------------------------------------------- pipelines

enum class VertexFormat {
  Uint32,
  Uint32x2,
  Uint32x4,
  Float32,
  Float32x2,
  Float32x3,
  Float32x4,
  // Four bytes, each mapped from 0..255 to 0.0..1.0, so a packed colour takes 4 bytes instead of
  // the 16 of Float32x4.
  Unorm8x4,
};
enum class VertexStepMode { Vertex, Instance };

struct VertexAttribute {
  VertexFormat format = VertexFormat::Float32x4;
  // In bytes, from the start of one vertex's or instance's record.
  std::uint64_t offset = 0;
  std::uint32_t shader_location = 0;
};

enum class PrimitiveTopology { PointList, LineList, LineStrip, TriangleList, TriangleStrip };
enum class FrontFace { Ccw, Cw };
enum class CullMode { None, Front, Back };

struct PrimitiveState {
  PrimitiveTopology topology = PrimitiveTopology::TriangleList;
  FrontFace front_face = FrontFace::Ccw;
  CullMode cull_mode = CullMode::None;
};

// As defaulted, every fragment passes the test and overwrites the stored depth, so the last one
// drawn wins. Hiding surfaces by distance needs another depth_compare.
struct DepthStencilState {
  TextureFormat format = TextureFormat::Depth32Float;
  bool depth_write_enabled = true;
  CompareFunction depth_compare = CompareFunction::Always;
};

struct MultisampleState {
  std::uint32_t count = 1;
};

enum class BlendFactor {
  Zero,
  One,
  Src,
  OneMinusSrc,
  SrcAlpha,
  OneMinusSrcAlpha,
  Dst,
  OneMinusDst,
  DstAlpha,
  OneMinusDstAlpha,
};
enum class BlendOperation { Add, Subtract, ReverseSubtract, Min, Max };

// The default is src x 1 + dst x 0, which replaces the destination.
struct BlendComponent {
  BlendFactor src_factor = BlendFactor::One;
  BlendFactor dst_factor = BlendFactor::Zero;
  BlendOperation operation = BlendOperation::Add;
};

struct BlendState {
  BlendComponent color;
  BlendComponent alpha;
  /// colour = src x 1 + dst x (1 - src alpha), alike for alpha.
  static constexpr BlendState premultiplied_alpha_blending() {
    // The source colour must already be multiplied by its alpha. For example, 0.25 at alpha 0.5
    // over 0.8 gives 0.25 + 0.8 x 0.5 = 0.65.
    return {{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add},
            {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add}};
  }
};

enum class ColorWrite : std::uint32_t { Red = 1, Green = 2, Blue = 4, Alpha = 8 };
using ColorWrites = Flags<ColorWrite>;
template <>
inline constexpr bool kIsFlagBits<ColorWrite> = true;
// 0xF is 1 + 2 + 4 + 8, the four channels together.
inline constexpr ColorWrites kColorWritesAll = ColorWrites::from_bits(0xF);

struct ColorTargetState {
  TextureFormat format = TextureFormat::Rgba8Unorm;
  // Without a value the source is written unblended.
  std::optional<BlendState> blend;
  ColorWrites write_mask = kColorWritesAll;
};

// ---------------------------------------------------------------- passes and copies

enum class LoadOp { Clear, Load };
enum class StoreOp { Store, Discard };

struct Color {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
  double a = 0.0;
};

/// Layout of texel data in a buffer or in host memory: rows of `bytes_per_row`
/// bytes, images of `rows_per_image` rows (0 = the copy height), starting at
/// `offset`.
struct TexelCopyBufferLayout {
  // Row y of image z starts at offset + (z x rows_per_image + y) x bytes_per_row. With offset 256,
  // 256 bytes per row and 10 rows per image, row 3 of image 2 starts at 256 + 23 x 256 = 6144.
  std::uint64_t offset = 0;
  std::uint32_t bytes_per_row = 0;
  std::uint32_t rows_per_image = 0;
};

}  // namespace gfx
