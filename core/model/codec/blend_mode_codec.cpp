/*
 * Maps stored blend modes to enum values by position: the name table is filled from kAllBlendModes
 * in order, so the index that read_enum matches is also the index of the mode to return.
 */
#include "core/model/codec/blend_mode_codec.hpp"

#include <array>

namespace core::model::codec {

namespace {

constexpr auto kNames = [] {
  std::array<std::string_view, mathlib::color::kBlendModeCount> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = mathlib::color::blend_mode_name(mathlib::color::kAllBlendModes[i]);
  return names;
}();

constexpr EnumShape kShape{"enum BlendMode", kNames};

}  // namespace

const EnumShape& blend_mode_shape() { return kShape; }

DecodeResult<mathlib::color::BlendMode> read_blend_mode(ValueDecoder& decoder) {
  auto index = decoder.read_enum(kShape);
  if (!index) return std::unexpected(std::move(index.error()));
  return mathlib::color::kAllBlendModes[*index];
}

}  // namespace core::model::codec
