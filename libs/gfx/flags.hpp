#pragma once

#include <cstdint>
#include <type_traits>

namespace gfx {

/// A set of bits of the enumeration `E` (whose enumerators are single bits).
/// Plain value; any thread.
template <class E>
class Flags {
 public:
  using Bits = std::underlying_type_t<E>;

  constexpr Flags() = default;
  constexpr Flags(E bit) : bits_(static_cast<Bits>(bit)) {}  // NOLINT: implicit by design
  constexpr static Flags from_bits(Bits bits) {
    Flags f;
    f.bits_ = bits;
    return f;
  }

  constexpr Bits bits() const { return bits_; }
  constexpr bool is_empty() const { return bits_ == 0; }
  /// True when every bit of `other` is set here.
  constexpr bool contains(Flags other) const { return (bits_ & other.bits_) == other.bits_; }
  constexpr bool intersects(Flags other) const { return (bits_ & other.bits_) != 0; }

  constexpr Flags operator|(Flags o) const { return from_bits(bits_ | o.bits_); }
  constexpr Flags operator&(Flags o) const { return from_bits(bits_ & o.bits_); }
  /// The bits set here and not in `o`.
  constexpr Flags operator-(Flags o) const { return from_bits(bits_ & ~o.bits_); }
  constexpr Flags& operator|=(Flags o) {
    bits_ |= o.bits_;
    return *this;
  }
  constexpr bool operator==(const Flags&) const = default;

 private:
  Bits bits_ = 0;
};

/// Set to true for each enumeration of single bits, which gives it `a | b`.
template <class E>
inline constexpr bool kIsFlagBits = false;

template <class E>
  requires kIsFlagBits<E>
constexpr Flags<E> operator|(E a, E b) {
  return Flags<E>(a) | Flags<E>(b);
}

}  // namespace gfx
