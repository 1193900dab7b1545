#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "duviraza/image/image_kind.hpp"
#include "image_files.hpp"

namespace duviraza::image {
namespace {

using test_files::Bytes;
using test_files::bytes_of;

// A binary bitmap (P4) stores a bit a pixel, each row starting on a byte:
// the file must hold every row, whatever its width. A width within 7 of
// the largest 64-bit value rounds up to more bytes a row than any file
// holds, not to none.
TEST(PnmStructure, ABinaryBitmapMustHoldEveryRowWhateverItsWidth) {
  struct Row {
    const char* name;
    std::string_view header;
    std::size_t data_bytes;
    bool sound;
  };
  const Row rows[] = {
      {"9 x 2 in two bytes a row", "P4\n9 2\n", 4, true},
      {"9 x 2 a byte short", "P4\n9 2\n", 3, false},
      {"8 x 1 in a byte", "P4\n8 1\n", 1, true},
      {"width 2^64 - 7, no bytes", "P4\n18446744073709551609 1\n", 0, false},
      {"width 2^64 - 1, 8 bytes", "P4\n18446744073709551615 1\n", 8, false},
      {"width 2^64 - 8, 8 bytes", "P4\n18446744073709551608 1\n", 8, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Bytes file = bytes_of(r.header);
    file.resize(file.size() + r.data_bytes, 0xaa);
    EXPECT_EQ(has_sound_structure(ImageKind::Pnm, file), r.sound);
  }
}

}  // namespace
}  // namespace duviraza::image
