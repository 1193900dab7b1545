#pragma once

#include <cstdint>
#include <functional>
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
// the C++ reader decodes, is judged here: its sizes and rules before the
// reader sees the file, and the parts of its data coded by deflate and
// Huffman coding, which its decompressor does not check against the rows
// (and whose coefficients it reads on past their end), while it decodes.
namespace duviraza::image {

/// Whether every chunk of the first part of the OpenEXR file `bytes`, whose
/// header is `picture` (read by `read_exr_header` from the same bytes),
/// holds its rows, and `decode` succeeded: uncompressed, exactly their
/// bytes; compressed, of at least a byte, and for DWA data that OpenEXR
/// takes as stored (as many bytes as the rows or more) or that gives
/// exactly the rows: as many samples of each channel as the rows hold, of
/// each scheme the chunk's rules give it (its deflated samples inflated to
/// them), and AC coefficients that decode whole (`exr_huffman.hpp`, or
/// deflate) to as many as fill the blocks of its channels coded by lossy
/// DCT. False as well for a channel whose sampling does not divide the data
/// window, which OpenEXR refuses. `decode` (the file's decode, whose
/// result the caller keeps only when this is true) is called on the
/// calling thread once the chunks' places, sizes and DWA rules are found
/// sound, never otherwise. DWA's deflated samples and coefficients, which
/// OpenEXR's C++ reader decodes again without checking what they give
/// (never past its buffers, which its sizes set), are judged meanwhile on
/// threads of their own (the decode has OpenEXR's pool), or before it for
/// a few chunks. Work: the bytes of the chunks, and for DWA inflating its
/// deflated samples and decoding its coefficients; memory: a few hundred
/// KiB a thread. Any thread; what `decode` throws is thrown once the
/// judging has ended.
bool exr_chunks_hold_their_rows(std::span<const std::uint8_t> bytes, const ExrPicture& picture,
                                const std::function<bool()>& decode);

}  // namespace duviraza::image
