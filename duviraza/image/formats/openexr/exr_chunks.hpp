#pragma once

#include <cstdint>
#include <span>

#include "duviraza/image/formats/openexr/exr_header.hpp"

// Whether the chunks of an OpenEXR file hold the rows they stand for.
// OpenEXR's C++ reader takes a chunk's data as it comes: an uncompressed
// chunk of fewer bytes than its rows, or one whose data decompresses to
// fewer, is read all the same, the rest of its rows taken from whatever its
// buffers held (the rows of an earlier chunk, or of another file, a picture
// of another document among them); with more, the rest is left unread. The
// chunks of every compression but DWA are decoded by OpenEXR's core library
// (`exr_core_chunks.hpp`), which judges what they decompress to as it
// decodes them: here their places and sizes alone are judged. DWA, which
// the C++ reader decodes, is judged here, before it reads the file: the
// parts of its data coded by deflate, run-length and Huffman coding, which
// its decompressor does not check against the rows (and whose coefficients
// it reads on past their end).
namespace duviraza::image {

/// Whether every chunk of the first part of the OpenEXR file `bytes`, whose
/// header is `picture` (read by `read_exr_header` from the same bytes),
/// holds its rows: uncompressed, exactly their bytes; compressed, of at
/// least a byte, and for DWA data that OpenEXR takes as stored (as many
/// bytes as the rows or more) or that gives exactly the rows: as many
/// samples of each channel as the rows hold, of each scheme the chunk's
/// rules give it (its deflated samples inflated to them), and AC
/// coefficients that decode whole (`exr_huffman.hpp`, or deflate) to as
/// many as fill the blocks of its channels coded by lossy DCT. False as
/// well for a channel whose sampling does not divide the data window, which
/// OpenEXR refuses. Work: the bytes of the chunks, and for DWA inflating
/// its deflated samples and decoding its coefficients (as the decode does
/// again); memory: a few hundred KiB. Any thread.
bool exr_chunks_hold_their_rows(std::span<const std::uint8_t> bytes, const ExrPicture& picture);

}  // namespace duviraza::image
