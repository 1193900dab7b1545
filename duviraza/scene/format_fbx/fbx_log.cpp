/*
 * The prefix, the text and the line feed are joined in one string, so a single `fwrite` carries
 * the whole line.
 */
#include "duviraza/scene/format_fbx/fbx_log.hpp"

#include <cstdio>
#include <string>

namespace duviraza::scene::fbx {

void fbx_log(std::string_view line) {
  std::string text = "[formatio::fbx] ";
  text.append(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace duviraza::scene::fbx
