// The platform's modal file dialogs over SDL3's asynchronous ones.

#include <mutex>

#include <SDL3/SDL.h>

#include "toolkit/backend/sdl3/sdl3_platform.hpp"

namespace toolkit::backend::sdl3 {

namespace {

// Filled by SDL's callback, which may run on another thread (zenity's helper).
struct DialogWait {
  std::mutex mutex;
  bool done = false;
  std::vector<std::filesystem::path> files;
  std::optional<std::string> failure;
};

void SDLCALL on_dialog_done(void* userdata, const char* const* files, int filter) {
  (void)filter;
  auto* wait = static_cast<DialogWait*>(userdata);
  std::lock_guard lock(wait->mutex);
  if (!files) {
    // A null list is an error (no dialog service, or it failed); an empty
    // one a cancel. SDL's error text belongs to the thread that set it,
    // which is this one: it is read here.
    const char* error = SDL_GetError();
    wait->failure = error && *error ? std::string(error) : std::string("no file dialog service");
  }
  // Zenity's cancel comes as one empty name (its empty output): no file.
  for (const char* const* f = files; f && *f; ++f)
    if (**f != '\0') wait->files.emplace_back(*f);
  wait->done = true;
}

struct DialogSpec {
  SDL_FileDialogType type = SDL_FILEDIALOG_OPENFILE;
  std::string title;
  std::optional<std::filesystem::path> location;
  std::vector<std::string> extensions;
  bool many = false;
};

core::DialogAnswer<std::vector<std::filesystem::path>> run_dialog(SDL_Window* window, const DialogSpec& spec) {
  // Filter strings must live until the dialog has answered.
  std::vector<SDL_DialogFileFilter> filters;
  for (const std::string& ext : spec.extensions) filters.push_back({ext.c_str(), ext.c_str()});
  const std::string location = spec.location ? spec.location->string() : std::string();
  DialogWait wait;
  SDL_PropertiesID props = SDL_CreateProperties();
  SDL_SetPointerProperty(props, SDL_PROP_FILE_DIALOG_WINDOW_POINTER, window);
  if (!filters.empty()) {
    SDL_SetPointerProperty(props, SDL_PROP_FILE_DIALOG_FILTERS_POINTER, filters.data());
    SDL_SetNumberProperty(props, SDL_PROP_FILE_DIALOG_NFILTERS_NUMBER, static_cast<Sint64>(filters.size()));
  }
  if (!location.empty()) SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_LOCATION_STRING, location.c_str());
  if (!spec.title.empty()) SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_TITLE_STRING, spec.title.c_str());
  SDL_SetBooleanProperty(props, SDL_PROP_FILE_DIALOG_MANY_BOOLEAN, spec.many);
  SDL_ShowFileDialogWithProperties(spec.type, on_dialog_done, &wait, props);
  for (;;) {
    {
      std::lock_guard lock(wait.mutex);
      if (wait.done) break;
    }
    SDL_PumpEvents();
    SDL_Delay(10);
  }
  SDL_DestroyProperties(props);
  if (wait.failure) return std::unexpected(core::DialogUnavailable{std::move(*wait.failure)});
  return std::move(wait.files);
}

// The first chosen path of a dialog that picks one.
core::DialogAnswer<std::optional<std::filesystem::path>> first_of(
    core::DialogAnswer<std::vector<std::filesystem::path>> files) {
  if (!files) return std::unexpected(std::move(files.error()));
  if (files->empty()) return std::nullopt;
  return files->front();
}

}  // namespace

core::DialogAnswer<std::vector<std::filesystem::path>> Sdl3WindowState::pick_files(const core::PickFilesDialog& d) {
  if (file_dialogs) return file_dialogs->pick_files(d);
  DialogSpec spec;
  spec.type = SDL_FILEDIALOG_OPENFILE;
  spec.location = d.start_folder;
  spec.extensions = d.extensions;
  spec.many = d.multiple;
  return run_dialog(window_, spec);
}

core::DialogAnswer<std::optional<std::filesystem::path>> Sdl3WindowState::save_file(const core::SaveFileDialog& d) {
  if (file_dialogs) return file_dialogs->save_file(d);
  DialogSpec spec;
  spec.type = SDL_FILEDIALOG_SAVEFILE;
  spec.title = d.title;
  if (d.start_folder) {
    spec.location = d.default_name.empty() ? *d.start_folder : *d.start_folder / d.default_name;
  } else if (!d.default_name.empty()) {
    spec.location = std::filesystem::path(d.default_name);
  }
  return first_of(run_dialog(window_, spec));
}

core::DialogAnswer<std::optional<std::filesystem::path>> Sdl3WindowState::pick_folder(const core::PickFolderDialog& d) {
  if (file_dialogs) return file_dialogs->pick_folder(d);
  DialogSpec spec;
  spec.type = SDL_FILEDIALOG_OPENFOLDER;
  spec.title = d.title;
  spec.location = d.start_folder;
  return first_of(run_dialog(window_, spec));
}

}  // namespace toolkit::backend::sdl3
