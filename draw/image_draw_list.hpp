#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "draw/shape_draw_list.hpp"
#include "gfx/binding.hpp"

namespace draw {

/// One textured quad as the image program reads it (storage array stride 80
/// bytes; the CPU writes the same bytes).
struct ImageParams {
  /// Maps the unit quad (0..1 in x and y, z = 0) to the viewport's clip
  /// space, column-major.
  std::array<float, 16> transform{};
  /// Tint, four 8-bit channels, red in the lowest byte; multiplies the texel.
  std::uint32_t color = 0;
  std::array<std::uint32_t, 3> padding{};

  friend bool operator==(const ImageParams&, const ImageParams&) = default;
};
static_assert(sizeof(ImageParams) == 80 && offsetof(ImageParams, color) == 64, "ImageParams is an 80-byte record");

/// One entry to draw: its record and the index of its texture.
struct ImageDraw {
  ImageParams params;
  std::uint64_t texture = 0;
};

/// Textured quads of one viewport for one frame (the reference images drawn
/// over the view). Each entry draws one texture's bind group (texture view
/// and sampler) over a quad placed by a transform, tinted by a colour.
/// Appending sets `changed`. Main thread.
class ImageDrawList {
 public:
  /// Sets the view the following entries are placed in (as the viewport
  /// shape list's).
  void set_view(const ViewportView& view);
  const mathlib::Mat4& view_transform() const { return transform_; }

  /// Appends one entry: `transform` = the view transform x `model` (which
  /// places the unit quad in logical viewport units), a new reference to
  /// `texture` (shared with its owner), the record and the draw entry.
  void push(const gfx::BindGroup& texture, const mathlib::Mat4& model, std::uint32_t color);
  /// Empties the list (and sets `changed`).
  void clear();

  const std::vector<gfx::BindGroup>& textures() const { return textures_; }
  const std::vector<ImageParams>& params() const { return params_; }
  const std::vector<ImageDraw>& draws() const { return draws_; }
  std::span<const std::byte> param_bytes() const { return std::as_bytes(std::span(params_)); }

  /// The texture bind group of `draw`; an index outside `textures()` is a
  /// broken invariant and ends the program.
  const gfx::BindGroup& texture_of(const ImageDraw& draw) const;

  bool changed = false;

 private:
  mathlib::Mat4 transform_;
  std::vector<gfx::BindGroup> textures_;
  std::vector<ImageParams> params_;
  std::vector<ImageDraw> draws_;
};

}  // namespace draw
