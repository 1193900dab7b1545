/*
 * Turns the paths picked in a file dialog into editor import actions. The response only carries
 * the request with that conversion as its callback, so the actions are made once the dialog
 * answers.
 */
#include "ui/partials/reference_import.hpp"

#include <functional>
#include <memory>

#include "core/state/editor/editor_action.hpp"

namespace ui::partials {

namespace tk = toolkit::core;
namespace editor = core::state::editor;

tk::MessageList import_reference_files(const tk::DialogResult& files) {
  tk::MessageList out;
  out.reserve(files.size());
  for (const auto& path : files)
    out.push_back(editor::box_editor_action(editor::ImportReferenceImage{filesys::PersistentFile::file_system(path)}));
  return out;
}

tk::EventResponse import_reference_response() {
  // Only the callback is set; the request's other fields keep their defaults.
  tk::PickFilesRequest request;
  request.callback = std::make_shared<std::function<tk::MessageList(const tk::DialogResult&)>>(import_reference_files);
  tk::EventResponse response;
  response.platform_requests.emplace_back(std::move(request));
  return response;
}

}  // namespace ui::partials
