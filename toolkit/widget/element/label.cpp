#include "toolkit/widget/element/label.hpp"

namespace toolkit::widget {

Label Label::create(std::string_view text) {
  // Cutting at the first CR or LF byte is safe in UTF-8: neither byte occurs
  // inside a multi-byte sequence.
  const std::size_t end = text.find_first_of("\r\n");
  Label l;
  l.text = std::make_shared<const std::string>(text.substr(0, end));
  return l;
}

void Label::reuse_state(core::Widget& previous) {
  auto* old = dynamic_cast<Label*>(&previous);
  if (!old || !old->layout_cache || !old->text || !text || *old->text != *text) return;
  layout_cache = old->layout_cache;
}

}  // namespace toolkit::widget
