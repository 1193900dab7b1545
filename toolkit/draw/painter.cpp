/*
 * Records drawing calls as device-pixel shapes, with an identity for each shape that lets it be
 * recognised in a later recording. Callers set the current node and enter a scope, then draw in
 * coordinates relative to that node; the calls convert their values and end in append, which adds
 * the clip mask and the identity. Clips live in two forms: a stack of widened rectangles for
 * culling on the CPU, and exact records selected by mask bits for the GPU. Scopes and clips nest,
 * so each enter or successful push needs its matching leave or pop.
 */
#include "toolkit/draw/painter.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "support/siphash.hpp"
#include "toolkit/core/fatal.hpp"

namespace toolkit::draw {

namespace {

// Keeps the low eight bits, so only device values from 0 to 255 pass unchanged: 300 becomes 44.
std::uint8_t low_byte(std::int16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

// Sizes and fade lengths are unsigned on the GPU: a negative device value would
// read as a huge length there, so it is stored as 0.
std::uint16_t unsigned_length(std::int16_t v) {
  return static_cast<std::uint16_t>(std::max<std::int16_t>(v, 0));
}

// Truncates instead of rounding: 0.5 * 255 = 127.5 is stored as 127.
std::uint8_t unit_byte(float p) {
  if (!(p >= 0.0f)) return 0;  // NaN and negatives
  if (p >= 1.0f) return 255;
  return static_cast<std::uint8_t>(p * 255.0f);
}

}  // namespace

std::unique_ptr<DrawCallback> ChartSelectorCallback::clone_box() const {
  return std::make_unique<ChartSelectorCallback>(selector_);
}

Painter::Painter(ShapeBuffer buffer, const core::ToolkitContext& toolkit)
    : buffer_(std::move(buffer)), toolkit_(&toolkit), display_scale_(toolkit.scale) {
  // A first counter lets shapes be drawn before any scope is entered, as the backdrop of a layer
  // is.
  counters_.push(0);
}

Painter::Painter(ShapeBuffer buffer, float display_scale)
    : buffer_(std::move(buffer)), display_scale_(display_scale) {
  counters_.push(0);
}

ShapeBuffer Painter::take_buffer() { return std::exchange(buffer_, ShapeBuffer{}); }

// The node origin is added before the conversion, so points at the same absolute place land on the
// same pixel whichever node draws them. The 64-bit sum saturates instead of overflowing.
std::int16_t Painter::dev_x(std::int32_t v) const {
  return dev(saturate_i32(std::int64_t{node_.x} + v));
}

std::int16_t Painter::dev_y(std::int32_t v) const {
  return dev(saturate_i32(std::int64_t{node_.y} + v));
}

// Finishes a shape and stores it with its identity, the scope hash plus a running index in that
// scope. Mask, opacity and clip bank set by the caller are overwritten. The kind matters only when
// there is a callback.
void Painter::append(Shape shape, std::unique_ptr<DrawCallback> callback, std::uint64_t kind) {
  if (counters_.empty()) core::fatal("Missing painter scope");
  std::uint32_t& counter = counters_.top();
  if (counter == 0xFFFFFFFFu) core::fatal("Too many shapes in one identity scope");
  const std::uint32_t index = counter++;
  if (callback) {
    // The event must be added before the shape: the current size is the index the shape is about
    // to get, for example 7 when seven are stored.
    buffer_.draw_events.push_back(DrawEvent{kind, std::move(callback), buffer_.shapes.size()});
  }
  shape.clip_bitmask = buffer_.clip_bitmask;
  shape.opacity = 255;
  shape.clip_bank = 0;
  buffer_.shapes.push_back(shape);
  buffer_.identities.push_back(ShapeIdentity{scope_hash_, index});
}

void Painter::rect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                   const BoxStyle& style) {
  Shape s;
  s.x = dev_x(x);
  s.y = dev_y(y);
  // Lengths go through dev and not dev_x, which would add the node's origin to them.
  s.w = dev(width);
  s.h = dev(height);
  s.color_primary = style.fill;
  s.color_secondary = style.border;
  s.style_geom = {low_byte(dev(style.radius)), low_byte(dev(style.border_width)),
                  low_byte(dev(style.shadow_size)), low_byte(dev(style.shadow_offset))};
  s.type = static_cast<std::uint8_t>(ShapeType::Rect);
  append(s, nullptr, 0);
}

void Painter::line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                   std::uint32_t color, std::int32_t width) {
  Shape s;
  s.x = dev_x(x0);
  s.y = dev_y(y0);
  // For a line, w and h hold the second end point and not a size, hence dev_x and dev_y.
  s.w = dev_x(x1);
  s.h = dev_y(y1);
  s.color_primary = color;
  s.style_geom = {low_byte(dev(width)), 0, 0, 0};
  s.type = static_cast<std::uint8_t>(ShapeType::Line);
  append(s, nullptr, 0);
}

void Painter::circle(std::int32_t cx, std::int32_t cy, std::int32_t radius,
                     const CircleStyle& style) {
  // Centre and radius are converted first and the box is built from the results, so it stays
  // symmetric: centre 50 and radius 8 give a box from 42 that is 16 wide.
  const std::int32_t dcx = dev_x(cx);
  const std::int32_t dcy = dev_y(cy);
  const std::int32_t r = dev(radius);
  Shape s;
  s.x = static_cast<std::int16_t>(dcx - r);
  s.y = static_cast<std::int16_t>(dcy - r);
  s.w = static_cast<std::int16_t>(2 * r);
  s.h = static_cast<std::int16_t>(2 * r);
  s.color_primary = style.fill;
  s.color_secondary = style.border;
  s.style_geom = {0, low_byte(dev(style.border_width)), 0, 0};
  s.type = static_cast<std::uint8_t>(ShapeType::Circle);
  append(s, nullptr, 0);
}

void Painter::glyph(const GlyphQuad& quad) {
  Shape s;
  s.x = dev_x(quad.x);
  s.y = dev_y(quad.y);
  s.w = dev(quad.width);
  s.h = dev(quad.height);
  s.color_primary = quad.color;
  s.atlas_index = quad.atlas_index;
  // The atlas coordinates are copied as they are; display scaling applies to the quad's place and
  // size.
  s.glyph_u = quad.u;
  s.glyph_v = quad.v;
  s.type = static_cast<std::uint8_t>(ShapeType::Glyph);
  append(s, nullptr, 0);
}

void Painter::text(std::uint8_t font_index, std::string_view text, std::uint32_t color) {
  if (!text_drawer_ || !text_drawer_->has_font(font_index)) return;
  // Indices start from the low 32 bits of the text's hash, so they follow the content and not the
  // number of shapes drawn earlier. Later shapes in this scope count on from there.
  set_scope_counter(static_cast<std::uint32_t>(support::hash_str_id(text)));
  text_drawer_->draw_text(*this, font_index, text, color);
}

void Painter::draw_event(std::int32_t width, std::int32_t height,
                         std::unique_ptr<DrawCallback> callback) {
  Shape s;
  s.x = dev_x(0);
  s.y = dev_y(0);
  s.w = dev(width);
  s.h = dev(height);
  // The shape spans the area from the node's origin, and the kind passed to append tells this
  // event from the styled and tinted ones.
  s.color_primary = 0xFFFFFFFFu;
  s.type = static_cast<std::uint8_t>(ShapeType::Rect);
  append(s, std::move(callback), static_cast<std::uint64_t>(DrawEventKind::Texture));
}

void Painter::draw_event_styled(std::int32_t width, std::int32_t height, const BoxStyle& style,
                                std::unique_ptr<DrawCallback> callback) {
  Shape s;
  s.x = dev_x(0);
  s.y = dev_y(0);
  s.w = dev(width);
  s.h = dev(height);
  s.color_primary = style.fill;
  s.color_secondary = style.border;
  s.style_geom = {low_byte(dev(style.radius)), low_byte(dev(style.border_width)),
                  low_byte(dev(style.shadow_size)), low_byte(dev(style.shadow_offset))};
  s.type = static_cast<std::uint8_t>(ShapeType::Rect);
  append(s, std::move(callback), static_cast<std::uint64_t>(DrawEventKind::Direct));
}

void Painter::draw_event_tinted(std::int32_t width, std::int32_t height, std::uint32_t tint,
                                std::unique_ptr<DrawCallback> callback) {
  Shape s;
  s.x = dev_x(0);
  s.y = dev_y(0);
  s.w = dev(width);
  s.h = dev(height);
  s.color_primary = tint;
  // Uses the glyph type with the tint as its colour, where draw_event uses a white rectangle.
  s.type = static_cast<std::uint8_t>(ShapeType::Glyph);
  append(s, std::move(callback), static_cast<std::uint64_t>(DrawEventKind::TintedTexture));
}

void Painter::push_shape_in_scope(std::int32_t x, std::int32_t y, std::int32_t width,
                                  std::int32_t height, const ChartStyle& style,
                                  std::uint8_t selector) {
  Shape s;
  s.x = dev_x(x);
  s.y = dev_y(y);
  s.w = dev(width);
  s.h = dev(height);
  s.color_primary = style.color;
  // Packs the four parameters into one colour word as bytes: 0.5, 1, 0 and 2 become 127, 255, 0
  // and 255.
  s.color_secondary = rgba(unit_byte(style.params[0]), unit_byte(style.params[1]),
                           unit_byte(style.params[2]), unit_byte(style.params[3]));
  // Stored in one byte, so a fractional display scale is rounded: 1.25 becomes 1 and 1.5 becomes
  // 2.
  const float scale = std::clamp(std::round(display_scale_), 0.0f, 255.0f);
  s.style_geom = {low_byte(dev(style.radius)), low_byte(dev(style.border_width)), style.extra,
                  static_cast<std::uint8_t>(scale)};
  s.type = static_cast<std::uint8_t>(ShapeType::CustomPipeline);
  append(s, std::make_unique<ChartSelectorCallback>(selector),
         static_cast<std::uint64_t>(DrawEventKind::Direct));
}

// Returns false when the clip leaves nothing of the enclosing one. Nothing has been pushed then,
// so the caller must not call pop_clip. Margins widen only the culling rectangle, and negative
// ones count as 0.
bool Painter::push_clip(const core::ClipSpec& clip, std::int32_t margin_x, std::int32_t margin_y) {
  const std::int64_t mx = std::max(0, margin_x);
  const std::int64_t my = std::max(0, margin_y);
  LogicalRect rect{saturate_i32(std::int64_t{clip.x0} + node_.x - mx),
                   saturate_i32(std::int64_t{clip.y0} + node_.y - my),
                   saturate_i32(std::int64_t{clip.x1} + node_.x + mx),
                   saturate_i32(std::int64_t{clip.y1} + node_.y + my)};
  if (!clip_stack_.empty()) {
    rect = intersect(rect, clip_stack_.back());
    if (rect.is_empty()) return false;
  }
  clip_stack_.push_back(rect);
  // Saved even when the records are full, so that pop_clip stays balanced. Such a clip still culls
  // but adds no mask bit.
  buffer_.saved_masks.push(buffer_.clip_bitmask);
  if (buffer_.clip_count < kClipRecords) {
    // The GPU record is the node's exact, unwidened and unintersected rectangle: the
    // shader multiplies the coverage of every rectangle in a shape's mask, so
    // nesting still intersects on the GPU.
    ClipRect& record = buffer_.clip_records[buffer_.clip_count];
    record.x = dev_x(clip.x0);
    record.y = dev_y(clip.y0);
    record.w = unsigned_length(dev(saturate_i32(std::int64_t{clip.x1} - clip.x0)));
    record.h = unsigned_length(dev(saturate_i32(std::int64_t{clip.y1} - clip.y0)));
    record.fade_pos_x = unsigned_length(dev(clip.fade_x_trailing));
    record.fade_neg_x = unsigned_length(dev(clip.fade_x_leading));
    record.fade_pos_y = unsigned_length(dev(clip.fade_y_trailing));
    record.fade_neg_y = unsigned_length(dev(clip.fade_y_leading));
    // With two records in use and mask 0b011, the new record gets bit 2 and the mask becomes
    // 0b111. The shift requires kClipRecords to be at most 32.
    buffer_.clip_bitmask |= 1u << buffer_.clip_count;
    ++buffer_.clip_count;
  }
  return true;
}

void Painter::pop_clip() {
  if (!clip_stack_.empty()) clip_stack_.pop_back();
  if (buffer_.saved_masks.empty()) core::fatal("Unbalanced clip stack");
  // The mask goes back but clip_count does not, because shapes already recorded still refer to
  // their records. A sibling clip after a first one with bit 0 therefore gets bit 1.
  buffer_.clip_bitmask = buffer_.saved_masks.pop();
}

bool Painter::is_visible(const NodeBox& box, std::int32_t margin_x, std::int32_t margin_y) const {
  // Without a clip nothing is culled, not even a node with an empty box.
  if (clip_stack_.empty()) return true;
  return !intersect(culling_rect(box, margin_x, margin_y), clip_stack_.back()).is_empty();
}

void Painter::restore_clip_state(std::uint64_t clip_count, std::uint32_t clip_bitmask) {
  buffer_.saved_masks.clear();
  // The cap keeps the count within the record array. The culling stack is left alone, so this
  // restores what shapes are stamped with and not what is_visible tests.
  buffer_.clip_count = std::min<std::uint64_t>(clip_count, kClipRecords);
  buffer_.clip_bitmask = clip_bitmask;
}

void Painter::set_current_node(const NodeBox& box, const core::Node* children,
                               std::size_t child_count) {
  node_ = box;
  // The children are borrowed: the array must stay in place while this node is current.
  children_ = children;
  child_count_ = child_count;
}

void Painter::enter_scope(std::uint64_t id_hash) {
  // Nested scopes add up, with unsigned wraparound, so leave_scope undoes this exactly if it gets
  // the same hash. The outer counter waits beneath the new one and resumes where it stopped.
  scope_hash_ += id_hash;
  counters_.push(0);
}

void Painter::leave_scope(std::uint64_t id_hash) {
  scope_hash_ -= id_hash;
  if (!counters_.empty()) counters_.pop();
}

// Drops any nesting and starts over with a single scope, so leave_scope calls for scopes entered
// earlier must not follow.
void Painter::reset_scopes(std::uint64_t hash) {
  counters_.clear();
  counters_.push(0);
  scope_hash_ = hash;
}

void Painter::set_scope_counter(std::uint32_t value) {
  if (!counters_.empty()) counters_.top() = value;
}

}  // namespace toolkit::draw
