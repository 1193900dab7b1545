#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/state/tool/utils/raster_cache.hpp"
#include "support/channel.hpp"

// The paint brush worker: one thread per stroke that paints the stroke's dabs
// into the layer canvases in texture space, one message at a time in sending
// order, while the main thread draws only the screen-space preview. The
// stroke holds the only sender; the worker the only receiver.
namespace core::state::tool {

/// The settings a dab is painted with, fixed for the stroke once its first
/// dab is sent (the target filter's capture is taken by then). Shared
/// read-only by the messages of one stroke.
struct WorkerPaintSettings {
  std::shared_ptr<const PaintContext> context;
  BrushFalloff falloff;
  SurfaceInfluenceProvider influence;
  SurfacePaintKernel kernel;
};

/// A dab for the worker: the jobs of its symmetry copies (copy 0 first),
/// painted together, and the settings they are painted with.
struct PaintMessage {
  std::vector<PaintJob> copies;
  std::shared_ptr<const WorkerPaintSettings> settings;
};
/// What the stroke sends its worker: a dab to paint, or the order to leave
/// its loop (`paint` is then empty).
struct WorkerMessage {
  enum class Kind : std::uint8_t { Paint, Shutdown };
  Kind kind = Kind::Shutdown;
  PaintMessage paint;
};

/// Why a message could not be sent: the worker has ended.
struct WorkerSendError {
  /// The debug text the stroke prints: "SendError { .. }".
  std::string debug_text() const { return "SendError { .. }"; }
};

/// How a worker thread ended.
enum class WorkerEnd {
  /// It left its loop normally.
  Normal,
  /// Painting failed (an exception left the paint); the thread dropped its
  /// receiver, so later sends fail.
  Failed,
};

/// The running worker of one stroke. Owned by the stroke; main thread only.
/// Dropping it shuts the thread down and joins it.
class BrushWorker {
 public:
  /// Paints one job on the worker thread (consumes it).
  using Paint = std::function<void(PaintMessage)>;

  /// Starts a thread that receives messages and hands each `Paint` to
  /// `paint`, in order, until `Shutdown` or the loss of every sender. None
  /// when the system refuses a new thread.
  static std::optional<BrushWorker> start(Paint paint);

  BrushWorker(BrushWorker&&) noexcept = default;
  BrushWorker& operator=(BrushWorker&& other) noexcept;
  ~BrushWorker();

  /// Queues `message` (never blocks). Fails once the worker has ended.
  std::expected<void, WorkerSendError> send(PaintMessage message) const;

  /// Sends `Shutdown` (printing "paint brush worker shutdown send failed"
  /// on standard error when it cannot) and waits for the thread; a failed
  /// thread prints "paint brush worker join failed: Any { .. }". Everything
  /// queued before is painted first. Returns how the thread ended.
  WorkerEnd shutdown_and_join();

 private:
  struct Shared;
  BrushWorker(support::Sender<WorkerMessage> sender, std::thread thread, std::shared_ptr<Shared> shared)
      : sender_(std::move(sender)), thread_(std::move(thread)), shared_(std::move(shared)) {}

  support::Sender<WorkerMessage> sender_;
  std::thread thread_;
  // Where the thread reports how it ended; read after the join.
  std::shared_ptr<Shared> shared_;
};

/// The worker's paint for a stroke on `surface` and `texture_set` into
/// `targets` (the target layers' canvases, in target order, copied): the
/// raster path with the stroke's raster cache. The surface, the texture set
/// and the canvases must stay alive and in place until the worker is
/// joined.
BrushWorker::Paint raster_path_paint(const model::MeshSurface& surface, model::TextureSet& texture_set,
                                     std::vector<model::layer::CanvasStorage*> targets,
                                     std::shared_ptr<RasterCache> cache);

}  // namespace core::state::tool
