#include "mathlib/data/bitvec.hpp"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace mathlib::data {
namespace {

[[noreturn]] void fail_index() {
  std::fputs("Index out of bounds\n", stderr);
  std::abort();
}

}  // namespace

// ceil(bit_len / 32) without the overflow of (bit_len + 31) / 32, which
// would give a huge length no words at all.
BitVec::BitVec(std::size_t bit_len) : words_(bit_len / 32 + (bit_len % 32 != 0)), bit_len_(bit_len) { fill(true); }

// The length travels with the words: a moved-from set that kept its length
// over no words would index past them.
BitVec::BitVec(BitVec&& other) noexcept
    : words_(std::move(other.words_)), bit_len_(std::exchange(other.bit_len_, 0)) {
  other.words_.clear();
}

BitVec& BitVec::operator=(BitVec&& other) noexcept {
  if (this != &other) {
    words_ = std::move(other.words_);
    bit_len_ = std::exchange(other.bit_len_, 0);
    other.words_.clear();
  }
  return *this;
}

bool BitVec::get(std::size_t index) const {
  if (index >= bit_len_) fail_index();
  return (words_[index / 32] >> (index % 32)) & 1u;
}

void BitVec::set(std::size_t index) {
  if (index >= bit_len_) fail_index();
  words_[index / 32] |= 1u << (index % 32);
}

std::size_t BitVec::count_ones() const {
  std::size_t n = 0;
  for (std::uint32_t w : words_) n += static_cast<std::size_t>(std::popcount(w));
  return n;
}

void BitVec::fill(bool value) {
  if (bit_len_ == 0 || words_.empty()) return;
  for (std::uint32_t& w : words_) w = value ? ~0u : 0u;
  // Bits past the end stay 0 so that whole-word scans never see phantom flags.
  std::size_t tail = bit_len_ % 32;
  if (value && tail != 0) words_.back() &= (1u << tail) - 1u;
}

}  // namespace mathlib::data
