#include "duviraza/image/formats/webp/webp_lossless.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

// Sections: bits, prefix codes, the fewest bits a pixel, the header's
// images, the picture's pixels, the header.
namespace duviraza::image {
namespace {

using Bytes = std::span<const std::uint8_t>;

// ---------------------------------------------------------------- bits

// The bits of a stream, least significant first. libwebp reads zeros past
// the last byte up to the 64th bit of a shorter stream; a read past that
// (or past the last byte of a longer one) is the end of the stream, which
// its decoder refuses however it goes on, so the reader here stops there.
class BitReader {
 public:
  explicit BitReader(Bytes bytes)
      : bytes_(bytes), end_(std::max<std::uint64_t>(bytes.size(), 8) * 8) {}

  // The next `n` bits (at most 24), not taken.
  std::uint32_t peek(int n) const {
    const std::uint64_t first = at_ / 8;
    std::uint64_t window = 0;
    for (std::uint64_t i = 0; i < 4 && first + i < bytes_.size(); ++i)
      window |= std::uint64_t{bytes_[first + i]} << (8 * i);
    return static_cast<std::uint32_t>(window >> (at_ % 8)) & ((1u << n) - 1);
  }
  std::uint32_t read(int n) {
    const std::uint32_t value = peek(n);
    at_ += static_cast<std::uint64_t>(n);
    return value;
  }
  void skip(std::uint32_t n) { at_ += n; }
  bool past_end() const { return at_ > end_; }
  std::uint64_t bits_left() const { return past_end() ? 0 : end_ - at_; }

 private:
  Bytes bytes_;
  std::uint64_t end_;
  std::uint64_t at_ = 0;
};

// ---------------------------------------------------------------- prefix codes

constexpr int kLongestCode = 15;
constexpr std::uint32_t kLiterals = 256, kLengthCodes = 24, kDistanceCodes = 40;
constexpr int kMostCacheBits = 11;

// What is kept of a prefix code: nothing but its judgement, a table by its
// longest code (fast, for the header's images, whose pixels are all read),
// or its symbols in the code's order (small whatever its lengths, for the
// picture's codes, which are read symbol by symbol only when few bits
// follow them).
enum class CodeForm { kJudged, kTable, kInOrder };

// A canonical prefix code, as libwebp builds it from its lengths.
struct PrefixCode {
  int longest = 0;           // 0: a code of one symbol, read with no bit
  std::uint32_t single = 0;  // that symbol
  CodeForm form = CodeForm::kJudged;
  // kTable: by the next `longest` bits, the code's length << 16 | its
  // symbol. kInOrder: the count of codes of each length from 1 to
  // `longest`, then the symbols by length, then by value.
  std::vector<std::uint32_t> table;

  std::uint32_t read(BitReader& bits) const {
    if (longest == 0) return single;
    if (form == CodeForm::kTable) {
      const std::uint32_t entry = table[bits.peek(longest)];
      bits.skip(entry >> 16);
      return entry & 0xffff;
    }
    // Codes of each length follow those of the length before, doubled, and
    // come first bit first.
    std::uint32_t code = 0, first = 0, at = static_cast<std::uint32_t>(longest);
    for (int length = 1; length <= longest; ++length) {
      code |= bits.read(1);
      const std::uint32_t count = table[static_cast<std::size_t>(length - 1)];
      if (code - first < count) return table[at + code - first];
      at += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return 0;  // not reached: a code is complete
  }
};

// The code of `lengths` (0: a symbol not in the code), or nothing where the
// decoder refuses it: no symbol at all, or lengths that over-fill or leave
// room in the code's tree (but for one symbol, which it reads with no bit).
std::optional<PrefixCode> make_prefix_code(std::span<const std::uint8_t> lengths, CodeForm form) {
  std::array<std::uint32_t, kLongestCode + 1> count{};
  for (const std::uint8_t length : lengths) ++count[length];
  const std::size_t used = lengths.size() - count[0];
  PrefixCode code;
  if (used == 0) return std::nullopt;
  if (used == 1) {
    code.single = static_cast<std::uint32_t>(
        std::find_if(lengths.begin(), lengths.end(), [](auto l) { return l != 0; }) -
        lengths.begin());
    return code;
  }
  // Room left at each depth of the tree: none at the last, never less.
  std::int64_t open = 1;
  for (int length = 1; length <= kLongestCode; ++length) {
    open = 2 * open - count[static_cast<std::size_t>(length)];
    if (open < 0) return std::nullopt;
    if (count[static_cast<std::size_t>(length)] > 0) code.longest = length;
  }
  if (open != 0) return std::nullopt;
  code.form = form;
  if (form == CodeForm::kJudged) return code;
  if (form == CodeForm::kInOrder) {
    code.table.assign(count.begin() + 1, count.begin() + 1 + code.longest);
    code.table.resize(code.table.size() + used);
    std::array<std::size_t, kLongestCode + 1> at{};  // where the symbols of each length go next
    at[1] = static_cast<std::size_t>(code.longest);
    for (std::size_t length = 2; length <= static_cast<std::size_t>(code.longest); ++length)
      at[length] = at[length - 1] + count[length - 1];
    for (std::uint32_t symbol = 0; symbol < lengths.size(); ++symbol)
      if (lengths[symbol] != 0) code.table[at[lengths[symbol]]++] = symbol;
    return code;
  }
  // Codes in order of length, then of symbol, each read first bit first.
  std::array<std::uint32_t, kLongestCode + 2> next{};
  for (int length = 1; length <= kLongestCode; ++length)
    next[static_cast<std::size_t>(length + 1)] =
        (next[static_cast<std::size_t>(length)] + count[static_cast<std::size_t>(length)]) << 1;
  code.table.assign(std::size_t{1} << code.longest, 0);
  for (std::uint32_t symbol = 0; symbol < lengths.size(); ++symbol) {
    const std::uint32_t length = lengths[symbol];
    if (length == 0) continue;
    const std::uint32_t value = next[length]++;
    std::uint32_t reversed = 0;
    for (std::uint32_t i = 0; i < length; ++i) reversed |= (value >> i & 1) << (length - 1 - i);
    for (std::size_t i = reversed; i < code.table.size(); i += std::size_t{1} << length)
      code.table[i] = length << 16 | symbol;
  }
  return code;
}

// Reads a prefix code of `alphabet` symbols: a simple code (one or two
// symbols of up to 8 bits; a symbol past the alphabet is left out), or
// lengths coded with a code of code lengths (16 repeats the last length
// that was not 0, 17 and 18 repeat 0), up to a count of lengths that may
// be given. `lengths` is room for them.
std::optional<PrefixCode> read_prefix_code(BitReader& bits, std::uint32_t alphabet, CodeForm form,
                                           std::vector<std::uint8_t>& lengths) {
  lengths.assign(alphabet, 0);
  if (bits.read(1)) {
    const std::uint32_t symbols = bits.read(1) + 1;
    const std::uint32_t first = bits.read(bits.read(1) == 0 ? 1 : 8);
    if (first < alphabet) lengths[first] = 1;
    if (symbols == 2) {
      const std::uint32_t second = bits.read(8);
      if (second < alphabet) lengths[second] = 1;
    }
  } else {
    constexpr std::array<std::uint8_t, 19> kOrder = {17, 18, 0, 1,  2,  3,  4,  5,  16, 6,
                                                     7,  8,  9, 10, 11, 12, 13, 14, 15};
    std::array<std::uint8_t, 19> length_lengths{};
    const std::uint32_t given = bits.read(4) + 4;
    for (std::uint32_t i = 0; i < given; ++i)
      length_lengths[kOrder[i]] = static_cast<std::uint8_t>(bits.read(3));
    const std::optional<PrefixCode> length_code = make_prefix_code(length_lengths, CodeForm::kTable);
    if (!length_code) return std::nullopt;
    std::uint64_t count = alphabet;
    if (bits.read(1)) {
      count = 2 + bits.read(2 + 2 * static_cast<int>(bits.read(3)));
      if (count > alphabet) return std::nullopt;
    }
    constexpr std::array<int, 3> kRepeatBits = {2, 3, 7};
    constexpr std::array<std::uint32_t, 3> kRepeatFrom = {3, 3, 11};
    std::uint8_t last = 8;
    for (std::uint32_t symbol = 0; symbol < alphabet && count-- > 0 && !bits.past_end();) {
      const std::uint32_t length = length_code->read(bits);
      if (length < 16) {
        lengths[symbol++] = static_cast<std::uint8_t>(length);
        if (length != 0) last = static_cast<std::uint8_t>(length);
        continue;
      }
      const std::uint32_t repeat = bits.read(kRepeatBits[length - 16]) + kRepeatFrom[length - 16];
      if (repeat > alphabet - symbol) return std::nullopt;
      std::fill_n(lengths.begin() + symbol, repeat, length == 16 ? last : 0);
      symbol += repeat;
    }
  }
  if (bits.past_end()) return std::nullopt;
  return make_prefix_code(lengths, form);
}

// The five codes of a group: green, colour cache entries and copy lengths
// in one; red; blue; alpha; copy distances.
using CodeGroup = std::array<PrefixCode, 5>;

// ---------------------------------------------------------------- the fewest bits a pixel

// The extra bits that follow a copy's length or distance symbol, and the
// largest value it gives (`read_copy_value`).
int copy_extra_bits(std::uint32_t symbol) { return symbol < 4 ? 0 : static_cast<int>(symbol - 2) >> 1; }
std::uint64_t longest_copy_value(std::uint32_t symbol) {
  if (symbol < 4) return symbol + 1;
  const int extra = copy_extra_bits(symbol);
  return (std::uint64_t{2 + (symbol & 1)} << extra) + (std::uint64_t{1} << extra);
}

// The bits `code` reads `symbol` with, `lengths` being the code's lengths
// as read (a code of one symbol reads it with none); nothing when the code
// has no such symbol.
std::optional<std::uint32_t> bits_of_symbol(const PrefixCode& code, std::span<const std::uint8_t> lengths,
                                            std::uint32_t symbol) {
  if (code.longest == 0) return symbol == code.single ? std::optional<std::uint32_t>(0) : std::nullopt;
  if (symbol >= lengths.size() || lengths[symbol] == 0) return std::nullopt;
  return lengths[symbol];
}

// The fewest bits a symbol of `code` from `first` up to `last` takes,
// with `extra(symbol)` bits more each; nothing when it has none of them.
template <class Extra>
std::optional<std::uint32_t> fewest_bits(const PrefixCode& code, std::span<const std::uint8_t> lengths,
                                         std::uint32_t first, std::uint32_t last, Extra extra) {
  if (code.longest == 0) {
    if (code.single < first || code.single >= last) return std::nullopt;
    return static_cast<std::uint32_t>(extra(code.single));
  }
  std::optional<std::uint32_t> fewest;
  for (std::uint32_t symbol = first; symbol < last && symbol < lengths.size(); ++symbol)
    if (lengths[symbol] != 0)
      fewest = std::min(fewest.value_or(~0u), lengths[symbol] + static_cast<std::uint32_t>(extra(symbol)));
  return fewest;
}

// Bits read for pixels, a ratio of the two.
struct BitsForPixels {
  std::uint64_t bits = 0;
  std::uint64_t pixels = 1;
  bool is_fewer_than(const BitsForPixels& other) const { return bits * other.pixels < other.bits * pixels; }
};

// What the symbols of a group's codes cost, gathered as each code is read
// (its lengths are gone once the next one is): the fewest bits of a
// literal in each of its four channels, of a colour cache entry, of each
// copy's length symbol, and of a distance with its extra bits.
struct GroupCosts {
  std::array<std::optional<std::uint32_t>, 4> literal;  // green, red, blue, alpha
  std::optional<std::uint32_t> cache_entry;
  std::array<std::optional<std::uint32_t>, kLengthCodes> copy_length;
  std::optional<std::uint32_t> distance;

  void note(std::size_t code_index, const PrefixCode& code, std::span<const std::uint8_t> lengths) {
    const auto none = [](std::uint32_t) { return 0; };
    if (code_index == 4) {
      distance = fewest_bits(code, lengths, 0, kDistanceCodes, copy_extra_bits);
      return;
    }
    literal[code_index] = fewest_bits(code, lengths, 0, kLiterals, none);
    if (code_index != 0) return;
    cache_entry = fewest_bits(code, lengths, kLiterals + kLengthCodes, ~0u, none);
    for (std::uint32_t c = 0; c < kLengthCodes; ++c) copy_length[c] = bits_of_symbol(code, lengths, kLiterals + c);
  }

  // The fewest bits a pixel the group reads: a literal (a symbol in each
  // channel) or a colour cache entry for one pixel, or a copy (its length
  // symbol and extra bits, a distance and its extra bits) for at most as
  // many pixels as its length symbol reaches. Every group reads pixels
  // some way: each of its codes has a symbol.
  BitsForPixels fewest_a_pixel() const {
    std::optional<BitsForPixels> fewest;
    const auto consider = [&](BitsForPixels option) {
      if (!fewest || option.is_fewer_than(*fewest)) fewest = option;
    };
    if (literal[0] && literal[1] && literal[2] && literal[3])
      consider({std::uint64_t{*literal[0]} + *literal[1] + *literal[2] + *literal[3], 1});
    if (cache_entry) consider({*cache_entry, 1});
    for (std::uint32_t c = 0; c < kLengthCodes; ++c)
      if (copy_length[c] && distance)
        consider({std::uint64_t{*copy_length[c]} + static_cast<std::uint64_t>(copy_extra_bits(c)) + *distance,
                  longest_copy_value(c)});
    return fewest.value_or(BitsForPixels{});
  }
};

// Reads a group of codes; the costs of its symbols go into `costs` when
// given.
std::optional<CodeGroup> read_code_group(BitReader& bits, int cache_bits, CodeForm form,
                                         std::vector<std::uint8_t>& lengths, GroupCosts* costs = nullptr) {
  const std::array<std::uint32_t, 5> alphabets = {
      kLiterals + kLengthCodes + (cache_bits > 0 ? 1u << cache_bits : 0u), kLiterals, kLiterals,
      kLiterals, kDistanceCodes};
  CodeGroup group;
  for (std::size_t i = 0; i < group.size(); ++i) {
    std::optional<PrefixCode> code = read_prefix_code(bits, alphabets[i], form, lengths);
    if (!code) return std::nullopt;
    if (costs) costs->note(i, *code, lengths);
    group[i] = std::move(*code);
  }
  return group;
}

// A symbol a group reads with no bit wherever it is used: a pixel (a colour
// of one literal in every channel, or one colour cache entry), or a copy of
// 1 to 4 pixels (no extra bits) from one distance code of 1 to 4 (none
// either). Every symbol of a group without one takes a bit at least.
struct FreeSymbol {
  std::uint64_t copy_length = 0;  // 0: a pixel
  std::uint64_t distance_code = 0;
};

std::optional<FreeSymbol> free_symbol_of(const CodeGroup& group) {
  const auto& [green, red, blue, alpha, distance] = group;
  if (green.longest != 0) return std::nullopt;
  if (green.single >= kLiterals + kLengthCodes) return FreeSymbol{};
  if (green.single < kLiterals) {
    if (red.longest == 0 && blue.longest == 0 && alpha.longest == 0) return FreeSymbol{};
    return std::nullopt;
  }
  if (green.single - kLiterals < 4 && distance.longest == 0 && distance.single < 4)
    return FreeSymbol{green.single - kLiterals + 1, distance.single + 1};
  return std::nullopt;
}

// ---------------------------------------------------------------- the header's images

// A copy's length or distance: a prefix symbol and its extra bits.
std::uint64_t read_copy_value(std::uint32_t symbol, BitReader& bits) {
  if (symbol < 4) return symbol + 1;
  const int extra = static_cast<int>(symbol - 2) >> 1;
  const std::uint64_t offset = std::uint64_t{2 + (symbol & 1)} << extra;
  return offset + bits.read(extra) + 1;
}

// A distance code as pixels back: the first 120 stand for nearby pixels
// (rows up and columns across, by a table), the others for code - 120.
std::uint64_t distance_of(std::uint64_t width, std::uint64_t code) {
  static constexpr std::array<std::uint8_t, 120> kNearby = {
      0x18, 0x07, 0x17, 0x19, 0x28, 0x06, 0x27, 0x29, 0x16, 0x1a, 0x26, 0x2a, 0x38, 0x05, 0x37,
      0x39, 0x15, 0x1b, 0x36, 0x3a, 0x25, 0x2b, 0x48, 0x04, 0x47, 0x49, 0x14, 0x1c, 0x35, 0x3b,
      0x46, 0x4a, 0x24, 0x2c, 0x58, 0x45, 0x4b, 0x34, 0x3c, 0x03, 0x57, 0x59, 0x13, 0x1d, 0x56,
      0x5a, 0x23, 0x2d, 0x44, 0x4c, 0x55, 0x5b, 0x33, 0x3d, 0x68, 0x02, 0x67, 0x69, 0x12, 0x1e,
      0x66, 0x6a, 0x22, 0x2e, 0x54, 0x5c, 0x43, 0x4d, 0x65, 0x6b, 0x32, 0x3e, 0x78, 0x01, 0x77,
      0x79, 0x53, 0x5d, 0x11, 0x1f, 0x64, 0x6c, 0x42, 0x4e, 0x76, 0x7a, 0x21, 0x2f, 0x75, 0x7b,
      0x31, 0x3f, 0x63, 0x6d, 0x52, 0x5e, 0x00, 0x74, 0x7c, 0x41, 0x4f, 0x10, 0x20, 0x62, 0x6e,
      0x30, 0x73, 0x7d, 0x51, 0x5f, 0x40, 0x72, 0x7e, 0x61, 0x6f, 0x50, 0x71, 0x7f, 0x60, 0x70};
  if (code > kNearby.size()) return code - kNearby.size();
  const std::uint32_t nearby = kNearby[code - 1];
  const std::int64_t distance =
      std::int64_t{nearby >> 4} * static_cast<std::int64_t>(width) + 8 - (nearby & 0xf);
  return distance >= 1 ? static_cast<std::uint64_t>(distance) : 1;
}

// Decodes the `width` x `height` pixels of an image of the header, coded
// with `group` and a colour cache of `cache_bits` (0: none); their ARGB
// values go into `pixels` when given (the cache and the copies are then
// followed; without it only the places matter). False where the decoder
// refuses the data: a copy from before the first pixel or past the last,
// or the stream's end.
bool decode_pixels(BitReader& bits, std::uint64_t width, std::uint64_t height,
                   const CodeGroup& group, int cache_bits, std::vector<std::uint32_t>* pixels) {
  const auto& [green, red, blue, alpha, distance_code] = group;
  const std::uint64_t total = width * height;
  std::vector<std::uint32_t> cache(pixels && cache_bits > 0 ? std::size_t{1} << cache_bits : 0, 0);
  std::size_t cached = 0;  // pixels put into the cache so far, in order
  for (std::uint64_t at = 0; at < total && !bits.past_end();) {
    const std::uint32_t symbol = green.read(bits);
    if (symbol < kLiterals) {
      const std::uint32_t r = red.read(bits), b = blue.read(bits), a = alpha.read(bits);
      if (pixels) pixels->push_back(a << 24 | r << 16 | symbol << 8 | b);
      ++at;
    } else if (symbol < kLiterals + kLengthCodes) {
      const std::uint64_t length = read_copy_value(symbol - kLiterals, bits);
      const std::uint64_t back =
          distance_of(width, read_copy_value(distance_code.read(bits), bits));
      if (bits.past_end()) return false;
      if (back > at || length > total - at) return false;
      if (pixels)
        for (std::uint64_t i = 0; i < length; ++i)
          pixels->push_back((*pixels)[pixels->size() - back]);
      at += length;
    } else {
      if (pixels) {
        for (; cached < pixels->size(); ++cached) {
          const std::uint32_t argb = (*pixels)[cached];
          cache[(argb * 0x1e35a7bdu) >> (32 - cache_bits)] = argb;
        }
        pixels->push_back(cache[symbol - kLiterals - kLengthCodes]);
      }
      ++at;
    }
  }
  return !bits.past_end();
}

// An image of the header (a transform's, or that of the groups of codes):
// its colour cache, its one group of codes and its pixels.
bool read_header_image(BitReader& bits, std::uint64_t width, std::uint64_t height,
                       std::vector<std::uint8_t>& lengths, std::vector<std::uint32_t>* pixels) {
  int cache_bits = 0;
  if (bits.read(1)) {
    cache_bits = static_cast<int>(bits.read(4));
    if (cache_bits < 1 || cache_bits > kMostCacheBits) return false;
  }
  const std::optional<CodeGroup> group = read_code_group(bits, cache_bits, CodeForm::kTable, lengths);
  return group && decode_pixels(bits, width, height, *group, cache_bits, pixels);
}

// A side divided into blocks of 2^bits, the last one partly filled.
std::uint64_t blocks(std::uint64_t side, int bits) {
  return (side + (std::uint64_t{1} << bits) - 1) >> bits;
}

// ---------------------------------------------------------------- the picture's pixels

// The groups of codes of a picture, their codes kept, and the tiles each
// is used for.
struct PictureCodes {
  std::vector<CodeGroup> groups;
  std::vector<std::optional<FreeSymbol>> free_symbols;  // of each group
  int tile_bits = 0;                                    // 0: one group for every pixel
  std::uint64_t tiles_across = 0;
  std::vector<std::uint32_t> tiles;  // the image of groups: a tile's group in red and green
};

// Follows the `width` x `height` pixels as libwebp's decoder reads them,
// their places only, and says whether it reads them all: false at a copy
// from before the first pixel or past the last, and at the stream's end.
// A symbol read with no bit is followed at once to the end of the tiles of
// its row that use its group (the same group reads the same symbol there,
// and a copy whose distance is reached once stays so); the others are read
// one by one, each taking a bit at least. The work is in proportion to the
// stream's bits and to the runs of a group in the tiles' rows.
bool reads_every_pixel(BitReader& bits, std::uint64_t width, std::uint64_t height, const PictureCodes& codes) {
  const auto group_of = [&](std::size_t tile) -> std::size_t { return codes.tiles[tile] >> 8 & 0xffff; };
  // For each tile, the first tile across after the run of those of its row
  // that use its group.
  const std::size_t across = static_cast<std::size_t>(codes.tiles_across);
  std::vector<std::uint32_t> run_ends(codes.tiles.size());
  for (std::size_t row = 0; row < run_ends.size(); row += across)
    for (std::size_t i = across; i-- > 0;)
      run_ends[row + i] = i + 1 < across && group_of(row + i + 1) == group_of(row + i)
                              ? run_ends[row + i + 1]
                              : static_cast<std::uint32_t>(i + 1);
  const std::uint64_t total = width * height;
  std::uint64_t x = 0, y = 0;
  for (std::uint64_t at = 0; at < total;) {
    std::size_t group = 0;
    std::uint64_t span = total - at;  // pixels ahead that the same group reads
    if (codes.tile_bits > 0) {
      const auto tile = static_cast<std::size_t>((y >> codes.tile_bits) * across + (x >> codes.tile_bits));
      group = group_of(tile);
      span = std::min(width, std::uint64_t{run_ends[tile]} << codes.tile_bits) - x;
    }
    std::uint64_t advance = 1;
    if (const std::optional<FreeSymbol>& free = codes.free_symbols[group]) {
      advance = span;
      if (free->copy_length > 0) {
        if (distance_of(width, free->distance_code) > at) return false;
        advance = (span + free->copy_length - 1) / free->copy_length * free->copy_length;
        if (advance > total - at) return false;
      }
    } else {
      const auto& [green, red, blue, alpha, distance_code] = codes.groups[group];
      const std::uint32_t symbol = green.read(bits);
      if (symbol < kLiterals) {
        red.read(bits), blue.read(bits), alpha.read(bits);
      } else if (symbol < kLiterals + kLengthCodes) {
        advance = read_copy_value(symbol - kLiterals, bits);
        const std::uint64_t back = distance_of(width, read_copy_value(distance_code.read(bits), bits));
        if (back > at || advance > total - at) return false;
      }
      if (bits.past_end()) return false;
    }
    at += advance;
    x += advance;
    if (x >= width) y += x / width, x %= width;
  }
  return !bits.past_end();
}

// ---------------------------------------------------------------- the header

// What libwebp's decoder holds of a header while the pixels decode: each
// group of codes (its five codes' pointers, flags and a packed table of 64
// entries of 8 bytes) and the tables of its codes, made for every group at
// once at the largest size a group of the colour cache's bits may take
// (entries of 4 bytes), by the cache's bits (0 to 11).
constexpr std::uint64_t kGroupBytes = 568;
constexpr std::array<std::uint64_t, kMostCacheBits + 1> kGroupTableEntries = {
    2954, 2956, 2958, 2962, 2970, 2986, 3018, 3082, 3212, 3468, 3980, 5004};
// A colour map expanded to 256 colours at most, of 4 bytes.
constexpr std::uint64_t kColourMapBytes = 256 * 4;

// The coded part of a stream, after its frame header: its transforms, its
// colour cache, its groups of codes, then its pixels, for a picture of
// `width` x `height`.
std::optional<LosslessHeader> read_coded_header(BitReader& bits, std::uint64_t width, std::uint64_t height) {
  LosslessHeader header;
  // The transforms, each at most once. Colour indexing of up to 16 colours
  // packs 2, 4 or 8 pixels into one, which narrows the picture coded. The
  // images of the predictor and cross-colour transforms are kept, 4 bytes a
  // block, for the whole decode.
  std::vector<std::uint8_t> lengths;
  enum Transform : std::uint32_t {
    kPredictor = 0,
    kCrossColour = 1,
    kSubtractGreen = 2,
    kColourIndexing = 3
  };
  std::uint32_t seen = 0, transforms = 0;
  while (bits.read(1) && !bits.past_end()) {
    const std::uint32_t transform = bits.read(2);
    if (seen & (1u << transform)) return std::nullopt;
    seen |= 1u << transform;
    ++transforms;
    if (transform == kPredictor || transform == kCrossColour) {
      const int block_bits = static_cast<int>(bits.read(3)) + 2;
      const std::uint64_t across = blocks(width, block_bits), down = blocks(height, block_bits);
      if (!read_header_image(bits, across, down, lengths, nullptr)) return std::nullopt;
      header.held_bytes += across * down * 4;
    } else if (transform == kColourIndexing) {
      const std::uint32_t colours = bits.read(8) + 1;
      const int packing = colours > 16 ? 0 : colours > 4 ? 1 : colours > 2 ? 2 : 3;
      width = blocks(width, packing);
      // Read first, it is undone last: every pixel is then an entry of the
      // colour map, widened to as many as an index reaches (the entries
      // past the map transparent black), 16 at most when packed.
      if (transforms == 1 && packing > 0) header.few_colours = true;
      if (!read_header_image(bits, colours, 1, lengths, nullptr)) return std::nullopt;
      header.held_bytes += kColourMapBytes;
    }
  }

  int cache_bits = 0;
  if (bits.read(1)) {
    cache_bits = static_cast<int>(bits.read(4));
    if (cache_bits < 1 || cache_bits > kMostCacheBits) return std::nullopt;
    header.held_bytes += (std::uint64_t{1} << cache_bits) * 4;
  }
  // The groups of codes: one, or as many as the image of groups names (its
  // red and green hold a tile's group), every one read. The decoder makes
  // room for as many groups as the largest named, or, when that passes
  // 1000 or the image's tiles, for those named alone.
  std::uint32_t groups = 1;
  PictureCodes codes;
  if (bits.read(1)) {
    codes.tile_bits = static_cast<int>(bits.read(3)) + 2;
    codes.tiles_across = blocks(width, codes.tile_bits);
    const std::uint64_t tiles = codes.tiles_across * blocks(height, codes.tile_bits);
    if (!read_header_image(bits, codes.tiles_across, blocks(height, codes.tile_bits), lengths, &codes.tiles))
      return std::nullopt;
    std::vector<bool> named(std::size_t{1} << 16, false);
    std::uint64_t distinct = 0;
    for (const std::uint32_t argb : codes.tiles) {
      const std::uint32_t group = argb >> 8 & 0xffff;
      groups = std::max(groups, group + 1);
      if (!named[group]) named[group] = true, ++distinct;
    }
    header.held_bytes += tiles * 4;
    header.groups_made = groups > 1000 || groups > tiles ? distinct : groups;
  }
  const BitReader at_groups = bits;
  bool free_symbol = false;
  bool one_symbol_red_blue_alpha = true;
  std::optional<BitsForPixels> fewest;  // of every group, the fewest bits a pixel
  for (std::uint32_t i = 0; i < groups; ++i) {
    GroupCosts costs;
    const std::optional<CodeGroup> group = read_code_group(bits, cache_bits, CodeForm::kJudged, lengths, &costs);
    if (!group) return std::nullopt;
    free_symbol = free_symbol || free_symbol_of(*group).has_value();
    if (const BitsForPixels f = costs.fewest_a_pixel(); !fewest || f.is_fewer_than(*fewest)) fewest = f;
    const auto& [green, red, blue, alpha, distance] = *group;
    one_symbol_red_blue_alpha = one_symbol_red_blue_alpha && red.longest == 0 && blue.longest == 0 && alpha.longest == 0;
  }
  if (bits.past_end()) return std::nullopt;
  // Bits enough for the pixels, read at the fewest bits a pixel any group
  // reads them with: the decoder reads every pixel (and makes room for the
  // picture, 4 bytes a pixel, before the first), and refuses a stream that
  // ends before the last. Without a symbol read with no bit, every symbol
  // takes a bit at least and covers 4096 pixels at most.
  const std::uint64_t pixel_count = width * height;
  if (!free_symbol) {
    if (bits.bits_left() * fewest->pixels < pixel_count * fewest->bits) return std::nullopt;
  } else if (constexpr std::uint64_t kLongestCopy = 4096;
             bits.bits_left() < (pixel_count + kLongestCopy - 1) / kLongestCopy) {
    // Where a group reads a symbol with no bit, a stream of fewer bits than
    // a 4096th of its pixels may still be whole (a picture of one colour
    // takes none at all), but it is as likely to be refused by the decoder
    // at its first pixels, before any row is written: a group whose every
    // symbol is a copy read with no bit copies the first pixel from before
    // it. Its pixels are then followed as the decoder reads them, its
    // groups read again with their codes kept.
    BitReader pixels = at_groups;
    codes.groups.reserve(groups);
    codes.free_symbols.reserve(groups);
    for (std::uint32_t i = 0; i < groups; ++i) {
      std::optional<CodeGroup> group = read_code_group(pixels, cache_bits, CodeForm::kInOrder, lengths);
      if (!group) return std::nullopt;
      codes.free_symbols.push_back(free_symbol_of(*group));
      codes.groups.push_back(std::move(*group));
    }
    if (!reads_every_pixel(pixels, width, height, codes)) return std::nullopt;
  }
  header.coded_width = width;
  const std::uint64_t table_entries = kGroupTableEntries[static_cast<std::size_t>(cache_bits)];
  header.held_bytes += header.groups_made * (kGroupBytes + table_entries * 4);
  header.indices_alone = transforms == 1 && (seen & (1u << kColourIndexing)) && cache_bits == 0 &&
                         one_symbol_red_blue_alpha;
  return header;
}

}  // namespace

std::optional<LosslessHeader> read_lossless_webp_header(std::span<const std::uint8_t> stream) {
  // The signature byte, the width and height less one (14 bits each), the
  // alpha hint and a version of 0.
  constexpr std::size_t kFrameHeader = 5;
  if (stream.size() < kFrameHeader) return std::nullopt;
  BitReader bits(stream);
  if (bits.read(8) != 0x2f) return std::nullopt;
  const std::uint64_t width = bits.read(14) + 1;
  const std::uint64_t height = bits.read(14) + 1;
  (void)bits.read(1);
  if (bits.read(3) != 0) return std::nullopt;
  return read_coded_header(bits, width, height);
}

std::optional<LosslessHeader> read_lossless_alpha_header(std::span<const std::uint8_t> stream, std::uint32_t width,
                                                         std::uint32_t height) {
  BitReader bits(stream);
  return read_coded_header(bits, width, height);
}

bool has_lossless_webp_data_for_its_picture(std::span<const std::uint8_t> stream) {
  return read_lossless_webp_header(stream).has_value();
}

}  // namespace duviraza::image
