// The program entry of Quoda.

#include <cstdio>

#include "launcher/placeholder_window.hpp"

int main() {
  auto report = launcher::run_placeholder_window({});
  if (!report) {
    std::fprintf(stderr, "%s\n", report.error().c_str());
    return 1;
  }
  return 0;
}
