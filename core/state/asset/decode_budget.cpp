/*
 * Hands out bytes of a fixed capacity in ticket order. DecodeShare::admit turns a footprint into a
 * byte count and waits in DecodeBudget::take; the share's destructor returns what it holds. One
 * mutex guards the taken count and both ticket counters.
 */
#include "core/state/asset/decode_budget.hpp"

#include <algorithm>

#include "support/saturating.hpp"

namespace core::state::asset {

DecodeBudget::DecodeBudget(std::uint64_t bytes) : capacity_(bytes) {}

std::uint64_t DecodeBudget::taken() const {
  const std::lock_guard lock(mutex_);
  return taken_;
}

void DecodeBudget::take(std::uint64_t bytes) {
  bytes = std::min(bytes, capacity_);
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  // Without the ticket test, a run of small requests could keep slipping past a large one that is
  // still waiting for room.
  changed_.wait(lock, [&] { return serving_ == ticket && taken_ + bytes <= capacity_; });
  taken_ += bytes;
  ++serving_;
  lock.unlock();
  // Waiters hold different tickets, so waking just one could miss the one whose turn has come.
  changed_.notify_all();
}

void DecodeBudget::give_back(std::uint64_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    taken_ -= std::min(bytes, taken_);
  }
  changed_.notify_all();
}

DecodeBudget& asset_decode_budget() {
  static DecodeBudget budget(duviraza::image::kMaxDecodedImageBytes + duviraza::image::kMaxFloatCopyBytes);
  return budget;
}

DecodeShare::DecodeShare(DecodeBudget& budget, std::uint64_t bytes_per_pixel_besides)
    : budget_(budget), bytes_per_pixel_besides_(bytes_per_pixel_besides) {}

DecodeShare::~DecodeShare() { budget_.give_back(held_); }

bool DecodeShare::admit(const duviraza::image::DecodeFootprint& footprint) {
  // The sums saturate, so a huge footprint ends at the capacity instead of wrapping to a small
  // share.
  const std::uint64_t wanted = std::min(
      budget_.capacity(),
      support::saturating_add(footprint.bytes(), support::saturating_mul(footprint.pixels, bytes_per_pixel_besides_)));
  if (wanted <= held_) return true;
  budget_.give_back(held_);
  held_ = 0;
  budget_.take(wanted);
  held_ = wanted;
  return true;
}

}  // namespace core::state::asset
