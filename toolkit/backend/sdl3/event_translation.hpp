#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "toolkit/backend/sdl3/sdl3_platform.hpp"

union SDL_Event;

namespace toolkit::backend::sdl3 {

/// Translates one SDL3 event into `InputEvent`s for `App::input`, close requests
/// (`App::request_quit`, at most once per frame), dropped files (`App::open_file`,
/// or `pending_file` before the window exists), size and scale changes (the size
/// update), the system theme, focus and the pen hook upkeep. Returns `Success` once
/// `App::should_quit` answers true, otherwise `Continue`; never `Failure`. Main thread.
AppResult sdl3_handle_event(Sdl3Platform& platform, const SDL_Event& event);

/// Ends the pen's contact and releases its held buttons with events (buttons the
/// mouse also holds send nothing), then clears the pen state. Main thread.
void release_pen(Sdl3Platform& platform);

/// Sets pen button `button` (0 tip, 1, 2) to `pressed` with its events. Main thread.
void set_pen_button(Sdl3Platform& platform, int button, bool pressed);

/// Focus tracking and the pen hook upkeep, then the drain of the hook's packet ring
/// into pen events; run with each event and at the start of each frame. Main thread.
void update_pen_hook(Sdl3Platform& platform);

/// The slot of `finger_id`: the in-use slot holding it, else the first free slot
/// (now in use with the id); none when all ten are in use. Pure on `slots`.
std::optional<std::size_t> touch_slot_for(std::array<TouchSlot, 10>& slots, std::uint64_t finger_id);

/// The toolkit key code of an SDL3 scancode (its physical key), or none for keys
/// the toolkit does not use. Right Alt reports as left Alt (226). Pure.
std::optional<std::uint32_t> key_code_for_scancode(std::uint32_t scancode);

}  // namespace toolkit::backend::sdl3
