#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "duviraza/image/load.hpp"

// The memory the asset library's threads share for their decodes. The
// folder scans (a thread each) and the thumbnail service decode files side
// by side; each decode, before it makes room for its picture, waits until
// what it will hold at its highest fits beside what the others hold, so that
// together they never hold more than one decode may.
namespace core::state::asset {

/// A number of bytes that decodes take shares of, in the order they ask.
/// Any thread.
class DecodeBudget {
 public:
  explicit DecodeBudget(std::uint64_t bytes);
  DecodeBudget(const DecodeBudget&) = delete;
  DecodeBudget& operator=(const DecodeBudget&) = delete;

  std::uint64_t capacity() const { return capacity_; }
  /// The bytes the shares hold now.
  std::uint64_t taken() const;

 private:
  friend class DecodeShare;
  // Waits until `bytes` (at most the capacity) fit beside the shares held
  // and every share asked for earlier has been given, then takes them.
  void take(std::uint64_t bytes);
  void give_back(std::uint64_t bytes);

  const std::uint64_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t taken_ = 0;
  std::uint64_t next_ticket_ = 0;  // of the next share to ask
  std::uint64_t serving_ = 0;      // the ticket whose turn it is
};

/// The budget of the asset library's decodes: what one decode may hold at
/// its highest, its samples and its float copy at their limits.
DecodeBudget& asset_decode_budget();

/// One decode's share of a budget, held from the decode's admission until
/// the share is destroyed: the file's bytes, the decode's samples and float
/// copy, and `bytes_per_pixel_besides` for what its caller makes of the
/// float copy while it lives (an 8-bit copy takes 4). A share asking more
/// than the whole budget waits until every other is given back and takes
/// it all. Used by one thread at a time.
class DecodeShare final : public duviraza::image::DecodeGate {
 public:
  DecodeShare(DecodeBudget& budget, std::uint64_t bytes_per_pixel_besides);
  DecodeShare(const DecodeShare&) = delete;
  DecodeShare& operator=(const DecodeShare&) = delete;
  ~DecodeShare();

  /// Waits for the footprint's share; a larger footprint than the one held
  /// gives the held share back first, then waits for the whole of the new
  /// one (so that two growing shares never wait on each other). Always
  /// admits.
  bool admit(const duviraza::image::DecodeFootprint& footprint) override;
  /// The bytes this share holds.
  std::uint64_t held() const { return held_; }

 private:
  DecodeBudget& budget_;
  std::uint64_t bytes_per_pixel_besides_;
  std::uint64_t held_ = 0;
};

}  // namespace core::state::asset
