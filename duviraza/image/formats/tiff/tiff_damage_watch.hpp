#pragma once

#include <atomic>

// What libtiff reports while the codec library decodes a TIFF. libtiff
// finds damaged data as it decodes (a deflate or LZW strip that does not
// inflate, a PackBits run past its row, a JPEG strip that is corrupt or
// ends early, a strip far shorter than its rows) and says so through its
// error and warning handlers, but it often hands the rows back all the
// same, filled up with zeros or with what it made up, and the codec
// library's reader then reports success. Reading a directory, it goes on
// past a tag that decides how the samples decode whose value it cannot use
// (a Predictor of two values), taking the tag's default: the picture then
// decodes, wrong. So its messages are watched.
//
// libtiff has two slots for process-wide handlers of each kind: the
// codec library sets the plain ones (`TIFFSetErrorHandler`), the watch the
// extended ones (`TIFFSetErrorHandlerExt`), once, before its first decode;
// libtiff calls both, so neither takes the other's place. The extended
// handlers are given the client handle of the TIFF the message is about,
// the handle its reader opened it with: a message goes to the watch of
// that handle, whatever thread libtiff reports it on, and messages about
// other TIFFs go to the extended handlers that were there before.
namespace duviraza::image {

/// Watches libtiff's messages about the TIFF it reads through the client
/// handle `handle` (the pointer its reader opened it with; for the codec
/// library's reader of bytes in memory, the I/O proxy it was given). Made
/// before the file is opened, alive until its reader is closed. Any thread;
/// the handlers may report to it from any thread.
class TiffDamageWatch {
 public:
  explicit TiffDamageWatch(const void* handle);
  ~TiffDamageWatch();
  TiffDamageWatch(const TiffDamageWatch&) = delete;
  TiffDamageWatch& operator=(const TiffDamageWatch&) = delete;

  /// Judges all that libtiff reports from now on: called once the file is
  /// open, before its pixels are read. Before, while it reads the file's
  /// directory (each time the file is opened), only a tag that decides how
  /// the samples decode and that it ignores or cannot use is damage; the
  /// rest (unknown tags, tags out of order, text without its end, values it
  /// corrects) is not about the pixels, and a directory it cannot read
  /// fails the opening itself.
  void judge_from_now() { judging_.store(true); }

  /// Whether libtiff has reported damage: a tag deciding the decode that it
  /// ignored or could not use, at any time; since `judge_from_now`, any
  /// error, and every warning but those of data it decodes whole (see the
  /// source for both lists).
  bool reported_damage() const { return damage_.load(); }

  /// Takes one message of libtiff about this watch's TIFF (`error`: an
  /// error, else a warning; `text` formatted). Called by the handlers.
  void take(bool error, const char* text);

  const void* handle() const { return handle_; }

 private:
  const void* handle_;
  std::atomic<bool> judging_{false};
  std::atomic<bool> damage_{false};
};

}  // namespace duviraza::image
