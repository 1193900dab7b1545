#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A fixed-length set of flags packed into 32-bit words (per-tile dirty flags).
// Plain value; one thread at a time.
namespace mathlib::data {

class BitVec {
 public:
  /// An empty set of length 0.
  BitVec() = default;

  /// `bit_len` flags, all set: a new dirty set marks everything dirty. A
  /// length whose words cannot be allocated throws `std::bad_alloc` (or
  /// `std::length_error`), like any container.
  explicit BitVec(std::size_t bit_len);

  /// Copies; a moved-from set is empty (length 0).
  BitVec(const BitVec&) = default;
  BitVec& operator=(const BitVec&) = default;
  BitVec(BitVec&& other) noexcept;
  BitVec& operator=(BitVec&& other) noexcept;

  /// The flag at `index`. An index at or beyond `bit_len()` is a caller
  /// error: the program stops with "Index out of bounds".
  bool get(std::size_t index) const;

  /// Sets the flag at `index` to 1; same bounds rule as `get`.
  void set(std::size_t index);

  /// Sets every flag to `value`; bits past `bit_len()` stay 0.
  void fill(bool value);

  std::size_t bit_len() const { return bit_len_; }
  /// The number of flags set to 1.
  std::size_t count_ones() const;
  /// The packed words: bit i is bit i % 32 of word i / 32; there are
  /// ceil(bit_len / 32) words.
  std::span<const std::uint32_t> words() const { return words_; }

  friend bool operator==(const BitVec&, const BitVec&) = default;

 private:
  std::vector<std::uint32_t> words_;
  std::size_t bit_len_ = 0;
};

}  // namespace mathlib::data
