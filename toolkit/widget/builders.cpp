/*
 * Assembles ready-made node trees from labels, boxes, separators and flexboxes. The private
 * helpers set up single nodes, and the public builders nest them, moving each node into its
 * parent, so a node passed in is given up by the caller. Lengths are pairs in 1/256: the first
 * number counts pixels, the second multiples of the theme spacing, so (256, 384) is one pixel plus
 * 1.5 spacings.
 */
#include "toolkit/widget/builders.hpp"

#include <memory>

#include "toolkit/core/layout.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "toolkit/widget/element/styled_box.hpp"

namespace toolkit::widget {

using core::LengthSpec;
using core::Node;
using core::StyleSpec;

namespace {

// Both axes are stated in every call, which keeps the growth of each nested node visible where it
// is built.
Node grown(Node n, bool x, bool y) { return std::move(n).with_grow(x, y); }

Node column(LengthSpec spacing) {
  auto f = std::make_unique<core::Flexbox>(1);
  f->spacing = spacing;
  return Node(std::move(f));
}

Node caption(std::string_view text) {
  Label l = Label::create(text);
  l.colour = StyleSpec{3, 1, {}};
  l.font = 1;
  return Node::of<Label>(std::move(l));
}

Node line(std::uint8_t direction, LengthSpec length, LengthSpec thickness, StyleSpec colour, bool extend) {
  auto s = std::make_unique<Separator>();
  s->direction = direction;
  s->length = length;
  s->thickness = thickness;
  s->colour = colour;
  s->extend = extend;
  return Node(std::move(s));
}

}  // namespace

Node labelled_row(std::string_view label, Node control) {
  Label l = Label::create(label);
  l.h_align = 2;
  l.colour = StyleSpec{3, 1, {}};
  l.font = 1;
  // The label fills this box, and its right alignment therefore places the text against the
  // control's side.
  Node box = grown(Node::of<StyledBox>(StyleSpec{0, 2, {}}), true, false)
                 .with_child(grown(Node::of<Label>(std::move(l)), true, true));
  return grown(Node::create(0), true, false)
      .with_id(label)
      .with_child(std::move(box))
      .with_child(grown(std::move(control), true, true));
}

// The caption grows only vertically and the content only horizontally, so spare height goes to the
// caption.
Node labelled_column(std::string_view text, Node content) {
  return grown(column(LengthSpec{0, 128}), true, false)
      .with_id(text)
      .with_child(grown(caption(text), false, true))
      .with_child(grown(std::move(content), true, false));
}

Node separated_panel(Node content) {
  Node row = grown(Node::create(0), true, true)
                 .with_child(vertical_separator(4))
                 .with_child(grown(std::move(content), true, true));
  return Node::of<StyledBox>(StyleSpec{1, 2, {}}).with_child(std::move(row));
}

Node vertical_separator(std::uint8_t color) {
  // The length is zero because the node's vertical growth, not the spec, is meant to give the
  // extent.
  return grown(line(1, LengthSpec{0, 0}, LengthSpec{256, 256}, StyleSpec{4, color, {}}, false), false, true);
}

Node section(std::string_view title, std::optional<Node> trailing, std::optional<Node> content) {
  Node header = grown(Node::create(0), true, false)
                    .with_child(grown(Node::of<Label>(Label::create(title)), true, false))
                    .with_optional_child(std::move(trailing));
  // The id sits on the outer box, so looking up the title finds the whole section with or without
  // content.
  Node frame = grown(Node::of<StyledBox>(StyleSpec{1, 2, {}}, LengthSpec{0, 384}), true, false).with_id(title);
  // Returning here keeps the dereference of content below valid, and leaves out the gap when
  // nothing follows the header. The header is moved on just one of the two paths.
  if (!content) return std::move(frame).with_child(std::move(header));
  // A separator fully transparent: it spaces the header from the content.
  Node gap = grown(line(0, LengthSpec{256, 384}, LengthSpec{256, 0}, StyleSpec{5, 0, {}}, true), true, false);
  Node body = grown(column(LengthSpec{}), true, true)
                  .with_child(std::move(header))
                  .with_child(std::move(gap))
                  .with_child(std::move(*content));
  return std::move(frame).with_child(std::move(body));
}

namespace node {

// The second thickness number is 0, so the line stays one pixel whatever the theme spacing.
Node separator() { return grown(line(0, LengthSpec{0, 256}, LengthSpec{256, 0}, StyleSpec{}, true), true, false); }

Node flex() { return grown(column(LengthSpec{0, 512}), true, false); }

}  // namespace node

}  // namespace toolkit::widget
