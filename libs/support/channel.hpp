#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// An unbounded channel between threads: any number of `Sender`s (copies of
// one another) and one `Receiver`. Senders never block. The receiver blocks
// in `recv` or polls with `try_recv`. When every sender is gone the receiver
// drains what is left and then sees the channel closed; when the receiver is
// gone, sends fail and the values are dropped on the sender's side.
namespace support {

namespace detail {

template <class T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;         // guarded by `mutex`
  std::size_t senders = 0;     // guarded by `mutex`
  bool receiver_alive = true;  // guarded by `mutex`
};

}  // namespace detail

/// Why `Receiver::try_recv` gave no value.
enum class TryRecvError {
  Empty,         ///< nothing queued; senders remain
  Disconnected,  ///< nothing queued and every sender is gone
};

template <class T>
class Receiver;

/// The sending end. Copies are further senders of the same channel. Each
/// sender belongs to one thread at a time; different senders may send
/// concurrently.
template <class T>
class Sender {
 public:
  Sender() = default;
  Sender(const Sender& other) : state_(other.state_) { attach(); }
  Sender& operator=(const Sender& other) {
    if (this != &other) {
      detach();
      state_ = other.state_;
      attach();
    }
    return *this;
  }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      detach();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Sender() { detach(); }

  /// Queues `value`. False when the receiver is gone (or this sender is
  /// empty); the value is then dropped here.
  bool send(T value) const {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return false;
      state_->queue.push_back(std::move(value));
    }
    state_->ready.notify_one();
    return true;
  }

  /// False for a default-constructed or moved-from sender.
  bool is_connected() const { return state_ != nullptr; }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) { attach(); }

  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;
    bool last = false;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    // Wakes a receiver waiting in `recv` so that it sees the channel closed.
    if (last) state_->ready.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

/// The receiving end. Move-only; owned by one thread at a time. Dropping it
/// drops every queued value and makes later sends fail.
template <class T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)) {}
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  /// The next value, waiting for one; nothing once the queue is empty and
  /// every sender is gone.
  std::optional<T> recv() {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
    if (state_->queue.empty()) return std::nullopt;
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    return value;
  }

  /// The next value without waiting.
  std::expected<T, TryRecvError> try_recv() {
    if (!state_) return std::unexpected(TryRecvError::Disconnected);
    std::lock_guard lock(state_->mutex);
    if (state_->queue.empty()) {
      return std::unexpected(state_->senders == 0 ? TryRecvError::Disconnected : TryRecvError::Empty);
    }
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    return value;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  void close() {
    if (!state_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->queue);
    }
    state_.reset();
    // `dropped` is released here, outside the lock.
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

/// A new channel with one sender and its receiver.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace support
