#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The first directory of a TIFF, read here for the few tags the reader must
// know that the codec library does not report, or reports only after it has
// read the file in a way the tag changes (CIE L*a*b*, its white point, the
// kind of a CMYK picture's extra sample). Classic TIFF (entries of 12 bytes
// after a count of 16 bits, offsets of 32) and BigTIFF (entries of 20 bytes
// after a count of 64 bits, offsets of 64), in either byte order, as libtiff
// reads them. No length, count or offset read from the file is trusted:
// every value is read only where it lies in the bytes.
namespace duviraza::image {

/// The first directory of a TIFF, whose entries all lie in its bytes. Views
/// the bytes it was read from, which must outlive it. Immutable; any thread.
class TiffDirectory {
 public:
  /// The first directory of the TIFF in `bytes`; nothing when they do not
  /// start with a TIFF or BigTIFF header, or the directory's entries do not
  /// all lie in them.
  static std::optional<TiffDirectory> read_first(std::span<const std::uint8_t> bytes);

  /// Whether the directory has an entry of `tag`.
  bool has(std::uint16_t tag) const { return find(tag).has_value(); }

  /// The count of values the entry of `tag` names, whatever their type and
  /// wherever they lie; nothing for a missing entry.
  std::optional<std::uint64_t> count(std::uint16_t tag) const;

  /// The values of the entry of `tag`, of an integer type (signed or not,
  /// of 8, 16, 32 or 64 bits: libtiff reads a field of any of them, where
  /// the value fits), as they are stored (a signed value as its bits);
  /// nothing for a missing entry, one of another type, of more than `most`
  /// values, or whose values do not lie in the file.
  std::optional<std::vector<std::uint64_t>> integers(std::uint16_t tag, std::uint64_t most) const;

  /// The `count` values of the entry of `tag`, of the RATIONAL type;
  /// nothing for a missing entry, one of another type or count, whose values
  /// do not lie in the file or one of whose denominators is 0.
  std::optional<std::vector<double>> rationals(std::uint16_t tag, std::uint64_t count) const;

 private:
  struct Entry {
    std::uint64_t type = 0;
    std::uint64_t count = 0;
    std::uint64_t field_at = 0;  // the entry's value field: its values, or where they lie
  };
  std::optional<Entry> find(std::uint16_t tag) const;
  // Where the `bytes` of an entry's values lie: in its field where they fit,
  // else where the field points; nothing when they do not lie in the file.
  std::optional<std::uint64_t> values_at(const Entry& e, std::uint64_t bytes) const;
  std::uint64_t u16(std::uint64_t at) const;
  std::uint64_t u32(std::uint64_t at) const;
  std::uint64_t u64(std::uint64_t at) const;
  bool holds(std::uint64_t at, std::uint64_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }

  std::span<const std::uint8_t> bytes_;
  bool big_endian_ = false;
  bool big_tiff_ = false;
  std::uint64_t first_entry_ = 0;
  std::uint64_t entries_ = 0;
};

}  // namespace duviraza::image
