#include "core/state/asset/thumbnail_service.hpp"

#include <mutex>
#include <system_error>
#include <thread>

#include "core/state/asset/spawn.hpp"

namespace core::state::asset {

ThumbnailService ThumbnailService::start() {
  auto [request_tx, request_rx] = support::make_channel<ThumbnailRequest>();
  auto [result_tx, result_rx] = support::make_channel<ThumbnailResult>();
  spawn_detached([rx = std::move(request_rx), tx = std::move(result_tx)]() mutable {
    run_thumbnail_service(std::move(rx), std::move(tx));
  });
  return ThumbnailService(std::move(request_tx), std::move(result_rx));
}

ThumbnailService::ThumbnailService(support::Sender<ThumbnailRequest> requests,
                                   support::Receiver<ThumbnailResult> results)
    : requests_(std::move(requests)), results_(std::move(results)) {}

void ThumbnailService::take_results() {
  while (auto result = results_.try_recv()) {
    pending_.borrow_mut()->erase(result->id);
    {
      std::unique_lock lock(ready_->lock);
      ready_->pixels.insert_or_assign(result->id, std::move(result->pixels));
    }
    *updated_.borrow_mut() = true;
  }
}

void ThumbnailService::request(filesys::SharedPath path, std::uint64_t id) {
  // A thumbnail that has arrived and waits for its texture is not made
  // again: the interface asks for thumbnails before the frame's GPU
  // preparation turns them into textures.
  {
    std::shared_lock lock(ready_->lock);
    if (ready_->pixels.contains(id)) return;
  }
  if (!pending_.borrow_mut()->insert(id).second) return;
  // A failed send leaves the id pending: a service that is gone answers
  // nothing, so asking again would only fail again.
  requests_.send(ThumbnailRequest{std::move(path), id});
}

std::shared_ptr<const ThumbnailTexture> ThumbnailService::texture(std::uint64_t id) const {
  const auto textures = textures_.borrow();
  const auto it = textures->find(id);
  return it == textures->end() ? nullptr : it->second;
}

bool ThumbnailService::is_pending(std::uint64_t id) const { return pending_.borrow()->contains(id); }

bool ThumbnailService::take_updated() {
  auto updated = updated_.borrow_mut();
  return std::exchange(*updated, false);
}

void ThumbnailService::make_textures(const MakeTexture& make) {
  take_results();
  std::unique_lock lock(ready_->lock);
  auto textures = textures_.borrow_mut();
  for (auto it = ready_->pixels.begin(); it != ready_->pixels.end();) {
    if (textures->contains(it->first)) {
      ++it;
      continue;
    }
    auto texture = make(it->second);
    if (!texture) {
      ++it;
      continue;
    }
    textures->insert_or_assign(it->first, std::move(texture));
    it = ready_->pixels.erase(it);
  }
}

void ThumbnailService::release_textures() { textures_.borrow_mut()->clear(); }

}  // namespace core::state::asset
