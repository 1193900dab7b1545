#pragma once

// The open-source notices text and what it is made of: the licence of a
// component read from its copyright file (Debian's machine-readable format or
// free text), licence identifiers in SPDX form, and the rendering of the
// sections. Pure functions; any thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools::make_notices {

/// One component the program links: its name and version as the notices show
/// them, the identifier of its licence and the licence text.
struct Component {
  std::string name;
  std::string version;
  std::string licence_id;
  std::string licence_text;
};

/// Reads a file of the shared licence texts ("/usr/share/common-licenses/<name>")
/// by name; none when there is no such text.
using CommonLicenceReader = std::function<std::optional<std::string>(std::string_view name)>;

/// The licence of a component from its copyright file `text`.
///
/// A machine-readable file (a first paragraph with a "Format:" field): the
/// licence of the paragraph whose "Files:" holds "*" (else the first "Files:"
/// paragraph); its text is the paragraph's own licence text or the stand-alone
/// "License:" paragraphs of the names it gives, after the paragraph's copyright
/// lines. A free-text file: all of it, the identifier recognised from its wording.
/// Either way, a text that only points at shared licence texts
/// ("/usr/share/common-licenses/GPL-2") is replaced by those texts (then no
/// copyright lines go before it, so components under the same shared licence share
/// it), and a text naming none is kept as it is. `name` is the component's name,
/// used in the identifier when nothing is recognised.
struct Licence {
  std::string id;
  std::string text;
};
Licence read_copyright(std::string_view text, std::string_view name, const CommonLicenceReader& common);

/// The SPDX form of a licence name as copyright files write it: "Expat" → "MIT",
/// "BSD-3-clause" → "BSD-3-Clause", "LGPL-2.1+" → "LGPL-2.1-or-later", "GPL-2" →
/// "GPL-2.0-only", "public-domain" → "LicenseRef-public-domain"; "or", "and" and
/// "with" between names become "OR", "AND" and "WITH". Unknown names stay as written.
std::string spdx_id(std::string_view expression);

/// The licence a free text's wording shows (MIT, BSD-2-Clause, BSD-3-Clause, ISC,
/// Zlib, Apache-2.0, BSL-1.0, or the GNU licences it points at), or none.
std::optional<std::string> recognise_licence(std::string_view text);

/// The upstream part of a package version: without the epoch ("1:"), the
/// packaging revision (after the last "-") and repacking marks ("+dfsg", ".dfsg",
/// "+ds", "+repack" and what follows them).
std::string upstream_version(std::string_view version);

/// `text` made fit to show: valid UTF-8 (bytes that do not form UTF-8 are read as
/// Latin-1), line feeds for every line end, no control characters but tabs and
/// line feeds (the form feeds between pages of licence texts go).
std::string clean_text(std::string_view text);

/// The notices text: one section per licence identifier and distinct text, in
/// byte order of the identifiers (then of their first component), separated by an
/// empty line. A section: "== <id> ==", an empty line, "Used by:", one line
/// "  <name> <version>" per component (sorted, each once), an empty line, the
/// licence text, an empty line and "---".
std::string render_notices(std::vector<Component> components);

/// The C++ source defining `std::shared_ptr<const std::string> <function>()`,
/// declared in `header`, that returns `text` (made once, shared by every caller).
/// The text is stored as ASCII string literals of at most 16384 bytes each.
std::string notices_source(std::string_view header, std::string_view function, std::string_view text);

}  // namespace tools::make_notices
