#pragma once

#include <cstdint>
#include <span>

// Whether a TIFF's strips and tiles could hold the rows they must, judged
// before the codec library's reader sees the file. The reader makes room
// for a band of rows before it reads them: a whole strip of each plane
// where the planes are stored apart, and the whole picture at 4 bytes a
// pixel where it hands the file to libtiff's RGBA interface (YCbCr among
// others). A few hundred bytes declaring a picture of 8192 pixels a side
// would cost hundreds of megabytes before libtiff found the data missing.
namespace duviraza::image {

/// Whether every strip (or tile) of the first directory of the TIFF in
/// `bytes`, as libtiff reads that directory (the byte counts it estimates
/// where they are missing or bogus, a single uncompressed strip split into
/// several), has bytes in the file enough for the rows it holds: exactly
/// their size where the data is not compressed (subsampled YCbCr packed as
/// it is stored), their size over the compression's largest ratio where
/// it is (Deflate 1032, LZW 4096, PackBits 64, Zstandard 32768, LZMA 8192,
/// the CCITT codes 8 rows a byte). Compressions whose ratio has no useful
/// bound (JPEG, whose arithmetic coding codes a flat block in a fraction of
/// a bit, and the rarer codecs) pass, as does a file libtiff cannot open
/// (its reader refuses it). Quiet: libtiff's messages about the file go
/// nowhere. Any thread.
bool has_tiff_data_for_its_picture(std::span<const std::uint8_t> bytes);

}  // namespace duviraza::image
