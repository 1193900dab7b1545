#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The rules by which DWA compression codes each channel of a chunk: lossy
// DCT, run-length or deflate. A chunk carries its rules (from version 2 of
// its data on) or follows OpenEXR's rules for data before them; they decide
// both the buffers OpenEXR's decompressor sets up for the chunk
// (`exr_header.hpp`) and how many samples of each kind the chunk must hold
// (`exr_chunks.hpp`).
namespace duviraza::image {

/// How DWA codes a channel: deflate ("unknown"), lossy DCT or run-length.
enum class DwaScheme : std::uint8_t { Unknown = 0, LossyDct = 1, Rle = 2 };

/// A channel as DWA's rules match it: its name's suffix (after its last
/// '.'), as it is and lowered, and its pixel type (0 unsigned int, 1 half,
/// 2 float).
struct DwaChannel {
  std::string_view suffix;
  std::string lowered;
  std::uint32_t type = 0;
};

/// The channel named `name` of pixel type `type`; views `name`. Pure.
DwaChannel dwa_channel(std::string_view name, std::uint32_t type);

/// What decides the schemes of the channels of one chunk of DWA data, read
/// as OpenEXR reads it: eleven 64-bit sizes, the first the version; before
/// version 2 rules of its own, from version 2 on the size of the rules (two
/// bytes, counted too) and the rules.
struct DwaChunkRules {
  enum class Kind : std::uint8_t {
    Refused,    // OpenEXR refuses the chunk before it sets up any buffer
    Legacy,     // its own rules
    Stored,     // the rules in `rules`
    Unreadable  // rules not read here exactly as OpenEXR reads them
  };
  Kind kind = Kind::Refused;
  std::span<const std::uint8_t> rules;
  bool operator==(const DwaChunkRules& o) const;
};

/// The rules of the chunk whose DWA data (after the chunk's own header) is
/// `data`; views `data`. Pure.
DwaChunkRules dwa_chunk_rules(std::span<const std::uint8_t> data);

/// The schemes a chunk's rules give `channels`, one each, in their order.
struct DwaSchemes {
  enum class Kind : std::uint8_t {
    Refused,     // OpenEXR refuses the chunk (a rule of a scheme, colour or type it does not know)
    Unreadable,  // the rules are not read here exactly as OpenEXR reads them
    Read         // `of_channels` holds the schemes
  };
  Kind kind = Kind::Refused;
  std::vector<DwaScheme> of_channels;
};

/// The schemes of `channels` in a chunk of `rules`: the last rule matching
/// a channel's suffix (of any case, when the rule says so, the suffix
/// lowered) and pixel type decides, deflate where none does; each stored
/// rule a suffix ended by a zero (of at most 31 characters), a byte of
/// scheme and flags, and a byte of pixel type. Work: channels times rules.
/// Pure.
DwaSchemes dwa_schemes(const DwaChunkRules& rules, std::span<const DwaChannel> channels);

}  // namespace duviraza::image
