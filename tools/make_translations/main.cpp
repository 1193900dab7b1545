// make_translations <output.cpp> <header> <function> <locale>=<table file>...
// Turns a translation table's files (one per locale, in the order given)
// into the C++ source of the compiled-in table. Fails, naming the file and
// line, on a malformed file.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/generated_file.hpp"
#include "tools/make_translations/translation_file.hpp"

int main(int argc, char** argv) {
  using namespace tools::make_translations;
  if (argc < 5) {
    std::fprintf(stderr, "usage: make_translations <output.cpp> <header> <function> <locale>=<file>...\n");
    return 2;
  }
  std::vector<LocaleEntries> locales;
  for (int i = 4; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto eq = arg.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "make_translations: expected <locale>=<file>, got %s\n", arg.c_str());
      return 2;
    }
    const std::string path = arg.substr(eq + 1);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
      return 1;
    }
    std::stringstream content;
    content << in.rdbuf();
    auto entries = parse_translation_file(content.str());
    if (!entries) {
      std::fprintf(stderr, "%s:%zu: %s\n", path.c_str(), entries.error().line, entries.error().message.c_str());
      return 1;
    }
    locales.push_back({arg.substr(0, eq), std::move(*entries)});
  }
  const std::string source = table_source(argv[2], argv[3], std::move(locales));
  return support::write_generated_file(argv[1], source) ? 0 : 1;
}
