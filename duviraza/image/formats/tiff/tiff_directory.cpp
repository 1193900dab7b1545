/*
 * Parses the header and first directory of a TIFF held in memory and hands out the values of
 * single tags. read_first settles the byte order and the classic or BigTIFF layout, and accepts
 * only an entry table that lies wholly in the bytes; find then walks that table with no further
 * checks. integers and rationals go from find to values_at, which checks the range of the values
 * before they are read. The u16, u32 and u64 readers check nothing themselves, so their callers
 * must have settled the range first.
 */
#include "duviraza/image/formats/tiff/tiff_directory.hpp"

namespace duviraza::image {
namespace {

constexpr std::uint64_t kByte = 1, kShort = 3, kLong = 4, kRational = 5, kSignedByte = 6, kSignedShort = 8,
                        kSignedLong = 9, kLong8 = 16, kSignedLong8 = 17;
constexpr std::uint32_t kClassic = 42, kBig = 43;

// The bytes of a value of an integer type; 0 for other types.
std::uint64_t integer_bytes(std::uint64_t type) {
  if (type == kByte || type == kSignedByte) return 1;
  if (type == kShort || type == kSignedShort) return 2;
  if (type == kLong || type == kSignedLong) return 4;
  if (type == kLong8 || type == kSignedLong8) return 8;
  return 0;
}

}  // namespace

std::optional<TiffDirectory> TiffDirectory::read_first(std::span<const std::uint8_t> bytes) {
  // Eight bytes are a whole classic header, which covers the reads at 2 and 4 below; a BigTIFF
  // header needs 16 and is checked again once the version is known.
  if (bytes.size() < 8 || !((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M')))
    return std::nullopt;
  TiffDirectory d;
  d.bytes_ = bytes;
  // Set before the first u16, which takes its byte order from here.
  d.big_endian_ = bytes[0] == 'M';
  const std::uint64_t version = d.u16(2);
  if (version != kClassic && version != kBig) return std::nullopt;
  d.big_tiff_ = version == kBig;
  // A BigTIFF's header names the size of its offsets (8) and a reserved 0
  // before the first directory's offset.
  if (d.big_tiff_ && (!d.holds(0, 16) || d.u16(4) != 8 || d.u16(6) != 0)) return std::nullopt;
  const std::uint64_t at = d.big_tiff_ ? d.u64(8) : d.u32(4);
  const std::uint64_t count_bytes = d.big_tiff_ ? 8 : 2;
  if (!d.holds(at, count_bytes)) return std::nullopt;
  d.entries_ = d.big_tiff_ ? d.u64(at) : d.u16(at);
  d.first_entry_ = at + count_bytes;
  // The room left is divided, not the count multiplied, as a 64-bit count times 20 could wrap
  // round. With 100 bytes after the count, a classic directory may have 8 entries at most (100 /
  // 12).
  if (d.entries_ > (bytes.size() - d.first_entry_) / (d.big_tiff_ ? 20 : 12)) return std::nullopt;
  return d;
}

std::optional<TiffDirectory::Entry> TiffDirectory::find(std::uint16_t tag) const {
  const std::uint64_t entry_bytes = big_tiff_ ? 20 : 12;
  for (std::uint64_t i = 0; i < entries_; ++i) {
    const std::uint64_t at = first_entry_ + i * entry_bytes;
    if (u16(at) != tag) continue;
    // An entry is a tag and a type of 2 bytes each, then a count of 4 bytes (8 in BigTIFF), so its
    // field starts at byte 8 or 12. Of entries with the same tag the first is taken.
    return Entry{u16(at + 2), big_tiff_ ? u64(at + 4) : u32(at + 4), at + (big_tiff_ ? 12 : 8)};
  }
  return std::nullopt;
}

std::optional<std::uint64_t> TiffDirectory::count(std::uint16_t tag) const {
  const std::optional<Entry> e = find(tag);
  if (!e) return std::nullopt;
  return e->count;
}

std::optional<std::uint64_t> TiffDirectory::values_at(const Entry& e, std::uint64_t bytes) const {
  const std::uint64_t field = big_tiff_ ? 8 : 4;
  // Three 16-bit values (6 bytes) pass the 4-byte field of a classic entry, which then holds their
  // offset, but lie in the 8-byte field of a BigTIFF one.
  const std::uint64_t at = bytes <= field ? e.field_at : big_tiff_ ? u64(e.field_at) : u32(e.field_at);
  if (!holds(at, bytes)) return std::nullopt;
  return at;
}

std::optional<std::vector<std::uint64_t>> TiffDirectory::integers(std::uint16_t tag, std::uint64_t most) const {
  const std::optional<Entry> e = find(tag);
  if (!e) return std::nullopt;
  const std::uint64_t size = integer_bytes(e->type);
  if (size == 0 || e->count > most) return std::nullopt;
  // `count` is at most `most`, a small number of the caller's: no product
  // of it wraps round.
  const std::optional<std::uint64_t> at = values_at(*e, size * e->count);
  if (!at) return std::nullopt;
  std::vector<std::uint64_t> values;
  values.reserve(e->count);
  for (std::uint64_t i = 0, p = *at; i < e->count; ++i, p += size)
    values.push_back(size == 1 ? bytes_[p] : size == 2 ? u16(p) : size == 4 ? u32(p) : u64(p));
  return values;
}

std::optional<std::vector<double>> TiffDirectory::rationals(std::uint16_t tag, std::uint64_t count) const {
  const std::optional<Entry> e = find(tag);
  if (!e || e->type != kRational || e->count != count) return std::nullopt;
  const std::optional<std::uint64_t> at = values_at(*e, 8 * count);
  if (!at) return std::nullopt;
  std::vector<double> values;
  values.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t numerator = u32(*at + 8 * i), denominator = u32(*at + 8 * i + 4);
    if (denominator == 0) return std::nullopt;
    values.push_back(static_cast<double>(numerator) / static_cast<double>(denominator));
  }
  return values;
}

std::uint64_t TiffDirectory::u16(std::uint64_t at) const {
  const std::uint64_t a = bytes_[at], b = bytes_[at + 1];
  return big_endian_ ? (a << 8 | b) : (b << 8 | a);
}
std::uint64_t TiffDirectory::u32(std::uint64_t at) const {
  // The half that comes first is the high one in big-endian files: the bytes 00 01 00 02 give 1 <<
  // 16 | 2 = 65538, but 0x02000100 in a little-endian file.
  return big_endian_ ? (u16(at) << 16 | u16(at + 2)) : (u16(at) | u16(at + 2) << 16);
}
std::uint64_t TiffDirectory::u64(std::uint64_t at) const {
  return big_endian_ ? (u32(at) << 32 | u32(at + 4)) : (u32(at) | u32(at + 4) << 32);
}

}  // namespace duviraza::image
