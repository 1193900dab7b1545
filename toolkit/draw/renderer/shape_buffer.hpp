#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "toolkit/draw/inline_stack.hpp"
#include "toolkit/draw/renderer/shape.hpp"

namespace toolkit::core {
class AppState;
}

namespace toolkit::draw {

/// Context records of the renderer that runs draw callbacks; defined by the GPU
/// renderer, only passed through here.
struct DrawPrepareContext;
struct DrawContext;

/// A custom GPU draw placed at its position in the shape order (viewport panels,
/// textures, colour charts). The renderer calls `prepare` for every event before the
/// render pass and `draw` inside it. Main thread.
class DrawCallback {
 public:
  virtual ~DrawCallback() = default;
  /// Per-frame hook, called by the frame for every draw event of a layer's presented
  /// shapes with the application state, the placeholder shape and the display scale.
  virtual void frame_hook(core::AppState& /*state*/, const Shape& /*placeholder*/,
                          float /*scale*/) {}
  /// Prepares GPU work before the render pass; `placeholder` is the event's shape.
  virtual void prepare(DrawPrepareContext& /*ctx*/, const Shape& /*placeholder*/) {}
  /// A boxed copy of the callback (used when a recording is cloned).
  virtual std::unique_ptr<DrawCallback> clone_box() const = 0;
  /// Kind 0/1: supplies the texture to composite; kind 2: records draw commands.
  virtual void draw(DrawContext& /*ctx*/, std::uint64_t /*shape_index*/) {}
};

/// Draw event kinds.
enum class DrawEventKind : std::uint64_t {
  Texture = 0,        ///< composite a texture into a white type-0 placeholder
  TintedTexture = 1,  ///< texture's red channel tinted by a type-3 placeholder
  Direct = 2,         ///< the callback draws into the render pass itself
};

/// One recorded custom draw: its kind, the owned callback and the index of its
/// placeholder shape in the recording.
struct DrawEvent {
  std::uint64_t kind = 0;
  std::unique_ptr<DrawCallback> callback;
  std::uint64_t shape_index = 0;
};

/// Number of clip records one recording (and one clip page) holds.
inline constexpr std::size_t kClipRecords = 32;

/// One recording of a paint: shapes with one identity each, draw events, up to 32
/// clip records and the clip bitmask state of the painter. Owned by a layer (the
/// presented, overlay, next and scratch recordings) or moved into a `Painter` for a
/// walk. Move-only; copy explicitly with `clone`. Main thread.
struct ShapeBuffer {
  std::vector<Shape> shapes;
  std::vector<ShapeIdentity> identities;  ///< parallel to `shapes`
  std::vector<DrawEvent> draw_events;
  std::array<ClipRect, kClipRecords> clip_records{};
  std::uint64_t clip_count = 0;  ///< 0..32
  InlineStack<std::uint32_t, 8> saved_masks;
  std::uint32_t clip_bitmask = 0;

  /// A deep copy: every draw callback is copied through its `clone_box`.
  ShapeBuffer clone() const;
  /// Removes the placeholder shape (and its identity) of every draw event, keeping
  /// the other shapes in order, then drops the draw events.
  void strip_draw_events();
  /// Zeroes the clip records, their count, the saved masks and the bitmask.
  void clear_clip_state();
  /// Empties shapes and identities (keeping their allocations), drops every draw
  /// event (releasing its callback), releases a spilled saved-mask stack and zeroes
  /// the clip state.
  void clear();
};

/// The layer's clip record set shared with the GPU: 32 rectangles (512 bytes on the
/// GPU, entries 32i..32i+31 of the clip buffer for page i) with its flags.
struct ClipPage {
  std::array<ClipRect, kClipRecords> records{};
  bool in_use = false;
  bool dirty = false;
};

/// Half-open index ranges of presented shapes changed since the last upload: at
/// most 16, sorted, disjoint and never touching, kept in place. More runs than that
/// turn into a full upload. Main thread.
class ShapeDirtyRanges {
 public:
  struct Range {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    friend bool operator==(const Range&, const Range&) = default;
  };
  static constexpr std::size_t kMaxRanges = 16;

  /// Records that the shape at `index` changed. Does nothing while the full-upload
  /// flag is set; sets it (and empties the list) when a 17th range would be needed.
  void mark(std::uint32_t index);
  /// The current ranges in increasing order.
  std::span<const Range> ranges() const { return {ranges_.data(), count_}; }
  /// Number of indices the ranges cover.
  std::uint64_t covered() const;
  bool full_upload() const { return full_upload_; }
  void set_full_upload() {
    full_upload_ = true;
    count_ = 0;
  }
  /// Clears the ranges and the full-upload flag (after an upload).
  void reset() {
    full_upload_ = false;
    count_ = 0;
  }

 private:
  std::array<Range, kMaxRanges> ranges_{};
  std::size_t count_ = 0;
  bool full_upload_ = false;
};

/// What the layer's next upload has to write, kept beside its shape recordings.
struct ShapeUploadMarks {
  ShapeDirtyRanges dirty;      ///< presented shapes changed in place (with full-upload flag)
  bool overlay_dirty = false;  ///< the overlay shapes must be written
};

/// One byte range to write into a GPU buffer.
struct BufferWrite {
  std::uint64_t offset = 0;  ///< bytes
  std::uint64_t first = 0;   ///< first element written
  std::uint64_t count = 0;   ///< elements written
  friend bool operator==(const BufferWrite&, const BufferWrite&) = default;
};

/// The shape writes of one upload, decided on the CPU: whole presented array when
/// the buffer is new, the full-upload flag is set or the dirty shapes reach half of
/// the presented ones, else one write per dirty range; then the overlay behind the
/// presented shapes when it is dirty or the buffer is new. Ends the program when a
/// range reaches past the presented count. Pure; any thread.
std::vector<BufferWrite> plan_shape_writes(const ShapeUploadMarks& marks,
                                           std::uint64_t presented_count,
                                           std::uint64_t overlay_count, bool buffer_is_new);

}  // namespace toolkit::draw
