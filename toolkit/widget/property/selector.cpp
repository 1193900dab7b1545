/*
 * Turns option faces and ready-made responses into a tree of buttons and paints the highlight
 * behind the chosen one. The selector's build step passes both lists in option order, and each
 * position becomes one button with the face as its child. The highlight is a paint callback on the
 * container that finds its option by child index, so the container's children must stay in face
 * order with nothing inserted between them. The frame and the size limits are applied last, around
 * the finished container.
 */
#include "toolkit/widget/property/selector.hpp"

#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/context_access.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/styled_box.hpp"

namespace toolkit::widget {

// ---------------------------------------------------------------- faces

OptionFace OptionFace::owned(std::string text) {
  OptionFace f;
  f.kind_ = Kind::Owned;
  f.owned_ = std::move(text);
  return f;
}

OptionFace OptionFace::fixed(std::string_view text) {
  OptionFace f;
  f.kind_ = Kind::Static;
  f.fixed_ = text;
  return f;
}

OptionFace OptionFace::node(core::Node node) {
  OptionFace f;
  f.kind_ = Kind::Node;
  f.node_ = std::make_unique<core::Node>(std::move(node));
  return f;
}

// The node sits behind a unique pointer, so it has to be cloned explicitly. A static text is
// copied as a view only: its characters must outlive every copy of the face.
OptionFace::OptionFace(const OptionFace& o)
    : kind_(o.kind_), owned_(o.owned_), fixed_(o.fixed_), node_(o.node_ ? std::make_unique<core::Node>(o.node_->clone()) : nullptr) {}

OptionFace& OptionFace::operator=(const OptionFace& o) {
  // The copy is completed before anything here changes, so a throwing copy leaves this face as it
  // was. Assigning from the temporary picks the move assignment and does not recurse.
  if (this != &o) *this = OptionFace(o);
  return *this;
}

std::string_view OptionFace::text() const {
  switch (kind_) {
    case Kind::Owned: return owned_;
    case Kind::Static: return fixed_;
    default: return {};
  }
}

std::string_view OptionFace::summary() const {
  switch (kind_) {
    case Kind::Node: return "...";
    case Kind::Separator: return "---";
    default: return text();
  }
}

// ---------------------------------------------------------------- the tree

void SelectionHighlight::paint(draw::Painter& painter) const {
  // The index is checked at paint time because nothing ties it to the number of children when the
  // callback is made.
  if (index >= painter.child_count() || painter.children() == nullptr) return;
  const core::NodeLayout& child = painter.children()[index].layout;
  painter.rect(child.relative.x, child.relative.y, child.size.x, child.size.y, style);
}

const core::Theme& theme_of_build(const core::BuildContext& ctx) {
  // Static because the returned reference has to stay valid after this call, even if the theme is
  // found inside the context passed in.
  static const core::ToolkitContext none{};
  return theme_of(ctx.toolkit ? *ctx.toolkit : none);
}

namespace {

core::Node face_node(const OptionFace& face, std::uint8_t alignment) {
  switch (face.kind()) {
    case OptionFace::Kind::Separator: return node::separator();
    case OptionFace::Kind::Node: return face.node()->clone();
    default: break;
  }
  Label label = Label::create(face.text());
  label.h_align = alignment;
  // The text doubles as the node's id, so two options with the same text get the same id.
  core::Node n = core::Node::of<Label>(std::move(label)).with_id(face.text()).with_grow(true, true);
  n.layout.align = {1, 1};
  return n;
}

// Clears the bits below one pixel, which needs the pixel unit to be a power of two. With 256 units
// to a pixel, 700 becomes 512.
core::Lu whole_pixels(core::Lu v) { return v & ~(core::kLuPixel - 1); }

}  // namespace

core::Node build_option_list(const std::vector<const OptionFace*>& faces, std::vector<core::EventResponse> responses,
                             std::optional<std::size_t> selected, const SelectorLook& look, const core::Theme& theme) {
  core::Node container = core::Node::create(look.container, look.count).with_grow(true, false);
  container.children.reserve(faces.size());
  for (std::size_t i = 0; i < faces.size(); ++i) {
    auto button = std::make_unique<Button>();
    // A face without a matching response gets an empty one, so its button submits nothing of its
    // own; surplus responses are ignored.
    core::EventResponse r = i < responses.size() ? std::move(responses[i]) : core::EventResponse{};
    if (look.close_on_choose) r.layer_requests.push_back(core::LayerRequest::close(0));
    button->on_click = std::move(r);
    container.children.push_back(
        core::Node(std::move(button)).with_grow(true, false).with_child(face_node(*faces[i], look.label_alignment)));
  }
  // Attached before the frame wraps the container: the index counts the container's children,
  // while a frame has the container as its child.
  if (selected)
    container.paint_callbacks.push_back(
        std::make_unique<SelectionHighlight>(theme.style(look.highlight, core::kNormal), *selected));
  core::Node out = std::move(container);
  if (look.frame) {
    core::StyleSpec frame = *look.frame;
    if (frame.style_class != 2) frame = core::StyleSpec{5, 0, theme.style(frame, core::kNormal)};
    out = core::Node::of<StyledBox>(frame).with_grow(true, true).with_child(std::move(out));
  }
  const core::LuPair floor{whole_pixels(look.size.x), whole_pixels(look.size.y)};
  out.layout.preferred_override = floor;
  out.layout.min_override = floor;
  return out;
}

}  // namespace toolkit::widget
