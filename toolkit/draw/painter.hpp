#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "toolkit/core/context.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/draw/inline_stack.hpp"
#include "toolkit/draw/renderer/clip_stack.hpp"
#include "toolkit/draw/renderer/shape.hpp"
#include "toolkit/draw/renderer/shape_buffer.hpp"

namespace toolkit::core::resources {
struct TextLayout;
class TextAtlas;
}  // namespace toolkit::core::resources

namespace toolkit::draw {

/// Style of `Painter::circle`; border width in logical units.
struct CircleStyle {
  std::uint32_t fill = 0;
  std::uint32_t border = 0;
  std::int32_t border_width = 0;
};

/// Style of a colour-chart rectangle (`Painter::push_shape_in_scope`).
struct ChartStyle {
  std::uint32_t color = 0;
  std::int32_t radius = 0;
  std::int32_t border_width = 0;
  float params[4] = {0, 0, 0, 0};  ///< each clamped to [0, 1] and stored as a byte
  std::uint8_t extra = 0;
};

/// The draw callback of a colour-chart rectangle: it carries the chart pipeline
/// selector byte; the GPU renderer picks the pipeline by it when drawing.
class ChartSelectorCallback : public DrawCallback {
 public:
  explicit ChartSelectorCallback(std::uint8_t selector) : selector_(selector) {}
  std::unique_ptr<DrawCallback> clone_box() const override;
  std::uint8_t selector() const { return selector_; }

 private:
  std::uint8_t selector_;
};

/// A glyph quad as the glyph drawer hands it to the painter: position relative to
/// the current node and size in logical units, atlas cell in texels.
struct GlyphQuad {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t color = 0;
  std::uint8_t atlas_index = 0;  ///< 0 text atlas, 1..3 icon atlases
  std::int16_t u = 0;
  std::int16_t v = 0;
};

class Painter;

/// The text side of drawing, provided by the text module (fonts, layout, glyph
/// atlases). The painter forwards its text entry points to it; without one, text
/// draws nothing. Main thread.
class TextDrawer {
 public:
  virtual ~TextDrawer() = default;
  /// True when the font list has font `font_index`.
  virtual bool has_font(std::uint8_t font_index) const = 0;
  /// Lays `text` out as one line in font `font_index`, centres it in the painter's
  /// current node and appends one glyph quad per glyph (`Painter::glyph`).
  virtual void draw_text(Painter& painter, std::uint8_t font_index, std::string_view text,
                         std::uint32_t color) const = 0;
};

/// The recorder every widget of a layer draws through during one walk. Widgets give
/// coordinates in logical units relative to the current node; the painter converts
/// them to device pixels at once and appends final 40-byte `Shape` records, one
/// `ShapeIdentity` each (from the identity scope stack), draw events and up to 32
/// clip records to the `ShapeBuffer` moved into it. Lives for one walk of one layer;
/// main thread only.
///
/// Fatal errors: a shape appended with no identity scope open ends the program with
/// "Missing painter scope"; a scope whose counter is at 0xFFFFFFFF with "Too many
/// shapes in one identity scope"; a clip pop without a saved mask with "Unbalanced
/// clip stack".
class Painter {
 public:
  /// A painter recording into `buffer` (taken as it is) with the toolkit context
  /// `toolkit` (theme, resources and display scale; borrowed for the walk). Starts
  /// with an empty clip stack, one scope counter 0, scope hash 0 and a zeroed
  /// current node.
  Painter(ShapeBuffer buffer, const core::ToolkitContext& toolkit);
  /// A painter without toolkit resources at `display_scale` (finite, positive); for
  /// headless recording and tests.
  Painter(ShapeBuffer buffer, float display_scale);

  /// Moves the recording out; the painter is left with an empty buffer.
  ShapeBuffer take_buffer();
  /// The recording so far.
  const ShapeBuffer& buffer() const { return buffer_; }
  ShapeBuffer& buffer() { return buffer_; }

  float display_scale() const { return display_scale_; }
  /// The toolkit context (theme, fonts, atlases, scale); null in headless use.
  const core::ToolkitContext* toolkit() const { return toolkit_; }

  // --- shapes ---------------------------------------------------------------

  /// Appends a rounded rectangle (type 0) at node position + (x, y).
  void rect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
            const BoxStyle& style);
  /// Appends a line (type 1) from (x0, y0) to (x1, y1), relative to the node.
  void line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
            std::uint32_t color, std::int32_t width);
  /// Appends a circle (type 2) around (cx, cy) relative to the node; centre and
  /// radius are converted separately.
  void circle(std::int32_t cx, std::int32_t cy, std::int32_t radius, const CircleStyle& style);
  /// Appends one glyph or tinted-mask quad (type 3). Hook for the glyph drawer, which
  /// lays text out and calls this once per glyph.
  void glyph(const GlyphQuad& quad);
  /// Appends one glyph shape (type 3, text atlas) per visible glyph of `layout` at
  /// (x, y) logical units from the current node, lines aligned within the layout's
  /// width by `alignment` (0 start, 1 centre, 2 end), with quarter-pixel horizontal
  /// placement; glyphs not yet in `atlas` at this size and phase are rasterised into
  /// it (held exclusively for the call). Every glyph of the layout takes one index of
  /// the top identity scope, drawn or not; lines outside the clip (grown by 3 device
  /// pixels) are skipped. Fatal: "Missing painter scope", "Too many text glyphs",
  /// "Too many shapes in one identity scope". Defined in glyphs.cpp.
  void glyphs(std::int32_t x, std::int32_t y, const core::resources::TextLayout& layout,
              std::uint32_t color, std::uint8_t alignment, core::resources::TextAtlas& atlas);
  /// Draws `text` as one line centred in the current node. Does nothing without a
  /// text drawer or when it lacks font `font_index`; otherwise seeds the top scope
  /// counter with the low 32 bits of the text's id hash (so glyph identities follow
  /// the text, not the drawing order) and lets the text drawer append the glyphs.
  void text(std::uint8_t font_index, std::string_view text, std::uint32_t color);
  /// The text drawer used by `text` (borrowed; may be null).
  void set_text_drawer(const TextDrawer* drawer) { text_drawer_ = drawer; }
  const TextDrawer* text_drawer() const { return text_drawer_; }
  /// Records a texture draw event (kind 0) with a white placeholder of the given
  /// size at the node's own position. Takes ownership of `callback`.
  void draw_event(std::int32_t width, std::int32_t height,
                  std::unique_ptr<DrawCallback> callback);
  /// Records a direct draw event (kind 2) with a styled type-0 placeholder at the
  /// node's own position.
  void draw_event_styled(std::int32_t width, std::int32_t height, const BoxStyle& style,
                         std::unique_ptr<DrawCallback> callback);
  /// Records a tinted texture draw event (kind 1) with a type-3 placeholder of colour
  /// `tint` over (width, height) at the node's own position.
  void draw_event_tinted(std::int32_t width, std::int32_t height, std::uint32_t tint,
                         std::unique_ptr<DrawCallback> callback);
  /// Appends a colour-chart rectangle (type 4) at node position + (x, y) with a
  /// direct draw event whose callback carries `selector`.
  void push_shape_in_scope(std::int32_t x, std::int32_t y, std::int32_t width,
                           std::int32_t height, const ChartStyle& style, std::uint8_t selector);

  // --- clips ----------------------------------------------------------------

  /// Pushes the current node's clip. The culling rectangle is the clip placed at the
  /// node, widened by the non-negative margins and intersected with the top of the
  /// clip stack; an empty intersection pushes nothing and returns false. While fewer
  /// than 32 clip records exist, the unwidened rectangle becomes the next record and
  /// its bit is set in the current bitmask. Returns true when pushed.
  bool push_clip(const core::ClipSpec& clip, std::int32_t margin_x, std::int32_t margin_y);
  /// Undoes one successful `push_clip`. Clip records stay (the count only grows).
  void pop_clip();
  /// True when the box (grown by its non-negative margins) overlaps the top clip
  /// with positive area, or the clip stack is empty.
  bool is_visible(const NodeBox& box, std::int32_t margin_x, std::int32_t margin_y) const;
  /// The culling rectangles pushed so far (top last).
  const std::vector<LogicalRect>& clip_stack() const { return clip_stack_; }
  /// Sets the clip record count and bitmask (a node's remembered clip state) and
  /// empties the saved masks; used when a node is redrawn over the main pass.
  void restore_clip_state(std::uint64_t clip_count, std::uint32_t clip_bitmask);

  // --- walk state -----------------------------------------------------------

  /// Makes a node current: widgets' coordinates are relative to `box`. `children`
  /// points at the node's `child_count` children (borrowed; may be null).
  void set_current_node(const NodeBox& box, const core::Node* children = nullptr,
                        std::size_t child_count = 0);
  const NodeBox& node() const { return node_; }
  const core::Node* children() const { return children_; }
  std::size_t child_count() const { return child_count_; }

  /// Adds `id_hash` to the scope hash (wrapping) and pushes a counter 0.
  void enter_scope(std::uint64_t id_hash);
  /// Subtracts `id_hash` from the scope hash (wrapping) and pops the top counter if
  /// there is one.
  void leave_scope(std::uint64_t id_hash);
  /// Drops every scope and starts afresh with scope hash `hash` and one counter 0.
  void reset_scopes(std::uint64_t hash);
  /// Overwrites the top scope counter (the text drawer seeds it from the text so
  /// glyph identities follow the text). No effect without an open scope.
  void set_scope_counter(std::uint32_t value);
  std::uint64_t scope_hash() const { return scope_hash_; }
  std::size_t scope_depth() const { return counters_.size(); }

  /// Whether the node being drawn is the frame's target (focused node); widgets read
  /// it to draw focus marks. Set by the walk.
  bool is_target() const { return is_target_; }
  void set_target(bool is_target) { is_target_ = is_target; }

 private:
  /// Common steps of every appended shape: takes the next identity of the top
  /// scope, appends the draw event (if any), the shape with the current clip bitmask
  /// and the identity.
  void append(Shape shape, std::unique_ptr<DrawCallback> callback, std::uint64_t kind);
  std::int16_t dev(std::int32_t v) const { return to_device(v, display_scale_); }
  std::int16_t dev_x(std::int32_t v) const;
  std::int16_t dev_y(std::int32_t v) const;

  ShapeBuffer buffer_;
  std::vector<LogicalRect> clip_stack_;
  NodeBox node_{};
  const core::Node* children_ = nullptr;
  std::size_t child_count_ = 0;
  const core::ToolkitContext* toolkit_ = nullptr;
  const TextDrawer* text_drawer_ = nullptr;
  float display_scale_ = 1.0f;
  InlineStack<std::uint32_t, 16> counters_;
  std::uint64_t scope_hash_ = 0;
  bool is_target_ = false;
};

}  // namespace toolkit::draw
