/*
 * Fills buffers and textures with known bytes, reads them back and compares, and checks that
 * malformed requests come back as error results. Buffer contents go through the fixture's
 * read_back, which records and submits its own copy, while the mip-level test records a texture
 * copy itself. Several tests run a table of named cases, and the name appears in the failure
 * message. A refusal has to happen without a validation message, because the fixture turns each
 * collected message into a failure when it is destroyed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "gfx/gfx.hpp"
#include "gpu_fixture.hpp"

namespace gfx {
namespace {

using testing::bytes_of;

// std::byte has no implicit conversion from int, so this helper lets the tables list bytes as
// plain numbers. Each value is cast to one byte; anything above 255 would keep only its low eight
// bits.
std::vector<std::byte> to_bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

class GpuBuffer : public testing::GpuTest {};

// The size is rounded up to the next multiple of four and the added tail must read as zero: 6
// bytes become 8, 1 becomes 4, and 8 stay 8.
TEST_F(GpuBuffer, CreateInitPadsWithZeros) {
  struct Case {
    const char* name;
    std::vector<std::byte> contents;
    std::vector<std::byte> expected;
  };
  const std::vector<Case> cases = {
      {"aligned", to_bytes({1, 2, 3, 4, 5, 6, 7, 8}), to_bytes({1, 2, 3, 4, 5, 6, 7, 8})},
      {"six bytes", to_bytes({9, 8, 7, 6, 5, 4}), to_bytes({9, 8, 7, 6, 5, 4, 0, 0})},
      {"one byte", to_bytes({0xAE}), to_bytes({0xAE, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    // Storage is just a plain usage here; CopySrc is what read_back needs to copy out of the
    // buffer.
    auto buffer = device_.create_buffer_init("test::init", c.contents, BufferUsage::Storage | BufferUsage::CopySrc);
    ASSERT_TRUE(buffer) << c.name;
    EXPECT_EQ(buffer->size(), c.expected.size()) << c.name;
    // Reads the buffer's own size rather than the size of the contents, so that the padding bytes
    // are compared too.
    EXPECT_EQ(read_back(*buffer, buffer->size()), c.expected) << c.name;
  }
}

TEST_F(GpuBuffer, MappedAtCreationAndQueueWritesArriveInOrder) {
  // The final `true` maps the buffer at creation, so the CPU can fill it although its usages
  // contain no map flag.
  auto buffer = device_.create_buffer({"test::mapped", 16, BufferUsage::CopySrc | BufferUsage::CopyDst, true});
  ASSERT_TRUE(buffer);
  std::span<std::byte> range = buffer->mapped_range();
  ASSERT_EQ(range.size(), 16u);
  // Bytes become 1 to 16, never 0, so a byte that was not uploaded cannot be mistaken for a
  // written one.
  for (std::size_t i = 0; i < range.size(); ++i) range[i] = static_cast<std::byte>(i + 1);
  buffer->unmap();
  // After unmap the buffer offers no mapped range, and the span taken earlier must not be used
  // again.
  EXPECT_TRUE(buffer->mapped_range().empty());
  // A later queue write replaces bytes 4..11; it runs after the unmap's upload.
  const std::vector<std::uint8_t> patch = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
  ASSERT_TRUE(queue_.write_buffer(*buffer, 4, std::as_bytes(std::span(patch))));
  // Bytes 0 to 3 and 12 to 15 must keep the values from the mapping. A wrong order would show as 5
  // to 12 in the middle, with the patch lost.
  EXPECT_EQ(read_back(*buffer, 16),
            to_bytes({1, 2, 3, 4, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 13, 14, 15, 16}));
}

TEST_F(GpuBuffer, ManySmallAndOneLargeQueueWriteBeforeOneSubmit) {
  // 3000 small writes share upload memory; a 3 MiB write needs its own.
  constexpr std::uint32_t kSmall = 3000;
  // 3 * 2^20 = 3145728 bytes, against 12000 bytes for all the small writes together.
  constexpr std::uint64_t kLarge = 3u << 20;
  auto small = device_.create_buffer({"test::small", kSmall * 4, BufferUsage::CopyDst | BufferUsage::CopySrc});
  auto large = device_.create_buffer({"test::large", kLarge, BufferUsage::CopyDst | BufferUsage::CopySrc});
  ASSERT_TRUE(small && large);
  for (std::uint32_t i = 0; i < kSmall; ++i) {
    // Unsigned multiplication wraps modulo 2^32, and the odd factor gives a different value for
    // every i, so a write that lands in the wrong slot is detected.
    std::uint32_t value = i * 2654435761u;
    // `value` ends with the iteration, long before the submit, so the test relies on write_buffer
    // taking the bytes during the call.
    ASSERT_TRUE(queue_.write_buffer(*small, i * 4, std::as_bytes(std::span(&value, 1))));
  }
  std::vector<std::uint8_t> pattern(kLarge);
  // 251 is prime, so the pattern does not line up with power-of-two blocks: byte 256 holds 5 and
  // byte 4096 holds 80. A block copied to the wrong offset would therefore differ.
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i % 251);
  ASSERT_TRUE(queue_.write_buffer(*large, 0, std::as_bytes(std::span(pattern))));

  // This read_back makes the first submit of the test, so all 3001 writes are still pending when
  // it starts.
  std::vector<std::byte> small_bytes = read_back(*small, kSmall * 4);
  for (std::uint32_t i = 0; i < kSmall; ++i) {
    std::uint32_t value = 0;
    std::memcpy(&value, small_bytes.data() + i * 4, 4);
    ASSERT_EQ(value, i * 2654435761u) << "write " << i;
  }
  std::vector<std::byte> large_bytes = read_back(*large, kLarge);
  ASSERT_EQ(std::memcmp(large_bytes.data(), pattern.data(), kLarge), 0);
}

TEST_F(GpuBuffer, RefusesBadRequests) {
  auto readable = device_.create_buffer({"test::readable", 16, BufferUsage::MapRead | BufferUsage::CopyDst});
  auto plain = device_.create_buffer({"test::plain", 16, BufferUsage::Storage});
  ASSERT_TRUE(readable && plain);

  struct Case {
    const char* name;
    std::optional<Error> error;
  };
  // The calls return results of different types; reducing each to an optional error, empty on
  // success, lets them share one table.
  auto error_of = [](auto result) -> std::optional<Error> {
    if (result) return std::nullopt;
    return result.error();
  };
  // The requests run while the table is being filled. A refused map_read must not leave `readable`
  // mapped, or the valid mapping after the loop would fail.
  std::vector<Case> cases;
  cases.push_back({"map_read without MapRead", error_of(plain->map_read(0, 4))});
  // Offset 8 plus 16 bytes ends at 24, beyond the 16 bytes of the buffer.
  cases.push_back({"map_read past the end", error_of(readable->map_read(8, 16))});
  // Nothing would be read, but offset 20 is already outside the buffer, so an empty range is no
  // excuse.
  cases.push_back({"map_read offset past the end", error_of(readable->map_read(20, 0))});
  // 6 is not a multiple of four. Mapping at creation refuses such a size, whereas
  // create_buffer_init pads it.
  cases.push_back({"mapped at creation, odd size", error_of(device_.create_buffer({"t", 6, BufferUsage::Storage, true}))});
  cases.push_back({"larger than maxBufferSize",
                   error_of(device_.create_buffer({"t", device_.limits().max_buffer_size + 1, BufferUsage::Storage}))});
  cases.push_back({"write_buffer unaligned", error_of(queue_.write_buffer(*plain, 2, to_bytes({1, 2, 3, 4})))});
  cases.push_back({"write_buffer past the end", error_of(queue_.write_buffer(*plain, 16, to_bytes({1, 2, 3, 4})))});
  for (const Case& c : cases) {
    ASSERT_TRUE(c.error.has_value()) << c.name;
    EXPECT_EQ(c.error->kind, ErrorKind::InvalidValue) << c.name;
  }

  // The mapping stays active until unmap(), so a second map_read is refused even for the same
  // range. After unmap() the buffer can be mapped again.
  ASSERT_TRUE(readable->map_read(0, 16));
  auto twice = readable->map_read(0, 16);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().kind, ErrorKind::InvalidValue);
  readable->unmap();
  EXPECT_TRUE(readable->map_read(0, 16));  // fresh buffers read as zeros
  readable->unmap();
}

class GpuTexture : public testing::GpuTest {};

TEST_F(GpuTexture, WriteTextureThenCopyOneMipLevelBack) {
  // 4x4 with 3 levels; level 1 is 2x2 of rgba8.
  auto texture = device_.create_texture({"test::mips", {4, 4, 1}, 3, 1, TextureDimension::D2,
                                         TextureFormat::Rgba8Unorm,
                                         TextureUsage::CopyDst | TextureUsage::CopySrc | TextureUsage::TextureBinding});
  ASSERT_TRUE(texture) << texture.error().message;
  std::vector<std::uint8_t> texels(16);
  // Values run from 3 to 153 in steps of ten, all distinct and within a byte.
  for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint8_t>(10 * i + 3);
  // Targets level 1, with two tightly packed rows of 2 * 4 = 8 bytes. The copy back names the same
  // level but uses rows of 256 bytes, hence the 512-byte buffer.
  ASSERT_TRUE(queue_.write_texture({*texture, 1, {}}, std::as_bytes(std::span(texels)), {0, 8, 2}, {2, 2, 1}));

  auto readback = device_.create_buffer({"test::readback", 512, BufferUsage::MapRead | BufferUsage::CopyDst});
  ASSERT_TRUE(readback);
  auto encoder = device_.create_command_encoder();
  ASSERT_TRUE(encoder);
  encoder->copy_texture_to_buffer({*texture, 1, {}}, {*readback, {0, 256, 2}}, {2, 2, 1});
  ASSERT_TRUE(queue_.submit(encoder->finish()));
  auto bytes = readback->map_read(0, 512);
  ASSERT_TRUE(bytes);
  for (std::size_t row = 0; row < 2; ++row) {
    for (std::size_t i = 0; i < 8; ++i) {
      // Byte 0 of row 1 is at 256 in the buffer and at 8 in `texels`, where the value is 83.
      EXPECT_EQ(static_cast<std::uint8_t>((*bytes)[row * 256 + i]), texels[row * 8 + i]) << row << "," << i;
    }
  }
  readback->unmap();
}

TEST_F(GpuTexture, CreatesViews) {
  // Six square layers allow a cube view, and four levels of 8, 4, 2 and 1 texels give the mip
  // cases a last level, 3.
  auto square = device_.create_texture({"test::cube", {8, 8, 6}, 4, 1, TextureDimension::D2,
                                        TextureFormat::Rgba16Float, TextureUsage::TextureBinding});
  auto layered = device_.create_texture({"test::array", {8, 4, 4}, 1, 1, TextureDimension::D2,
                                         TextureFormat::Rgba8Unorm, TextureUsage::TextureBinding});
  ASSERT_TRUE(square && layered);

  // `texture` points into the creation results above, which outlive the table.
  struct Case {
    const char* name;
    const Texture* texture;
    TextureViewDescriptor descriptor;
    std::optional<Extent3d> size;  // none: refused
  };
  // An empty dimension or count leaves the choice to create_view, so the table also covers its
  // defaults.
  auto view_of = [](std::optional<TextureViewDimension> dimension, std::uint32_t base_mip,
                    std::optional<std::uint32_t> mips, std::uint32_t base_layer,
                    std::optional<std::uint32_t> layers) {
    TextureViewDescriptor d;
    d.dimension = dimension;
    d.base_mip_level = base_mip;
    d.mip_level_count = mips;
    d.base_array_layer = base_layer;
    d.array_layer_count = layers;
    return d;
  };
  // Expected sizes are those of the view's first level, with the number of selected layers as the
  // third value. Level 2 of an 8 x 8 texture is 8 >> 2 = 2 wide, and two layers starting at layer
  // 2 give 2, not 4.
  const std::vector<Case> cases = {
      {"cube", &*square, view_of(TextureViewDimension::Cube, 0, {}, 0, {}), Extent3d{8, 8, 6}},
      {"default of six layers is an array", &*square, view_of({}, 0, {}, 0, {}), Extent3d{8, 8, 6}},
      {"one mip of one face", &*square, view_of(TextureViewDimension::D2, 2, 1, 3, 1), Extent3d{2, 2, 1}},
      {"last mip", &*square, view_of(TextureViewDimension::D2Array, 3, {}, 0, {}), Extent3d{1, 1, 6}},
      {"mip past the end", &*square, view_of(TextureViewDimension::D2, 4, {}, 0, {}), std::nullopt},
      {"cube of a non-square texture", &*layered, view_of(TextureViewDimension::Cube, 0, {}, 0, {}), std::nullopt},
      {"layer past the end", &*layered, view_of(TextureViewDimension::D2, 0, {}, 4, 1), std::nullopt},
      {"array of two layers", &*layered, view_of(TextureViewDimension::D2Array, 0, {}, 2, 2), Extent3d{8, 4, 2}},
  };
  for (const Case& c : cases) {
    auto view = c.texture->create_view(c.descriptor);
    if (!c.size) {
      ASSERT_FALSE(view) << c.name;
      EXPECT_EQ(view.error().kind, ErrorKind::InvalidValue) << c.name;
      continue;
    }
    ASSERT_TRUE(view) << c.name << ": " << view.error().message;
    EXPECT_EQ(view->size(), *c.size) << c.name;
  }
}

TEST_F(GpuTexture, RefusesBadDescriptors) {
  struct Case {
    const char* name;
    TextureDescriptor descriptor;
  };
  // Sets only what the cases vary, plus a usage; the other fields keep the descriptor's defaults.
  auto texture = [](Extent3d size, std::uint32_t mips, std::uint32_t samples) {
    TextureDescriptor d;
    d.size = size;
    d.mip_level_count = mips;
    d.sample_count = samples;
    d.usage = TextureUsage::TextureBinding;
    return d;
  };
  // A 4 x 4 texture has three levels (4, 2, 1), so four is one too many. The width case is built
  // from the device's own limit and so stays one texel too wide on any adapter.
  const std::vector<Case> cases = {
      {"zero width", texture({0, 4, 1}, 1, 1)},
      {"too many mips", texture({4, 4, 1}, 4, 1)},
      {"zero mips", texture({4, 4, 1}, 0, 1)},
      {"three samples", texture({4, 4, 1}, 1, 3)},
      {"too wide", texture({device_.limits().max_texture_dimension_2d + 1, 1, 1}, 1, 1)},
  };
  for (const Case& c : cases) {
    auto result = device_.create_texture(c.descriptor);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().kind, ErrorKind::InvalidValue) << c.name;
  }
}

TEST_F(GpuTexture, SamplersAndTextureBindGroups) {
  auto texture = device_.create_texture({"test::sampled", {4, 4, 6}, 1, 1, TextureDimension::D2,
                                         TextureFormat::Rgba32Float, TextureUsage::TextureBinding});
  ASSERT_TRUE(texture);
  TextureViewDescriptor cube_descriptor;
  // Has to be asked for, since six layers are viewed as an array by default.
  cube_descriptor.dimension = TextureViewDimension::Cube;
  auto cube = texture->create_view(cube_descriptor);
  ASSERT_TRUE(cube);
  SamplerDescriptor linear;
  linear.label = "test::linear";
  linear.address_mode_u = linear.address_mode_v = linear.address_mode_w = AddressMode::Repeat;
  linear.mag_filter = linear.min_filter = linear.mipmap_filter = FilterMode::Linear;
  // Anisotropy above 1 requires all three filters to be linear, as set on the line before.
  linear.anisotropy_clamp = 4;
  auto sampler = device_.create_sampler(linear);
  ASSERT_TRUE(sampler) << sampler.error().message;
  auto layout = device_.create_bind_group_layout(
      {"test::layout",
       {{0, ShaderStage::Fragment, TextureBindingLayout{TextureSampleType::Float, TextureViewDimension::Cube, false}},
        {1, ShaderStage::Fragment, SamplerBindingLayout{SamplerBindingType::Filtering}}}});
  ASSERT_TRUE(layout);
  auto group = device_.create_bind_group({"test::group", *layout, {{0, *cube}, {1, *sampler}}});
  EXPECT_TRUE(group) << group.error().message;

  // The smallest level of detail is above the largest, which leaves an empty range.
  SamplerDescriptor bad;
  bad.lod_min_clamp = 2.0f;
  bad.lod_max_clamp = 1.0f;
  EXPECT_FALSE(device_.create_sampler(bad));
}

}  // namespace
}  // namespace gfx
