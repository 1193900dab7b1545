/*
 * Turns the core state into the panel's node tree in two independently scrolled parts: the
 * summary, buttons and export section above, the history below. The builders only read the state
 * and hang a ready-made response on each button, so a click delivers a command or dialog request
 * prepared when the panel was built. The saved-ago label is the exception to this static tree: it
 * keeps its own copy of the clock and renews its text as frames pass. A changed file, saved point
 * or undo list shows up once the panel is built from the state again.
 */
#include "ui/panels/document/document_panel.hpp"

// Sections: texts; the summary and the buttons; the history; the panel.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "application/command/document_command.hpp"
#include "application/i18n/translation.hpp"
#include "application/views/about_view.hpp"
#include "filesys/text.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "ui/panels/export/export_section.hpp"
#include "ui/panels/settings/settings_modal.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::panels::document {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
using application::command::DocumentCommand;
using application::command::HistoryCommand;
using application::i18n::tr;

namespace {

// ---------------------------------------------------------------------------
// Texts

std::string filled(std::string_view key, std::string_view name, std::string_view value) {
  // The array holds views, so `name` and `value` have to live until the substitution returns.
  // Callers may pass temporaries such as `std::to_string(s)`, which last to the end of the calling
  // expression.
  const application::i18n::Placeholder values[] = {{name, value}};
  return application::i18n::substitute_placeholders(tr(key), values);
}

std::string one_decimal(float value) {
  // The largest float has 39 digits before the point, so sign, point, decimal and terminator fit
  // with room to spare. The format rounds: 24.414 becomes "24.4".
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  return text;
}

// ---------------------------------------------------------------------------
// The summary and the buttons

// The saved-ago line: "Saved ..." for `seconds` since the last open or save,
// marked when the document differs from its file.
std::string saved_line(std::int64_t seconds, bool unsaved) {
  // The finished saved text goes into the marked sentence as its "time" value, so the translation
  // decides where the mark stands, as in "Saved 1 minutes ago (unsaved changes)".
  std::string saved = saved_ago_text(seconds);
  return unsaved ? filled("document.summary.unsaved_changes", "time", saved) : saved;
}

// The saved-ago line as a label that reads the clock every frame: the panel
// is built again only when a message changes what it shows, while the count
// moves on with time alone. Once a second the text is made again; only a
// changed one (past a minute, once a minute) is drawn again. The label's
// defaults are the body text's style.
class SavedAgoLabel final : public tw::Label {
 public:
  SavedAgoLabel(SummaryClock clock, std::chrono::steady_clock::time_point saved, bool unsaved)
      : Label(Label::create("")), clock_(std::move(clock)), saved_(saved), unsaved_(unsaved) {
    // Count and text are set together, so a first tick within the same second finds nothing to do.
    // `clock` must hold a callable, since it is called here already.
    seconds_ = elapsed();
    text = std::make_shared<const std::string>(saved_line(seconds_, unsaved_));
  }
  // The copy takes over the count along with the text, so it goes on from the same second. A new
  // text is a new string, not an edit of the old one, so copies don't disturb each other.
  std::unique_ptr<tk::Widget> clone_box() const override { return std::make_unique<SavedAgoLabel>(*this); }
  tk::NodeProperties properties(const tk::ToolkitContext& ctx) override {
    tk::NodeProperties p = Label::properties(ctx);
    // Replaces just the tick policy and keeps what the label set up; the count relies on these
    // ticks to move on between builds.
    p.tick = tk::TickPolicy::every_frame();
    return p;
  }
  void tick(tk::EventContext& ctx, tk::Duration dt) override {
    (void)dt;
    const std::int64_t seconds = elapsed();
    if (seconds == seconds_) return;
    // Stored before the texts are compared: from 60 to 119 seconds the line stays the same, and
    // storing it after that return would make the string again on every frame.
    seconds_ = seconds;
    std::string line = saved_line(seconds, unsaved_);
    if (text && *text == line) return;
    // The new text must be in place before the measuring below, which compares its extent on both
    // axes with that of the last layout. Without a toolkit or a layout to compare with, a relayout
    // is asked for.
    text = std::make_shared<const std::string>(std::move(line));
    // The layouts kept were made for the old text.
    cache = {};
    // A text of the same extent (most often: digits are of one width) is
    // only drawn again; another one lays the layer out again.
    const bool same_extent = ctx.toolkit && ctx.layout && measure_min(*ctx.toolkit, 0) == ctx.layout->measured_min[0] &&
                             measure_min(*ctx.toolkit, 1) == ctx.layout->measured_min[1];
    (same_extent ? ctx.changed.repaint : ctx.changed.relayout) = true;
  }

 private:
  std::int64_t elapsed() const {
    // The cast cuts toward zero, so 59.999 s counts as 59. A clock that reads earlier than the
    // save gives a negative count, which `saved_ago_text` turns into 0.
    return std::chrono::duration_cast<std::chrono::seconds>(clock_() - saved_).count();
  }

  // The label's own copy of the function. Whatever the callable refers to must outlive the label,
  // which calls it on every tick.
  SummaryClock clock_;
  // Fixed when the label is made, like the unsaved mark: a later save or edit reaches the text
  // through a new build, not through a tick.
  std::chrono::steady_clock::time_point saved_;
  bool unsaved_;
  std::int64_t seconds_ = 0;  ///< the count the text was last made for
};

tk::Node summary(const core::state::State& state, const SummaryClock& clock) {
  tk::Node column = tk::Node::create(1).with_grow(true, false);
  const auto& file = state.document.current_file();
  // With no file there is neither a name nor a save time to show, so the title stands alone and
  // the label with its clock isn't made.
  if (!file) return std::move(column).with_child(partials::title_label(tr("document.summary.no_document")));
  // The history's saved point, not its length, tells whether the document
  // differs from its file: a save keeps the undo steps.
  const bool unsaved = !state.history.is_at_saved_point();
  return std::move(column)
      .with_child(partials::title_label(tr("document.summary.currently_editing")))
      .with_child(partials::body_label(filesys::path_to_text(file->path().filename())).with_id("document_file_name"))
      .with_child(
          tk::Node::of<SavedAgoLabel>(clock, state.document.last_saved(), unsaved).with_id("document_saved_ago"));
}

// For commands that are complete with their tag. Open and Save As also carry a file and are made
// in their dialog callbacks instead.
tk::EventResponse post_command(std::uint64_t tag) {
  return tk::EventResponse::message(std::make_unique<DocumentCommand>(tag));
}

tk::EventResponse save_as_dialog() {
  tk::SaveFileRequest request;
  // The callback captures nothing, so it doesn't depend on the panel or the state that existed
  // when the button was built.
  request.callback = std::make_shared<std::function<tk::MessageList(const tk::DialogResult&)>>(
      [](const tk::DialogResult& chosen) {
        tk::MessageList out;
        // A cancelled dialog gives an empty result; the check keeps `front()` from reading an
        // empty list, and the empty message list posts nothing.
        if (!chosen.empty())
          out.push_back(std::make_unique<DocumentCommand>(DocumentCommand::carrying(
              DocumentCommand::kSaveAs, filesys::PersistentFile::file_system(chosen.front()))));
        return out;
      });
  tk::EventResponse response;
  response.platform_requests.emplace_back(std::move(request));
  return response;
}

tk::Node command_button(std::string_view key, std::string_view icon, tk::EventResponse on_click) {
  // The translation key is also the node's id, so a button can be found by the same id in every
  // language.
  return tw::Button::with_icon_and_label(tr(key), icon, std::move(on_click)).with_id(key);
}

tk::Node document_buttons(const core::state::State& state) {
  // New, Open and Save As come first in either case and the file's two buttons are appended, so
  // the first three keep their order when a file appears.
  auto grid = std::make_unique<tk::Grid>(3, 0);
  tk::Node node = tk::Node(std::move(grid))
                      .with_id("document_controller")
                      .with_grow(true, false)
                      .with_child(command_button("document.buttons.new", "app::document_new",
                                                 post_command(DocumentCommand::kNew)))
                      .with_child(command_button("document.buttons.open", "app::document_open", open_document_dialog()))
                      .with_child(command_button("document.buttons.save_as", "app::document_save_as", save_as_dialog()));
  // Without a file there is nothing to save to: the two buttons are absent.
  if (state.document.current_file())
    node = std::move(node)
               .with_child(command_button("document.buttons.save", "app::document_save",
                                          post_command(DocumentCommand::kSave)))
               .with_child(command_button("document.buttons.save_version", "app::document_save_version",
                                          post_command(DocumentCommand::kSaveVersion)));
  return node;
}

tk::Node settings_and_about(const core::state::State& state) {
  return tk::Node::create(0)
      .with_grow(true, false)
      .with_child(command_button("settings.button", "app::settings", settings::open_settings_modal(state, 0)))
      .with_child(application::views::about_button().with_id("splash.about.button"));
}

// ---------------------------------------------------------------------------
// The history

tk::Node redo_section(std::size_t redo) {
  // Expects at least one step to redo, which `history_area` checks. A single step has its own
  // wording without a number; from two on the count is filled in.
  const bool one = redo == 1;
  tk::Node line = partials::title_label(one ? tr("document.history.redo.one_action")
                                            : filled("document.history.redo.many_actions", "count", std::to_string(redo)));
  tw::Button button;
  button.style = tk::StyleSpec{3, 1, {}};
  // One click redoes the whole list: after three undone steps the button carries `redo(3)`. The
  // count is the one at building, so the panel must be built again when the history changes.
  button.on_click = tk::EventResponse::message(std::make_unique<HistoryCommand>(HistoryCommand::redo(redo)));
  tk::Node redo_button =
      tk::Node::of<tw::Button>(std::move(button))
          .with_child(partials::body_label(tr(one ? "document.history.redo.button_one" : "document.history.redo.button_all")))
          .with_id("redobtn");
  tk::Node column = tk::Node::create(1)
                        .with_grow(true, false)
                        .with_child(partials::body_label(tr("document.history.redo.header")))
                        .with_child(std::move(line))
                        .with_child(std::move(redo_button));
  return tw::separated_panel(std::move(column)).with_id("document_redo_warning").with_grow(true, false);
}

// `k` counts from 1 at the newest step, `position` from 0 at the oldest: of 25 steps the newest
// has k 1 and position 24.
tk::Node history_row(const core::state::history::HistoryRecorder& step, std::uint64_t k, std::uint64_t position) {
  // A step may have no entry. Its row then shows the fallback description and a size of 0 bytes,
  // and still carries its undo command.
  const application::history::HistoryEntry* entry = step.entry();
  const std::string label = entry ? entry->label : tr("document.history.entry.unknown_description");
  tw::Button button;
  button.style = tk::StyleSpec{3, 0, {}};
  // Undoes this row's step together with the k - 1 newer ones above it.
  button.on_click = tk::EventResponse::message(std::make_unique<HistoryCommand>(HistoryCommand::undo(k)));
  tk::Node row = tk::Node::of<tw::Button>(std::move(button))
                     .with_child(tk::Node::create(1)
                                     .with_child(partials::body_label(label))
                                     .with_child(partials::secondary_label(step_size_text(entry ? entry->size_on_disk : 0))))
                     .with_grow(true, false);
  // The row's identity is its step's place in the undo list, so its hover
  // and press state stay with it while the list does not change.
  row.id_hash = position + 1;
  return row;
}

tk::Node history_area(const core::state::State& state) {
  const auto& undo = state.history.undo_steps();
  const std::size_t redo = state.history.redo_steps().size();
  tk::Node area = tk::Node::create(1).with_grow(true, true);
  // Both lists must be empty for the message. After everything has been undone, the redo section
  // is shown alone.
  if (undo.empty() && redo == 0) {
    tw::Label empty = tw::Label::create(tr("document.history.empty"));
    empty.h_align = 1;
    return std::move(area).with_child(tk::Node::of<tw::Label>(std::move(empty)).with_grow(true, true));
  }
  // Added before the list and outside its scroll container, so the offer stays above the rows
  // while they scroll.
  if (redo > 0) area = std::move(area).with_child(redo_section(redo));
  if (undo.empty()) return area;
  tk::Node rows = tk::Node::create(1).with_id("document_history_flexbox").with_grow(true, false);
  // Older steps stay in the history without a row: of 25 steps, 25 down to 6 are listed.
  const std::size_t shown = std::min(undo.size(), kHistoryRows);
  for (std::size_t k = 1; k <= shown; ++k) {
    // `k` runs from 1 to at most the list's size, so the unsigned subtraction can't wrap. With 25
    // steps, k = 20 gives position 5, the sixth oldest.
    const std::size_t position = undo.size() - k;
    rows = std::move(rows).with_child(history_row(*undo[position], k, position));
  }
  return std::move(area).with_child(
      tk::Node::of<tw::ScrollContainer>(std::uint8_t{1}).with_grow(true, true).with_child(std::move(rows)));
}

}  // namespace

// ---------------------------------------------------------------------------
// The panel

std::string saved_ago_text(std::int64_t seconds) {
  // Clamped before the cases are chosen; otherwise -30 would fall into the first one and print a
  // negative count.
  const std::int64_t s = std::max<std::int64_t>(seconds, 0);
  if (s < 60) return filled("document.summary.saved_seconds_ago", "count", std::to_string(s));
  // Integer division drops the remainder: 119 s is 1 minute, 3599 s is 59.
  if (s < 3600) return filled("document.summary.saved_minutes_ago", "count", std::to_string(s / 60));
  return filled("document.summary.saved_hours_ago", "count", std::to_string(s / 3600));
}

std::string step_size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kKib = 1024;
  if (bytes < kKib) return filled("document.history.entry.size_bytes", "count", std::to_string(bytes));
  // The unit is chosen from the exact byte count, before rounding: 1048575 bytes is one short of a
  // megabyte, so it reads "1024.0 KB" and not "1.0 MB".
  if (bytes < kKib * kKib)
    return filled("document.history.entry.size_kb", "size", one_decimal(static_cast<float>(bytes) / 1024.0f));
  return filled("document.history.entry.size_mb", "size", one_decimal(static_cast<float>(bytes) / (1024.0f * 1024.0f)));
}

tk::EventResponse open_document_dialog() {
  // Just the callback is set; the single choice and the missing filters come from the request's
  // defaults.
  tk::PickFilesRequest request;
  request.callback = std::make_shared<std::function<tk::MessageList(const tk::DialogResult&)>>(
      [](const tk::DialogResult& chosen) {
        tk::MessageList out;
        if (!chosen.empty())
          out.push_back(std::make_unique<DocumentCommand>(DocumentCommand::carrying(
              DocumentCommand::kOpen, filesys::PersistentFile::file_system(chosen.front()))));
        return out;
      });
  tk::EventResponse response;
  response.platform_requests.emplace_back(std::move(request));
  return response;
}

tk::Node build_document_panel(const core::state::State& state) {
  // The function captures nothing, so the label can keep its copy for as long as it lives.
  return build_document_panel(state, [] { return std::chrono::steady_clock::now(); });
}

tk::Node build_document_panel(const core::state::State& state, SummaryClock clock) {
  tk::Node top = tk::Node::create(1)
                     .with_grow(true, false)
                     .with_child(tk::Node::of<tw::StyledBox>(tk::StyleSpec{0, 1, {}})
                                     .with_child(summary(state, clock))
                                     .with_grow(true, false))
                     .with_child(document_buttons(state))
                     .with_child(tw::node::separator())
                     .with_child(settings_and_about(state))
                     .with_child(tw::node::separator())
                     .with_child(export_::build_export_section(state));
  // Each part has its own scroll container, so scrolling a long undo list leaves the buttons where
  // they are.
  return tk::Node::create(1)
      .with_grow(true, true)
      .with_child(tk::Node::of<tw::ScrollContainer>(std::uint8_t{1}).with_grow(true, true).with_child(std::move(top)))
      .with_child(tw::node::separator())
      .with_child(history_area(state));
}

}  // namespace ui::panels::document
