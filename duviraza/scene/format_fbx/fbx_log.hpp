#pragma once

#include <string_view>

namespace duviraza::scene::fbx {

/// Writes one diagnostic line of the FBX importer to standard error:
/// "[formatio::fbx] " + `line` + a line feed. Any thread (one write call).
void fbx_log(std::string_view line);

}  // namespace duviraza::scene::fbx
