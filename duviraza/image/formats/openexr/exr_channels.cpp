#include "duviraza/image/formats/openexr/exr_channels.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace duviraza::image {
namespace {

// What a channel's name says it holds.
enum class Role { Red, Green, Blue, Luminance, Chroma, Alpha, Other };

// The layer of a channel's name, with its dot ("diffuse." of
// "diffuse.R"); empty for a channel of no layer.
std::string_view layer_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(0, dot + 1);
}

bool equal_in_either_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

Role role_of(std::string_view name) {
  const std::string_view suffix = name.substr(layer_of(name).size());
  const auto is = [&](std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return equal_in_either_case(suffix, n); });
  };
  if (is({"R", "Red"})) return Role::Red;
  if (is({"G", "Green"})) return Role::Green;
  if (is({"B", "Blue"})) return Role::Blue;
  if (is({"Y"})) return Role::Luminance;
  if (is({"RY", "BY"})) return Role::Chroma;
  if (is({"A", "Alpha"})) return Role::Alpha;
  return Role::Other;
}

bool is_colour(Role role) {
  return role == Role::Red || role == Role::Green || role == Role::Blue || role == Role::Luminance;
}

}  // namespace

// OpenEXR's own reader of RGBA reads the channels of no layer; a file of
// layers alone (a render's passes) is shown by its first layer of colour,
// not by a layer of a matte or depth.
std::string_view exr_picture_layer(std::span<const std::string> names) {
  if (names.empty() ||
      std::any_of(names.begin(), names.end(), [](const std::string& n) { return layer_of(n).empty(); }))
    return {};
  const auto colour = std::find_if(names.begin(), names.end(), [](const std::string& n) {
    return is_colour(role_of(n));
  });
  return layer_of(colour != names.end() ? *colour : names.front());
}

ChannelsTaken exr_channels_taken(std::span<const std::string> names) {
  if (names.empty()) return {};
  const std::string_view layer = exr_picture_layer(names);
  // The first channel of each role in the layer, and its channels other
  // than alpha in the codec's order.
  int red = -1, green = -1, blue = -1, luminance = -1, alpha = -1;
  bool only_chroma_beside_luminance = true;
  std::vector<int> not_alpha;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (layer_of(names[i]) != layer) continue;
    const int c = static_cast<int>(i);
    const Role role = role_of(names[i]);
    int* first = role == Role::Red         ? &red
                 : role == Role::Green     ? &green
                 : role == Role::Blue      ? &blue
                 : role == Role::Luminance ? &luminance
                 : role == Role::Alpha     ? &alpha
                                           : nullptr;
    if (first && *first < 0) *first = c;
    if (role == Role::Alpha) continue;
    not_alpha.push_back(c);
    if (role != Role::Luminance && role != Role::Chroma) only_chroma_beside_luminance = false;
  }
  const int named_colours = (red >= 0) + (green >= 0) + (blue >= 0);
  if (named_colours >= 2) return {red, green, blue, alpha};
  if (named_colours == 1) {
    const int grey = std::max({red, green, blue});
    return {grey, grey, grey, alpha};
  }
  if (luminance >= 0 && only_chroma_beside_luminance) return {luminance, luminance, luminance, alpha};
  if (not_alpha.empty()) return {-1, -1, -1, alpha};
  if (not_alpha.size() < 3) return {not_alpha[0], not_alpha[0], not_alpha[0], alpha};
  return {not_alpha[0], not_alpha[1], not_alpha[2], alpha};
}

}  // namespace duviraza::image
