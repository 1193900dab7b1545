#pragma once

#include <cstdint>
#include <span>

#include "duviraza/image/formats/openexr/exr_header.hpp"

// Whether the chunks of an OpenEXR file hold the rows they stand for.
// OpenEXR takes a chunk's data as it comes: an uncompressed chunk of fewer
// bytes than its rows, or one whose data decompresses to fewer, is read all
// the same, the rest of its rows taken from whatever its buffers held (the
// rows of an earlier chunk, or of another file, a picture of another
// document among them); with more, the rest is left unread. Its own
// decompressors of PIZ, PXR24 and B44 refuse data that does not give their
// rows exactly; those of run-length and deflate data, and the parts of DWA
// data coded so, do not. So those are judged here, before OpenEXR reads
// the file.
namespace duviraza::image {

/// Whether every chunk of the first part of the OpenEXR file `bytes`, whose
/// header is `picture` (read by `read_exr_header` from the same bytes),
/// holds its rows: uncompressed, exactly their bytes; compressed, data that
/// OpenEXR takes as stored (as many bytes as the rows or more), or that
/// decompresses to exactly the rows (for DWA: as many samples of each
/// channel as the rows hold, of each scheme the chunk's rules give it).
/// False as well for a channel whose sampling does not divide the data
/// window, which OpenEXR refuses. Work: the bytes of the chunks, and
/// inflating what deflate data the chunks hold (as the decode does again);
/// memory: a few tens of KiB. Any thread.
bool exr_chunks_hold_their_rows(std::span<const std::uint8_t> bytes, const ExrPicture& picture);

}  // namespace duviraza::image
