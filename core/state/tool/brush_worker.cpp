/*
 * Runs a stroke's painting on its own thread, fed through a channel. `start` moves the receiver
 * into the thread, `send` queues dabs, and `shutdown_and_join` queues the stop order behind them
 * and waits. An exception from the paint ends the loop, and the outcome travels back through a
 * heap block that both sides own, which may be read only after the join.
 */
#include "core/state/tool/brush_worker.hpp"

#include <system_error>

#include "toolkit/core/diagnostics.hpp"

namespace core::state::tool {

using toolkit::core::print_line;
using toolkit::core::Stream;

struct BrushWorker::Shared {
  // Written by the worker thread just before it ends, read by the main
  // thread after the join (the join orders the two).
  WorkerEnd end = WorkerEnd::Normal;
};

namespace {

void receive_loop(support::Receiver<WorkerMessage> receiver, const BrushWorker::Paint& paint, WorkerEnd& end) {
  while (std::optional<WorkerMessage> message = receiver.recv()) {
    if (message->kind == WorkerMessage::Kind::Shutdown) break;
    try {
      paint(std::move(message->paint));
    } catch (...) {
      // The receiver goes with this frame, so the stroke's next send fails
      // and the stroke ends; queued dabs are dropped with the channel.
      end = WorkerEnd::Failed;
      return;
    }
  }
}

}  // namespace

std::optional<BrushWorker> BrushWorker::start(Paint paint) {
  auto [sender, receiver] = support::make_channel<WorkerMessage>();
  auto shared = std::make_shared<Shared>();
  try {
    // The thread holds its own reference to `shared`, so its address stays valid while the
    // BrushWorker object is moved around.
    std::thread thread([receiver = std::move(receiver), paint = std::move(paint), shared]() mutable {
      receive_loop(std::move(receiver), paint, shared->end);
    });
    return BrushWorker(std::move(sender), std::move(thread), std::move(shared));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

BrushWorker& BrushWorker::operator=(BrushWorker&& other) noexcept {
  if (this != &other) {
    // Assigning over a joinable std::thread terminates the process, so the current worker is
    // finished first.
    if (thread_.joinable()) shutdown_and_join();
    sender_ = std::move(other.sender_);
    thread_ = std::move(other.thread_);
    shared_ = std::move(other.shared_);
  }
  return *this;
}

BrushWorker::~BrushWorker() {
  // A moved-from worker has no joinable thread and is skipped here.
  if (thread_.joinable()) shutdown_and_join();
}

std::expected<void, WorkerSendError> BrushWorker::send(PaintMessage message) const {
  if (!sender_.send({WorkerMessage::Kind::Paint, std::move(message)})) return std::unexpected(WorkerSendError{});
  return {};
}

WorkerEnd BrushWorker::shutdown_and_join() {
  // A failed send is only reported: the worker has already left its loop, and the join below is
  // still needed.
  if (!sender_.send({WorkerMessage::Kind::Shutdown, {}})) print_line(Stream::Err, "paint brush worker shutdown send failed");
  WorkerEnd end = WorkerEnd::Normal;
  if (thread_.joinable()) {
    thread_.join();
    end = shared_->end;
    if (end == WorkerEnd::Failed) print_line(Stream::Err, "paint brush worker join failed: Any { .. }");
  }
  sender_ = {};
  shared_.reset();
  return end;
}

BrushWorker::Paint raster_path_paint(const model::MeshSurface& surface, model::TextureSet& texture_set,
                                     std::vector<model::layer::CanvasStorage*> targets,
                                     std::shared_ptr<RasterCache> cache) {
  // The surface and texture set are captured by reference, while the target list and the cache
  // pointer belong to the closure; every dab of the stroke thus uses the same cache.
  return [&surface, &texture_set, targets = std::move(targets), cache = std::move(cache)](PaintMessage message) {
    // A message without settings is dropped unpainted, since everything below reads them.
    if (!message.settings) return;
    const WorkerPaintSettings& s = *message.settings;
    run_raster_path(std::move(message.copies), surface, texture_set, {s.falloff, s.influence, s.kernel}, s.context,
                    cache, targets);
  };
}

}  // namespace core::state::tool
