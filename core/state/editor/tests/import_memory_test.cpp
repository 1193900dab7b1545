// Scene and mesh imports when memory runs out.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "editor_test_support.hpp"
#include "support/sanitizer.hpp"

namespace editor_test {
namespace {

class ImportMemoryDeathTest : public EditorTest {
 protected:
  // In a child process: limits the address space to `headroom` bytes more
  // than is mapped, imports `file` in each way, and gives 0 when every
  // import failed with the out-of-memory text and left the document as it
  // was.
  int import_with_little_memory(const filesys::PersistentFile& file, rlim_t headroom) {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit limit{mapped + headroom, mapped + headroom};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
    const std::string name = file.path().filename().string();
    const std::pair<EditorAction, std::string> rows[] = {
        {ImportMeshSurface{file}, "Failed to import mesh surface from " + name + ": IoError(Cannot allocate memory)"},
        {ImportScene{file}, "Failed to import scene from " + name + ": IoError(Cannot allocate memory)"},
        {ImportSceneFile{file}, "Failed to import scene from " + name + ": IoError(Cannot allocate memory)"},
    };
    int failed = 0;
    for (const auto& [action, message] : rows) {
      clear_notifications();
      dispatch(action);
      if (messages() != std::vector<std::string>{message}) {
        std::fprintf(stderr, "expected \"%s\", got \"%s\"\n", message.c_str(), last_message().c_str());
        ++failed;
      }
    }
    if (!model.surfaces.surfaces.empty() || !model.texture_sets.empty() || editor.initial_setup ||
        editor.pending_import)
      ++failed;
    return failed == 0 ? 0 : 1;
  }
};

// Memory that runs out while a file is imported fails that import as a file
// that cannot be read does, and the program and the document go on as they
// were. The child process may map 32 MiB more than it has; the OBJ file of
// two million points takes 16 MB to read and more again for its points.
TEST_F(ImportMemoryDeathTest, MemoryRunningOutFailsTheImport) {
#ifdef QUODA_UNDER_SANITIZER
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#else
  std::string obj;
  obj.reserve(16'000'010);
  for (int i = 0; i < 2'000'000; ++i) obj += "v 0 0 0\n";
  obj += "f 1 2 3\n";
  write_bytes(tmp_ / "points.obj", obj);
  obj = {};
  const auto file = filesys::PersistentFile::file_system(tmp_ / "points.obj");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(import_with_little_memory(file, 32 << 20)), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace editor_test
