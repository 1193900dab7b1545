/*
 * Edits a line of UTF-8 text in response to keyboard and input-method events. The caret, the
 * selection and the composition are counted in code points and converted to byte offsets only
 * where the string is touched, so an edit does not split a multi-byte character. While a
 * composition runs, its preview is part of the text itself; it has to be erased before the next
 * preview or the final text goes in. Positions may be stale when the owner has replaced the text,
 * so the editing methods clamp them to its present length.
 */
#include "toolkit/widget/element/line_edit/controller.hpp"

#include <algorithm>

#include "toolkit/core/platform.hpp"

namespace toolkit::widget {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a code point.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Removes code points [a, b) of `s` (both clamped to its end).
void erase_code_points(std::string& s, std::uint64_t a, std::uint64_t b) {
  // Both offsets are taken before the erase, since it shifts the bytes that follow. An empty or
  // reversed range removes nothing.
  const std::size_t from = byte_offset_of(s, a);
  const std::size_t to = byte_offset_of(s, b);
  if (to > from) s.erase(from, to - from);
}

// The first `k` code points of `t`.
std::string_view first_code_points(std::string_view t, std::uint64_t k) { return t.substr(0, byte_offset_of(t, k)); }

}  // namespace

std::uint64_t code_point_count(std::string_view s) {
  std::uint64_t n = 0;
  for (char c : s) n += is_continuation(c) ? 0 : 1;
  return n;
}

// Steps over one lead byte and its continuation bytes per code point: in "aéb", k = 2 gives byte
// 3, because é takes two bytes. A k past the end gives the size of the string.
std::size_t byte_offset_of(std::string_view s, std::uint64_t k) {
  std::size_t i = 0;
  for (std::uint64_t step = 0; step < k && i < s.size(); ++step) {
    ++i;
    while (i < s.size() && is_continuation(s[i])) ++i;
  }
  return i;
}

bool LineEditController::handle_input(const core::KeyboardInput& event, core::Platform* clipboard) {
  if (const auto* t = std::get_if<core::TextInput>(&event)) {
    if (!t->composing) {
      // The final text replaces the preview. Cancelling puts the caret back where the preview
      // began, so the insertion lands in the same place.
      if (composition) {
        cancel_composition();
      } else {
        delete_selection();
      }
      insert_text(t->text);
    } else if (t->text.empty()) {
      cancel_composition();
    } else {
      set_composition(t->text);
    }
    return true;
  }
  const auto* k = std::get_if<core::KeyInput>(&event);
  if (k == nullptr || k->released) return false;
  // Apart from Escape, keys are left unhandled during a composition, so they cannot move the caret
  // or edit the text around the preview.
  if (composition) {
    if (k->code != core::key::kEscape) return false;
    cancel_composition();
    return true;
  }
  constexpr std::uint32_t kC = 6, kV = 25, kX = 27;
  switch (k->code) {
    case core::key::kA:
      if (!k->command) return false;
      select_all();
      return true;
    case kC:
      if (!k->command) return false;
      if (auto s = selected_text(); s && clipboard != nullptr) clipboard->set_clipboard_text(*s);
      return true;
    case kV:
      if (!k->command) return false;
      // The selection is deleted only once the clipboard has delivered text, so a failed paste
      // leaves it in place.
      if (auto s = clipboard != nullptr ? clipboard->clipboard_text() : std::nullopt) {
        delete_selection();
        insert_text(*s);
      }
      return true;
    case kX:
      if (!k->command) return false;
      if (auto s = selected_text()) {
        if (clipboard != nullptr) clipboard->set_clipboard_text(*s);
        delete_selection();
      }
      return true;
    // Enter is consumed without changing anything, which keeps the text on one line.
    case core::key::kEnter:
      return true;
    case core::key::kEscape:
      selection.reset();
      return true;
    case core::key::kBackspace:
      if (!delete_selection()) delete_backward();
      return true;
    case core::key::kDelete:
      if (!delete_selection()) delete_forward();
      return true;
    case core::key::kHome:
      move_to_start(k->shift);
      return true;
    case core::key::kEnd:
      move_to_end(k->shift);
      return true;
    case core::key::kLeft:
      move_left(k->shift);
      return true;
    case core::key::kRight:
      move_right(k->shift);
      return true;
    default:
      return false;
  }
}

void LineEditController::insert_text(std::string_view t) {
  if (t.empty()) return;
  const std::uint64_t n = code_point_count(text);
  if (n >= max_length) return;
  // Only the part that fits goes in: with `max_length` 10 and 8 code points present, inserting 5
  // keeps the first 2. The early return above keeps this subtraction from wrapping around.
  const std::uint64_t k = std::min(max_length - n, code_point_count(t));
  const std::uint64_t p = std::min(caret, n);
  text.insert(byte_offset_of(text, p), first_code_points(t, k));
  caret = p + k;
}

bool LineEditController::delete_selection() {
  // The selection is cleared in the same step as it is read, so no path leaves one behind that
  // refers to the shortened text.
  const std::optional<Selection> s = std::exchange(selection, std::nullopt);
  if (!s) return false;
  const std::uint64_t n = code_point_count(text);
  const std::uint64_t a = std::min(s->start, n);
  // Saturating: a selection from the owner's old text may reach past any length.
  const std::uint64_t end = s->length > UINT64_MAX - s->start ? UINT64_MAX : s->start + s->length;
  erase_code_points(text, a, std::min(end, n));
  caret = a;
  return true;
}

void LineEditController::delete_backward() {
  if (caret == 0 || text.empty()) return;
  // A caret beyond the end counts as the end: caret 9 in a text of 4 code points removes the one
  // at index 3.
  const std::uint64_t i = std::min(caret, code_point_count(text)) - 1;
  erase_code_points(text, i, i + 1);
  caret = i;
}

void LineEditController::delete_forward() {
  if (caret >= code_point_count(text)) return;
  erase_code_points(text, caret, caret + 1);
}

void LineEditController::move_left(bool extend) {
  if (!extend) {
    selection.reset();
    if (caret > 0) --caret;
    return;
  }
  if (!selection) {
    if (caret > 0) {
      selection = Selection{caret - 1, 1};
      --caret;
    }
    return;
  }
  Selection& s = *selection;
  // The caret marks the moving side of the selection. From {2, 3}, a caret at 2 grows it to {1, 4}
  // with the caret at 1, while a caret at 5 shrinks it to {2, 2} with the caret at 4.
  if (caret == s.start && s.start > 0) {
    s = Selection{s.start - 1, s.length + 1};
    caret = s.start;
  } else if (caret == s.start + s.length && s.length > 0) {
    s.length -= 1;
    --caret;
  }
}

void LineEditController::move_right(bool extend) {
  const std::uint64_t n = code_point_count(text);
  if (!extend) {
    selection.reset();
    if (caret < n) ++caret;
    return;
  }
  if (!selection) {
    if (caret < n) {
      selection = Selection{caret, 1};
      ++caret;
    }
    return;
  }
  Selection& s = *selection;
  // Mirror of `move_left`. Growing is tested first, so a selection shrunk to length 0, where the
  // caret is at both ends, opens again to the right.
  if (caret == s.start + s.length && s.start + s.length < n) {
    s.length += 1;
    ++caret;
  } else if (s.length > 0 && caret == s.start) {
    s = Selection{s.start + 1, s.length - 1};
    caret = s.start;
  }
}

void LineEditController::move_to_start(bool extend) {
  if (extend && caret > 0) {
    selection = Selection{0, caret};
  } else {
    selection.reset();
  }
  caret = 0;
}

void LineEditController::move_to_end(bool extend) {
  const std::uint64_t n = code_point_count(text);
  if (extend && caret < n) {
    selection = Selection{caret, n - caret};
  } else {
    selection.reset();
  }
  caret = n;
}

void LineEditController::select_all() {
  const std::uint64_t n = code_point_count(text);
  selection = Selection{0, n};
  caret = n;
}

std::optional<std::string> LineEditController::selected_text() const {
  if (!selection || selection->length == 0) return std::nullopt;
  const std::uint64_t n = code_point_count(text);
  const std::uint64_t a = std::min(selection->start, n);
  // Clamping the length to n - a, rather than adding it to the start first, keeps an oversized
  // stale selection from overflowing.
  const std::uint64_t b = a + std::min(selection->length, n - a);
  const std::size_t from = byte_offset_of(text, a);
  return text.substr(from, byte_offset_of(text, b) - from);
}

void LineEditController::set_composition(std::string_view c) {
  std::uint64_t p = 0;
  if (!composition) {
    // The first preview replaces the selection and starts at the caret; later ones start where the
    // first did and remove their predecessor.
    delete_selection();
    p = caret;
  } else {
    p = composition->start;
    erase_code_points(text, p, p + code_point_count(composition->text));
  }
  // Counted after the old preview is gone, so its length does not use up room for the new one.
  const std::uint64_t n = code_point_count(text);
  const std::uint64_t room = n >= max_length ? 0 : max_length - n;
  const std::string_view fitted = first_code_points(c, room);
  text.insert(byte_offset_of(text, p), fitted);
  // Stores the fitted text, not the requested one: later erasing relies on its length matching
  // what was really inserted.
  composition = Composition{p, std::string(fitted)};
  caret = p + code_point_count(fitted);
}

void LineEditController::cancel_composition() {
  const std::optional<Composition> c = std::exchange(composition, std::nullopt);
  if (!c) return;
  // Removes just the preview; a selection it replaced at the start is not restored.
  erase_code_points(text, c->start, c->start + code_point_count(c->text));
  caret = c->start;
}

}  // namespace toolkit::widget
