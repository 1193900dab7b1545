#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "toolkit/draw/renderer/shape.hpp"
#include "toolkit/draw/renderer/shape_buffer.hpp"

namespace toolkit::draw::testing {

inline std::array<std::uint8_t, 40> bytes_of(const Shape& s) {
  std::array<std::uint8_t, 40> b{};
  std::memcpy(b.data(), &s, sizeof s);
  return b;
}

inline std::array<std::uint8_t, 16> bytes_of(const ClipRect& c) {
  std::array<std::uint8_t, 16> b{};
  std::memcpy(b.data(), &c, sizeof c);
  return b;
}

/// A draw callback that counts live instances, to see callbacks released.
class CountingCallback : public DrawCallback {
 public:
  explicit CountingCallback(int* live, int tag = 0) : live_(live), tag_(tag) { ++*live_; }
  ~CountingCallback() override { --*live_; }
  std::unique_ptr<DrawCallback> clone_box() const override {
    return std::make_unique<CountingCallback>(live_, tag_);
  }
  int tag() const { return tag_; }

 private:
  int* live_;
  int tag_;
};

/// A rectangle shape at (x, y) of size (w, h) with a colour.
inline Shape rect_shape(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                        std::uint32_t color = 0xFF000000u) {
  Shape s;
  s.x = x;
  s.y = y;
  s.w = w;
  s.h = h;
  s.color_primary = color;
  return s;
}

/// A recording of the given shapes with identities (scope, 0..n-1).
inline ShapeBuffer recording(const std::vector<Shape>& shapes, std::uint64_t scope = 7) {
  ShapeBuffer b;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    b.shapes.push_back(shapes[i]);
    b.identities.push_back(ShapeIdentity{scope, static_cast<std::uint32_t>(i)});
  }
  return b;
}

}  // namespace toolkit::draw::testing
