#pragma once

#include <memory>
#include <string>

namespace application::views {

/// The open-source notices compiled into the program: one section per licence
/// (a "== <licence> ==" line, "Used by:" with the components, the licence text
/// and a "---" line), made at build time from the libraries the program links
/// (tools/make_notices). Made once and shared: building a view every frame never
/// copies it. Any thread.
std::shared_ptr<const std::string> open_source_notices();

}  // namespace application::views
