// make_assets <assets folder>: writes the program's start-up assets.
#include <cstdio>

#include "tools/make_assets/assets.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_assets <assets folder>\n");
    return 2;
  }
  if (auto done = tools::make_assets::write_all_assets(argv[1]); !done) {
    std::fprintf(stderr, "make_assets: %s\n", done.error().c_str());
    return 1;
  }
  return 0;
}
