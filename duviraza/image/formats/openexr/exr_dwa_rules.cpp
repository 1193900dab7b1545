#include "duviraza/image/formats/openexr/exr_dwa_rules.hpp"

#include <algorithm>
#include <cctype>

#include "duviraza/image/byte_order.hpp"

namespace duviraza::image {
namespace {

// A rule naming the scheme of the channels whose name ends (after its last
// '.') in `suffix`, of pixel type `type`; a rule of any case compares the
// suffix lowered with `suffix` as it is.
struct DwaRule {
  std::string_view suffix;
  DwaScheme scheme = DwaScheme::Unknown;
  std::uint32_t type = 0;
  bool any_case = false;
};

// The rules of chunks of DWA data before version 2, which carry none.
std::vector<DwaRule> legacy_dwa_rules() {
  std::vector<DwaRule> rules;
  for (const std::string_view suffix :
       {"r", "red", "g", "grn", "green", "b", "blu", "blue", "y", "by", "ry"})
    for (const std::uint32_t type : {1u, 2u})
      rules.push_back({suffix, DwaScheme::LossyDct, type, true});
  for (const std::uint32_t type : {0u, 1u, 2u}) rules.push_back({"a", DwaScheme::Rle, type, true});
  return rules;
}

std::vector<DwaScheme> schemes_by(std::span<const DwaRule> rules,
                                  std::span<const DwaChannel> channels) {
  std::vector<DwaScheme> out;
  out.reserve(channels.size());
  for (const DwaChannel& c : channels) {
    // The last rule that matches decides.
    DwaScheme scheme = DwaScheme::Unknown;
    for (const DwaRule& r : rules)
      if (r.type == c.type && (r.any_case ? std::string_view(c.lowered) : c.suffix) == r.suffix)
        scheme = r.scheme;
    out.push_back(scheme);
  }
  return out;
}

}  // namespace

DwaChannel dwa_channel(std::string_view name, std::uint32_t type) {
  DwaChannel c{name.substr(name.rfind('.') + 1), {}, type};
  c.lowered.assign(c.suffix);
  for (char& ch : c.lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return c;
}

bool DwaChunkRules::operator==(const DwaChunkRules& o) const {
  return kind == o.kind && std::ranges::equal(rules, o.rules);
}

DwaChunkRules dwa_chunk_rules(std::span<const std::uint8_t> data) {
  constexpr std::size_t kSizes = 11 * 8;
  using Kind = DwaChunkRules::Kind;
  if (data.size() < kSizes) return {Kind::Refused, {}};
  if (le64(data, 0) < 2) return {Kind::Legacy, {}};
  if (data.size() < kSizes + 2) return {Kind::Unreadable, {}};
  const std::size_t size = le16(data, kSizes);
  if (size < 2) return {Kind::Refused, {}};
  if (size - 2 > data.size() - kSizes - 2) return {Kind::Unreadable, {}};
  return {Kind::Stored, data.subspan(kSizes + 2, size - 2)};
}

DwaSchemes dwa_schemes(const DwaChunkRules& chunk, std::span<const DwaChannel> channels) {
  using Kind = DwaSchemes::Kind;
  if (chunk.kind == DwaChunkRules::Kind::Refused) return {Kind::Refused, {}};
  if (chunk.kind == DwaChunkRules::Kind::Unreadable) return {Kind::Unreadable, {}};
  if (chunk.kind == DwaChunkRules::Kind::Legacy) {
    static const std::vector<DwaRule> kLegacy = legacy_dwa_rules();
    return {Kind::Read, schemes_by(kLegacy, channels)};
  }
  const std::span<const std::uint8_t> data = chunk.rules;
  std::vector<DwaRule> rules;
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t left = data.size() - at;
    const std::size_t end = at + std::min<std::size_t>(left, 30);
    std::size_t nul = at;
    while (nul <= end && nul < data.size() && data[nul] != 0) ++nul;
    // A suffix that does not end where OpenEXR stops reading it, or a rule
    // past the rules' size, is read otherwise by OpenEXR.
    if (nul > end || left < nul - at + 3) return {Kind::Unreadable, {}};
    const std::uint8_t flags = data[nul + 1], type = data[nul + 2];
    const unsigned colour_index = flags >> 4, scheme = (flags >> 2) & 3;
    if (colour_index > 3 || scheme > 2 || type > 2) return {Kind::Refused, {}};
    rules.push_back({std::string_view(reinterpret_cast<const char*>(data.data() + at), nul - at),
                     static_cast<DwaScheme>(scheme), type, (flags & 1) != 0});
    at = nul + 3;
  }
  return {Kind::Read, schemes_by(rules, channels)};
}

}  // namespace duviraza::image
