#pragma once

#include "application/notification/notifications.hpp"
#include "core/model/model.hpp"
#include "core/state/editor/editor_host.hpp"
#include "core/state/editor/editor_state.hpp"
#include "core/state/history/history.hpp"

namespace core::state::asset {
class AssetLibrary;
}  // namespace core::state::asset

namespace core::state::editor {

/// The parts of the core state that the dispatcher and the operations read
/// and change, borrowed for one call: the document's model, the undo
/// history, the shared notification list, the editor's own fields and the
/// core state's side of the editor's calls. Built by the core state for each
/// dispatched action. Main thread.
struct EditorContext {
  core::model::Model& model;
  core::state::history::History& history;
  application::notification::Notifications& notifications;
  EditorState& editor;
  core::state::asset::AssetLibrary& assets;
  EditorHost& host;
};

}  // namespace core::state::editor
