#pragma once

#include <cstdint>
#include <span>
#include <vector>

// OpenEXR's Huffman coding of 16-bit values (PIZ data, DWA's AC
// coefficients), decoded strictly: every bit of the data a whole code, as
// many values as the data says, or nothing. OpenEXR's own fast decoder pads
// data that runs short with zero bits and decodes values from them, so a
// count that asks more than the data holds decodes all the same.
namespace duviraza::image {

/// Takes the values a decode gives, a piece at a time.
class ExrHuffmanSink {
 public:
  virtual ~ExrHuffmanSink() = default;
  /// False stops the decode, which then fails.
  virtual bool take(std::span<const std::uint16_t> values) = 0;
};

/// A decoder of OpenEXR's Huffman data whose tables are kept from one
/// decode to the next (a file's chunks each carry their code). One thread.
class ExrHuffmanDecoder {
 public:
  /// Decodes `data` (a header of five 32-bit words: the least and greatest
  /// symbol, the table's length, the data's bits and one unused; the code
  /// lengths packed; the data) into `count` values handed to `sink`: true
  /// when the data's bits are whole codes that give exactly `count` values
  /// (the greatest symbol repeating the value before it as many times again
  /// as the next byte says), as OpenEXR's reader of data of 128 bits or
  /// fewer requires. False for a table OpenEXR refuses or that is not a
  /// prefix code, a code the table does not hold, a count over or short,
  /// bits past the data, or `sink` stopping. Work: the bits, and the
  /// table's symbols.
  bool decode(std::span<const std::uint8_t> data, std::uint64_t count, ExrHuffmanSink& sink);

 private:
  bool read_table(std::span<const std::uint8_t> table, std::uint32_t least, std::uint32_t greatest,
                  std::size_t& used, int lookup_bits);

  std::vector<std::uint8_t> lengths_;    // of each symbol from the least on
  std::vector<std::uint32_t> by_code_;   // symbols in the order of their codes' lengths, then values
  std::uint64_t first_code_[59] = {};    // the lowest code of each length
  std::uint32_t count_of_[59] = {};      // codes of each length
  std::uint32_t first_index_[59] = {};   // in `by_code_` of each length's first
  std::vector<std::uint32_t> lookup_;  // of the next bits: symbol << 6 | length (0: longer)
  int lookup_bits_ = 0;
  int longest_ = 0;
};

}  // namespace duviraza::image
