// make_notices <output.cpp> <header> <function> <build dir> <program> <packages> <cmake> [<root>]
// Writes the C++ source of the open-source notices compiled into <program>: its
// link libraries come from CMake's file API reply in <build dir>, the folders of
// the packages whose headers it compiles in from the file <packages> (one folder
// a line); their licences are read from the system under <root> (default "/").
// The output is rewritten only when it changes.
//
// The file API answers only queries present when a configuration starts, so the
// first configuration of a new build folder (which writes the query) leaves no
// reply; the tool then configures the folder once more with <cmake>.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/generated_file.hpp"
#include "tools/make_notices/codemodel.hpp"
#include "tools/make_notices/components.hpp"

namespace {

// Runs `<cmake> <build dir>` (no shell) and waits; true when it succeeded.
bool configure_again(const char* cmake, const char* build_dir) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // Its output would mix with the build's: only failures matter, on stderr.
    std::freopen("/dev/null", "w", stdout);
    execl(cmake, cmake, build_dir, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tools::make_notices;
  if (argc < 8 || argc > 9) {
    std::fprintf(stderr,
                 "usage: make_notices <output.cpp> <header> <function> <build dir> <program> <packages> <cmake> "
                 "[<root>]\n");
    return 2;
  }
  auto linked = linked_libraries(argv[4], argv[5]);
  if (!linked && !has_reply(argv[4]) && configure_again(argv[7], argv[4])) linked = linked_libraries(argv[4], argv[5]);
  if (!linked) {
    std::fprintf(stderr, "make_notices: %s\n", linked.error().c_str());
    return 1;
  }
  std::vector<std::string> packages;
  std::ifstream in(argv[6], std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) packages.push_back(line);
  }
  LicenceSources sources;
  if (argc == 9) sources.root = argv[8];
  const DpkgIndex index = DpkgIndex::load(sources.root);
  sources.index = &index;
  const auto components = components_of(*linked, packages, sources, [](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  });
  const std::string source = notices_source(argv[2], argv[3], render_notices(components));
  return support::write_generated_file(argv[1], source) ? 0 : 1;
}
