#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/state/asset/thumbnail.hpp"
#include "support/borrow_cell.hpp"
#include "support/channel.hpp"

namespace toolkit::draw_gpu {
struct TextureResource;
}

namespace core::state::asset {

using ThumbnailTexture = toolkit::draw_gpu::TextureResource;

/// Finished thumbnails not yet turned into textures, by asset id. Shared with
/// the GPU preparation; only the main thread takes the lock, so it is never
/// contended.
struct ReadyThumbnails {
  std::shared_mutex lock;
  std::unordered_map<std::uint64_t, std::vector<std::uint8_t>> pixels;  ///< guarded by `lock`
};

/// The main thread's side of the thumbnail service thread: the two channel
/// ends, the thumbnails that arrived, their textures and the ids asked for
/// and not yet answered. A thumbnail goes: requested (`request`) ->
/// pixels in `ready` (`take_results`) -> texture (`make_textures`, in the GPU
/// preparation). Main thread only; the guards end the program on overlapping
/// changes. Dropping it drops the request sender, and the service thread
/// then ends by itself.
class ThumbnailService {
 public:
  /// Starts the service thread (detached) and keeps the main thread's
  /// channel ends. A thread that cannot be started ends the program with
  /// "failed to spawn thread".
  static ThumbnailService start();

  /// A service over channel ends made elsewhere (tests answer requests by
  /// hand through the other ends).
  ThumbnailService(support::Sender<ThumbnailRequest> requests, support::Receiver<ThumbnailResult> results);

  /// Takes every finished thumbnail without waiting: each leaves the pending
  /// set and is stored under its id in the ready thumbnails (replacing an
  /// older buffer), and the updated flag is set.
  void take_results();

  /// Asks for the thumbnail of `path` under `id`, unless that id is pending
  /// or its thumbnail waits in the ready thumbnails: the id becomes pending
  /// and the request is sent. When the service thread
  /// is gone the send fails and the id stays pending.
  void request(filesys::SharedPath path, std::uint64_t id);

  /// The texture made for `id`, or none.
  std::shared_ptr<const ThumbnailTexture> texture(std::uint64_t id) const;
  /// Whether `id` was asked for and not answered.
  bool is_pending(std::uint64_t id) const;

  /// Reads the updated flag and clears it: true when thumbnails arrived since
  /// the last call (the frame then announces them to the interface).
  bool take_updated();

  /// Makes one 64 x 64 texture from `kThumbnailBytes` of RGBA8 pixels;
  /// returns none when the device refuses it.
  using MakeTexture = std::function<std::shared_ptr<const ThumbnailTexture>(std::span<const std::uint8_t>)>;

  /// The GPU preparation's thumbnail step: `take_results`, then, under the
  /// ready thumbnails' lock, every ready id without a texture gets one from
  /// `make` and its pixels leave the map; an id that has a texture keeps
  /// newer pixels waiting for the next `release_textures`. Pixels whose
  /// texture `make` refused stay and are tried again next time.
  void make_textures(const MakeTexture& make);

  /// Drops every texture (the GPU resources are released); ready pixels and
  /// pending ids stay, and the next `AssetLibrary::thumbnail` asks again for
  /// the thumbnails that are no longer anywhere.
  void release_textures();

  /// The ready thumbnails, shared with whoever uploads them.
  const std::shared_ptr<ReadyThumbnails>& ready() const { return ready_; }

 private:
  support::Sender<ThumbnailRequest> requests_;
  support::Receiver<ThumbnailResult> results_;
  std::shared_ptr<ReadyThumbnails> ready_ = std::make_shared<ReadyThumbnails>();
  support::BorrowCell<std::unordered_map<std::uint64_t, std::shared_ptr<const ThumbnailTexture>>> textures_;
  support::BorrowCell<std::unordered_set<std::uint64_t>> pending_;
  support::BorrowCell<bool> updated_{false};
};

}  // namespace core::state::asset
