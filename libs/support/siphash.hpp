#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace support {

/// Streaming SipHash with C compression and D finalisation rounds over a
/// 128-bit key. `SipHasher13` (zero key) is the hash the program uses for node
/// identities and notification keys. Plain value; not shared between threads.
template <int C, int D>
class SipHasher {
 public:
  explicit SipHasher(std::uint64_t k0 = 0, std::uint64_t k1 = 0);

  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view text) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  void write_u8(std::uint8_t v) { write(std::span(&v, 1)); }
  /// Writes the value as 8 little-endian bytes.
  void write_u64(std::uint64_t v);
  /// The hash of everything written so far; the hasher stays usable.
  std::uint64_t finish() const;

 private:
  // Takes in one 8-byte block of the message.
  void compress(std::uint64_t m);

  std::uint64_t v_[4];
  std::uint64_t tail_ = 0;  // pending bytes, little-endian
  std::uint32_t ntail_ = 0;
  std::uint64_t length_ = 0;
};

using SipHasher13 = SipHasher<1, 3>;
using SipHasher24 = SipHasher<2, 4>;

extern template class SipHasher<1, 3>;
extern template class SipHasher<2, 4>;

/// SipHash-1-3 with a zero key over the text's bytes followed by the byte
/// 0xFF: the identity hash of a string id.
std::uint64_t hash_str_id(std::string_view text);

}  // namespace support
