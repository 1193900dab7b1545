#pragma once

// The threads OpenEXR works with. Its pool is the process's own, shared by
// every OpenEXR decode (through the codec library, which passes its own
// setting on to the pool as it opens a file) and every OpenEXR export: it is
// set once, before the first of either, so that neither's speed nor memory
// depends on which came first.
namespace duviraza::image::openexr {

/// OpenEXR keeps a buffer for each chunk (or tile) in flight, two for each
/// of its threads, for as long as a file is open: with one thread per core,
/// the memory a decode takes, and so whether a file fits the decoded-size
/// limit, would depend on the machine. Two keep a decode or an export
/// parallel.
inline constexpr int kThreads = 2;

/// Sets OpenEXR's pool and the codec library's setting of it to `kThreads`,
/// the first time it is called; every OpenEXR decode and export calls it
/// before it starts. Any thread.
void use_fixed_threads();

}  // namespace duviraza::image::openexr
