#include "duviraza/image/formats/openexr/exr_huffman.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "duviraza/image/byte_order.hpp"

namespace duviraza::image {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Symbols are 16-bit values and one more, the greatest of a table standing
// for a run of the value before it; codes are of 58 bits at most.
constexpr std::uint32_t kSymbols = (1u << 16) + 1;
constexpr int kLongestCode = 58;
// In a table, a length of 59 to 62 stands for 2 to 5 symbols without a
// code, 63 for 6 to 261 (the next byte, plus 6).
constexpr std::uint32_t kShortZeroRun = 59, kLongZeroRun = 63, kShortestLongRun = 6;
// Codes up to this long are looked up at once (a table of as many entries
// as that many bits count, set up for each decode: fewer for a decode of
// few values).
constexpr int kMostLookupBits = 12;
static_assert(kMostLookupBits < 16, "the decode takes a code of the table for 16 bits of the data at most");

// Bits read from the highest of each byte on, from bit `pos`: 64 of them,
// zeros past the end.
std::uint64_t bits_at(Bytes b, std::uint64_t pos) {
  const auto byte = static_cast<std::size_t>(pos >> 3);
  const unsigned shift = static_cast<unsigned>(pos & 7);
  if (byte + 9 <= b.size()) {
    std::uint64_t w = 0;
    std::memcpy(&w, b.data() + byte, 8);
    if constexpr (std::endian::native == std::endian::little) w = std::byteswap(w);
    return shift ? (w << shift) | (b[byte + 8] >> (8 - shift)) : w;
  }
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < 9; ++i) {
    const std::uint64_t v = byte + i < b.size() ? b[byte + i] : 0;
    const int at = 56 - static_cast<int>(i) * 8 + static_cast<int>(shift);
    w |= at >= 0 ? v << at : v >> -at;
  }
  return w;
}

// Bits read from the highest of each byte on: `refill` puts 57 or more at
// hand (zeros past the end of the bytes), highest first in `bits`.
struct BitReader {
  explicit BitReader(Bytes b) : at(b.data()), end(b.data() + b.size()) { refill(); }
  void refill() {
    if (end - at >= 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, at, 8);
      if constexpr (std::endian::native == std::endian::little) w = std::byteswap(w);
      bits |= w >> have;
      at += (63 - have) >> 3;
      have |= 56;
      return;
    }
    while (have <= 56) {
      const std::uint64_t v = at < end ? *at++ : 0;
      bits |= v << (56 - have);
      have += 8;
    }
  }
  void skip(int n) {
    bits <<= n;
    have -= n;
  }
  const std::uint8_t* at;
  const std::uint8_t* end;
  std::uint64_t bits = 0;
  int have = 0;
};

}  // namespace

// The packed code lengths of symbols `least` to `greatest`, 6 bits each
// from the highest bits of each byte on, runs of symbols without a code
// packed as above; then the codes: of each length, in the order of the
// symbols, counting up from the lowest code of that length, the lowest
// codes given to the longest. `used` is the bytes the table takes.
bool ExrHuffmanDecoder::read_table(Bytes table, std::uint32_t least, std::uint32_t greatest, std::size_t& used,
                                   int lookup_bits) {
  const std::uint32_t span = greatest >= least ? greatest - least + 1 : 0;
  lengths_.assign(span, 0);
  std::uint64_t pos = 0;
  const std::uint64_t bits = std::uint64_t{table.size()} * 8;
  const auto get = [&](int n) {
    const std::uint64_t v = bits_at(table, pos) >> (64 - n);
    pos += static_cast<std::uint64_t>(n);
    return static_cast<std::uint32_t>(v);
  };
  for (std::uint32_t i = 0; i < span;) {
    if (pos + 6 > bits) return false;
    const std::uint32_t length = get(6);
    if (length < kShortZeroRun) {
      lengths_[i++] = static_cast<std::uint8_t>(length);
      continue;
    }
    std::uint32_t run = length - kShortZeroRun + 2;
    if (length == kLongZeroRun) {
      if (pos + 8 > bits) return false;
      run = get(8) + kShortestLongRun;
    }
    if (run > span - i) return false;
    i += run;  // already no code
  }
  used = static_cast<std::size_t>((pos + 7) / 8);

  std::fill(std::begin(count_of_), std::end(count_of_), 0u);
  for (const std::uint8_t l : lengths_)
    if (l > 0) ++count_of_[l];
  // The lowest code of each length, from the longest: the codes of a
  // length fill from there, and the next shorter length starts at half the
  // first code past them. A code past its length's bits is no code; where
  // that first code past them is odd, the next shorter code holds a longer
  // one (its prefix): no prefix code.
  int shortest = kLongestCode + 1;
  for (int l = kLongestCode; l > 0; --l)
    if (count_of_[l] > 0) shortest = l;
  std::uint64_t c = 0;
  longest_ = 0;
  for (int l = kLongestCode; l > 0; --l) {
    first_code_[l] = c;
    const std::uint64_t end = c + count_of_[l];
    if (count_of_[l] > 0 && longest_ == 0) longest_ = l;
    if (end > (std::uint64_t{1} << l) || ((end & 1) != 0 && l > shortest)) return false;
    c = end >> 1;
  }
  std::uint32_t index = 0;
  for (int l = 1; l <= kLongestCode; ++l) {
    first_index_[l] = index;
    index += count_of_[l];
  }
  by_code_.resize(index);
  std::uint32_t next[kLongestCode + 1];
  std::copy(std::begin(first_index_), std::end(first_index_), std::begin(next));
  for (std::uint32_t i = 0; i < span; ++i)
    if (lengths_[i] > 0) by_code_[next[lengths_[i]]++] = least + i;

  lookup_bits_ = std::min(longest_, lookup_bits);
  lookup_.assign(std::size_t{1} << lookup_bits_, 0);
  for (int l = 1; l <= lookup_bits_; ++l)
    for (std::uint32_t k = 0; k < count_of_[l]; ++k) {
      const std::uint64_t code = first_code_[l] + k;
      const int spare = lookup_bits_ - l;
      const std::uint32_t entry = by_code_[first_index_[l] + k] << 6 | static_cast<std::uint32_t>(l);
      std::fill_n(lookup_.begin() + static_cast<std::ptrdiff_t>(code << spare), std::size_t{1} << spare, entry);
    }
  return true;
}

bool ExrHuffmanDecoder::decode(Bytes data, std::uint64_t count, ExrHuffmanSink& sink) {
  if (data.size() < 20) return count == 0;
  const std::uint32_t least = le32(data, 0), greatest = le32(data, 4), bits = le32(data, 12);
  if (least >= kSymbols || greatest >= kSymbols || bits > INT32_MAX) return false;
  const std::uint64_t code_bytes = (std::uint64_t{bits} + 7) / 8;
  if (code_bytes > data.size() - 20) return false;
  std::size_t table_bytes = 0;
  if (!read_table(data.subspan(20), least, greatest, table_bytes,
                  std::clamp(static_cast<int>(std::bit_width(count)), 6, kMostLookupBits)))
    return false;
  if (std::uint64_t{bits} > (data.size() - 20 - table_bytes) * std::uint64_t{8}) return false;
  const Bytes codes = data.subspan(20 + table_bytes, static_cast<std::size_t>(code_bytes));
  std::uint16_t last = 0;  // the value before a piece handed on

  // Values go to the sink a piece at a time.
  std::array<std::uint16_t, 4096> piece;
  std::size_t used = 0;
  std::uint64_t produced = 0;
  const auto flush = [&] {
    const bool ok = used == 0 || sink.take(std::span(piece).first(used));
    used = 0;
    return ok;
  };
  BitReader in(codes);
  std::uint64_t left = bits;
  const int shift = 64 - lookup_bits_;
  const std::uint32_t* lookup = lookup_.data();
  while (left > 0) {
    // Codes the table looks up, as many as surely fit the bits left and
    // the piece and count, without a check each.
    if (lookup_bits_ > 0) {
      // (Codes of the table are of 12 bits at most.)
      std::uint64_t sure = std::min<std::uint64_t>({left >> 4, piece.size() - used, count - produced});
      const std::size_t before = used;
      while (sure > 0) {
        if (in.have < 32) in.refill();
        const std::uint32_t e = lookup[in.bits >> shift];
        const auto symbol = e >> 6;
        const int length = static_cast<int>(e & 63);
        if (length == 0 || symbol == greatest) break;
        in.skip(length);
        left -= static_cast<std::uint64_t>(length);
        piece[used++] = static_cast<std::uint16_t>(symbol);
        --sure;
      }
      produced += used - before;
      if (used == piece.size()) {
        last = piece[used - 1];
        if (!flush()) return false;
      }
    }
    if (left == 0) break;
    // Enough at hand for a code of the table and a run's byte.
    if (in.have < 32) in.refill();
    std::uint32_t symbol = 0;
    int length = 0;
    if (lookup_bits_ > 0) {
      const std::uint32_t e = lookup[in.bits >> shift];
      symbol = e >> 6;
      length = static_cast<int>(e & 63);
    }
    if (length == 0) {
      // A code past the table: of up to 57 bits at hand, a 58th apart.
      in.refill();
      for (int l = lookup_bits_ + 1;; ++l) {
        if (l > longest_ || l > kLongestCode) return false;
        const std::uint64_t v =
            l <= 57 ? in.bits >> (64 - l) : (in.bits >> 7) << 1 | (in.at < in.end ? *in.at >> 7 : 0);
        if (v >= first_code_[l] && v - first_code_[l] < count_of_[l]) {
          symbol = by_code_[first_index_[l] + static_cast<std::uint32_t>(v - first_code_[l])];
          length = l;
          break;
        }
        if (v >= first_code_[l]) return false;
      }
      if (static_cast<std::uint64_t>(length) > left) return false;
      if (length == 58) {
        in.skip(57);
        in.refill();
        in.skip(1);
      } else {
        in.skip(length);
      }
    } else {
      if (static_cast<std::uint64_t>(length) > left) return false;
      in.skip(length);
    }
    left -= static_cast<std::uint64_t>(length);
    if (symbol != greatest) {
      if (produced == count) return false;
      ++produced;
      piece[used++] = static_cast<std::uint16_t>(symbol);
      if (used == piece.size()) {
        last = piece[used - 1];
        if (!flush()) return false;
      }
      continue;
    }
    // A run of the value before, as many times again as the next byte.
    if (in.have < 8) in.refill();
    if (left < 8 || produced == 0) return false;
    const auto times = static_cast<std::uint32_t>(in.bits >> 56);
    in.skip(8);
    left -= 8;
    if (times == 0 || times > count - produced) return false;
    const std::uint16_t value = used > 0 ? piece[used - 1] : last;
    produced += times;
    for (std::uint32_t t = 0; t < times; ++t) {
      piece[used++] = value;
      if (used == piece.size()) {
        last = piece[used - 1];
        if (!flush()) return false;
      }
    }
  }
  return flush() && produced == count;
}

}  // namespace duviraza::image
