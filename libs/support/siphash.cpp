/*
 * Computes SipHash as a stream: bytes gather in a pending word, each full 8-byte word is mixed
 * into four state words, and finishing mixes in the rest. The message may be split over calls
 * anywhere without changing the hash, because pending bytes carry over.
 */
#include "support/siphash.hpp"

#include <bit>

namespace support {
namespace {

inline void sip_round(std::uint64_t* v) {
  v[0] += v[1];
  v[1] = std::rotl(v[1], 13);
  v[1] ^= v[0];
  v[0] = std::rotl(v[0], 32);
  v[2] += v[3];
  v[3] = std::rotl(v[3], 16);
  v[3] ^= v[2];
  v[0] += v[3];
  v[3] = std::rotl(v[3], 21);
  v[3] ^= v[0];
  v[2] += v[1];
  v[1] = std::rotl(v[1], 17);
  v[1] ^= v[2];
  v[2] = std::rotl(v[2], 32);
}

}  // namespace

template <int C, int D>
SipHasher<C, D>::SipHasher(std::uint64_t k0, std::uint64_t k1)
    : v_{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
         k1 ^ 0x7465646279746573ULL} {}

template <int C, int D>
void SipHasher<C, D>::compress(std::uint64_t m) {
  v_[3] ^= m;
  for (int i = 0; i < C; ++i) sip_round(v_);
  v_[0] ^= m;
}

template <int C, int D>
void SipHasher<C, D>::write(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  // Bytes complete the pending word first; whole words then go in at once
  // (the welding maps hash a key of several words per vertex).
  for (; i < bytes.size() && ntail_ != 0; ++i) {
    // Byte n of the pending word lands at bit 8 x n: with two bytes pending, the next shifts by
    // 16.
    tail_ |= std::uint64_t{bytes[i]} << (8 * ntail_);
    if (++ntail_ == 8) {
      compress(tail_);
      tail_ = 0;
      ntail_ = 0;
    }
  }
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t m = 0;
    for (int b = 0; b < 8; ++b) m |= std::uint64_t{bytes[i + b]} << (8 * b);
    compress(m);
  }
  for (; i < bytes.size(); ++i) tail_ |= std::uint64_t{bytes[i]} << (8 * ntail_++);
  length_ += bytes.size();
}

template <int C, int D>
void SipHasher<C, D>::write_u64(std::uint64_t v) {
  // With nothing pending the value is itself the next word; the length is added here because this
  // path bypasses write.
  if (ntail_ == 0) {
    compress(v);
    length_ += 8;
    return;
  }
  std::uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  write(b);
}

template <int C, int D>
std::uint64_t SipHasher<C, D>::finish() const {
  // Works on a copy, so that more can be written afterwards.
  std::uint64_t v[4] = {v_[0], v_[1], v_[2], v_[3]};
  // The top byte takes the length modulo 256; at most seven bytes are pending, so tail_ never
  // reaches it.
  const std::uint64_t b = (length_ & 0xff) << 56 | tail_;
  v[3] ^= b;
  for (int i = 0; i < C; ++i) sip_round(v);
  v[0] ^= b;
  v[2] ^= 0xff;
  for (int i = 0; i < D; ++i) sip_round(v);
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}

template class SipHasher<1, 3>;
template class SipHasher<2, 4>;

std::uint64_t hash_str_id(std::string_view text) {
  SipHasher13 h;
  h.write(text);
  h.write_u8(0xff);
  return h.finish();
}

}  // namespace support
