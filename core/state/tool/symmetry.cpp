#include "core/state/tool/symmetry.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "core/model/mesh_surface.hpp"
#include "core/state/tool/tool_context.hpp"
#include "support/fatal.hpp"
#include "toolkit/core/diagnostics.hpp"

namespace core::state::tool {
namespace {

using mathlib::Mat4;
using mathlib::Vec4;

// A float as the diagnostic lines show numbers: the shortest digits that
// read back as the value, "1.0" for a whole number, "1e-7" and "1e20" for
// exponents, "NaN", "inf", "-inf".
std::string debug_float(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  const std::size_t e = text.find('e');
  if (e == std::string::npos) {
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  // "1e+20" -> "1e20", "1e-07" -> "1e-7".
  std::string exponent = text.substr(e + 1);
  const bool negative = exponent.starts_with('-');
  if (exponent.starts_with('+') || negative) exponent.erase(0, 1);
  exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
  return text.substr(0, e) + (negative ? "e-" : "e") + exponent;
}

std::string debug_vec4(const Vec4& v) {
  return "Vec4(" + debug_float(v.x) + ", " + debug_float(v.y) + ", " + debug_float(v.z) + ", " + debug_float(v.w) +
         ")";
}

std::string debug_mat4(const Mat4& m) {
  return "Mat4 { x_axis: " + debug_vec4(m.cols[0]) + ", y_axis: " + debug_vec4(m.cols[1]) +
         ", z_axis: " + debug_vec4(m.cols[2]) + ", w_axis: " + debug_vec4(m.cols[3]) + " }";
}

}  // namespace

void flush_symmetry(const ToolContext& context, const Mat4& transform) {
  if (!context.paint_surface) return;
  context.paint_surface->symmetry.local_space = transform;
  if (context.paint_surface == context.surface || !context.surface) return;
  if (context.content != model::ViewportSceneContent::Uv2d)
    support::fatal("assertion failed: edit.content == ViewportSceneContent::Uv2d");
  toolkit::core::print_line(toolkit::core::Stream::Out,
                            "Flushing symmetry to topology surface with transform: " + debug_mat4(transform));
  const Vec4& x = transform.cols[0];
  const Vec4& y = transform.cols[1];
  const Vec4& w = transform.cols[3];
  mathlib::Mat3& uv = context.surface->symmetry.uv_local_space;
  uv.cols[0] = {x.x, x.y, x.z};
  uv.cols[1] = {y.x, y.y, y.z};
  uv.cols[2] = {w.x, w.y, 1.0f};
}

}  // namespace core::state::tool
