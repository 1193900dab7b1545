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
/// before it starts. The pool runs the work of a thread within an
/// `OnCallingThread` on that thread. Any thread.
void use_fixed_threads();

/// While one lives on a thread, the work OpenEXR's calls on that thread
/// hand to its pool (decoding a chunk, or a tile) runs on that thread, at
/// once, instead of waiting for a thread of the pool. For a reader that
/// asks OpenEXR for a row or a small chunk at a time, each of which would
/// otherwise cost a hand-over to the pool and back, far more than the work
/// (OpenEXR's reader of RGBA filtering luminance and chroma asks for one
/// row at a time: 2 x 400,000 pixels took seconds through the pool).
/// Nests; the thread it was made on only.
class OnCallingThread {
 public:
  OnCallingThread();
  ~OnCallingThread();
  OnCallingThread(const OnCallingThread&) = delete;
  OnCallingThread& operator=(const OnCallingThread&) = delete;

 private:
  bool was_ = false;
};

}  // namespace duviraza::image::openexr
