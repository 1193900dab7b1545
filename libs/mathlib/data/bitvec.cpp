#include "mathlib/data/bitvec.hpp"

#include <cstdio>
#include <cstdlib>

namespace mathlib::data {
namespace {

[[noreturn]] void fail_index() {
  std::fputs("Index out of bounds\n", stderr);
  std::abort();
}

}  // namespace

BitVec::BitVec(std::size_t bit_len) : words_((bit_len + 31) / 32), bit_len_(bit_len) { fill(true); }

bool BitVec::get(std::size_t index) const {
  if (index >= bit_len_) fail_index();
  return (words_[index / 32] >> (index % 32)) & 1u;
}

void BitVec::set(std::size_t index) {
  if (index >= bit_len_) fail_index();
  words_[index / 32] |= 1u << (index % 32);
}

void BitVec::fill(bool value) {
  if (bit_len_ == 0) return;
  for (std::uint32_t& w : words_) w = value ? ~0u : 0u;
  // Bits past the end stay 0 so that whole-word scans never see phantom flags.
  std::size_t tail = bit_len_ % 32;
  if (value && tail != 0) words_.back() &= (1u << tail) - 1u;
}

}  // namespace mathlib::data
