#include "tools/make_notices/notices.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <tuple>

namespace tools::make_notices {

namespace {

// ---- text helpers -------------------------------------------------------------

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Leading empty lines and trailing white space removed.
std::string trim_block(std::string_view s) {
  // Whole blank lines are removed rather than leading white space, so the first line of text keeps
  // its indentation. A remainder of nothing but blanks is emptied by the second loop.
  while (!s.empty()) {
    const auto nl = s.find('\n');
    if (nl == std::string_view::npos || !trim(s.substr(0, nl)).empty()) break;
    s.remove_prefix(nl + 1);
  }
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// The views point into the given text, which must outlive them. Text that ends in a newline yields
// one more, empty line, and empty text yields a single empty line.
std::vector<std::string_view> lines_of(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at <= s.size()) {
    const auto nl = s.find('\n', at);
    if (nl == std::string_view::npos) {
      out.push_back(s.substr(at));
      break;
    }
    out.push_back(s.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
bool contains_nocase(std::string_view text, std::string_view part) { return contains(lower(text), lower(part)); }

// ---- machine-readable copyright files ----------------------------------------------

struct Field {
  std::string name;  // lower case
  std::string first;
  std::vector<std::string> more;  // continuation lines, " ." read as empty
};
using Paragraph = std::vector<Field>;

std::vector<Paragraph> paragraphs_of(std::string_view text) {
  std::vector<Paragraph> out;
  Paragraph current;
  auto flush = [&] {
    // The vector is in an unspecified state after the move, so the clear below is needed before it
    // is filled again.
    if (!current.empty()) out.push_back(std::move(current));
    current.clear();
  };
  for (std::string_view line : lines_of(text)) {
    if (trim(line).empty()) {
      flush();
      continue;
    }
    if (line.front() == '#') continue;
    if (line.front() == ' ' || line.front() == '\t') {
      if (current.empty()) continue;
      // Just one leading blank is the continuation mark; deeper indentation belongs to the text
      // and stays.
      std::string_view rest = line.substr(1);
      current.back().more.push_back(trim(rest) == "." ? std::string() : std::string(rest));
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    current.push_back(Field{lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))), {}});
  }
  flush();
  return out;
}

// Names are stored in lower case, so the name asked for must be in lower case too. The first match
// wins, and the pointer is valid as long as the paragraph is.
const Field* field(const Paragraph& p, std::string_view name) {
  for (const Field& f : p)
    if (f.name == name) return &f;
  return nullptr;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    out += l;
    out += '\n';
  }
  return out;
}

// The names of a licence expression: split at " or ", " and " and commas.
std::vector<std::string> names_of(std::string_view expression) {
  static const std::regex separators(R"(\s*,\s*|\s+(?:or|and|OR|AND)\s+)");
  std::vector<std::string> out;
  const std::string e(expression);
  // The -1 asks for the pieces between the separators: "GPL-2+ or MIT, ISC" gives "GPL-2+", "MIT"
  // and "ISC". The iterators refer to the local copy, so it has to live through the loop.
  for (std::sregex_token_iterator it(e.begin(), e.end(), separators, -1), end; it != end; ++it) {
    std::string name(trim(it->str()));
    if (!name.empty()) out.push_back(std::move(name));
  }
  return out;
}

// Names of the shared licence texts a text points at, in order, each once.
std::vector<std::string> common_references(std::string_view text) {
  static const std::regex ref(R"(/usr/share/common-licenses/([A-Za-z0-9+_.-]+))");
  std::vector<std::string> out;
  const std::string t(text);
  for (std::sregex_iterator it(t.begin(), t.end(), ref), end; it != end; ++it) {
    // The pattern allows dots inside a name, as in "Apache-2.0", and so also takes the full stop
    // of a sentence. "GPL-3." is cut back to "GPL-3" before the check for duplicates.
    std::string name = (*it)[1].str();
    while (!name.empty() && name.back() == '.') name.pop_back();
    if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
  }
  return out;
}

// The shared texts a text points at, joined; none when it points at none that exist.
std::optional<std::string> common_texts(std::string_view text, const CommonLicenceReader& common) {
  if (!common) return std::nullopt;
  std::string out;
  for (const std::string& name : common_references(text)) {
    const auto t = common(name);
    if (!t) continue;
    if (!out.empty()) out += "\n\n";
    out += trim_block(clean_text(*t));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::string copyright_lines(const Field* copyright) {
  if (copyright == nullptr) return {};
  std::vector<std::string> lines;
  if (!copyright->first.empty()) lines.push_back(copyright->first);
  for (const std::string& l : copyright->more)
    if (!trim(l).empty()) lines.emplace_back(trim(l));
  std::string out;
  for (const std::string& l : lines) {
    const std::string low = lower(l);
    const bool marked = low.starts_with("copyright") || low.starts_with("(c)") || l.starts_with("\xC2\xA9");
    out += marked ? l : "Copyright " + l;
    out += '\n';
  }
  return out;
}

std::string sanitized_ref(std::string_view name) {
  std::string out = "LicenseRef-";
  // Characters other than letters, digits and dots become hyphens: "foo_bar+1.2" gives
  // "LicenseRef-foo-bar-1.2".
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) || c == '.' ? c : '-';
  return out;
}

// Returns nothing when the first paragraph has no format field or when no paragraph has both files
// and a licence; the caller then treats the file as free text.
std::optional<Licence> read_machine_readable(std::string_view text, const CommonLicenceReader& common) {
  const std::vector<Paragraph> paragraphs = paragraphs_of(text);
  if (paragraphs.empty() || field(paragraphs.front(), "format") == nullptr) return std::nullopt;
  const Paragraph* main = nullptr;
  for (const Paragraph& p : paragraphs) {
    const Field* files = field(p, "files");
    if (files == nullptr || field(p, "license") == nullptr) continue;
    std::vector<std::string> patterns = {files->first};
    patterns.insert(patterns.end(), files->more.begin(), files->more.end());
    bool all = false;
    for (const std::string& line : patterns)
      for (std::string_view rest = line; !rest.empty();) {
        rest = trim(rest);
        const auto space = rest.find_first_of(" \t");
        all |= rest.substr(0, space) == "*";
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space);
      }
    if (all) {
      main = &p;
      break;
    }
    // Without a "*" paragraph the first one with files and a licence is used, so this is set once
    // and the search goes on.
    if (main == nullptr) main = &p;
  }
  if (main == nullptr) return std::nullopt;
  const Field* licence = field(*main, "license");
  Licence out;
  out.id = spdx_id(licence->first);
  std::string body = trim_block(joined(licence->more));
  if (body.empty()) {
    // The texts sit in stand-alone paragraphs named like the expression's parts.
    for (const std::string& name : names_of(licence->first)) {
      for (const Paragraph& p : paragraphs) {
        const Field* l = field(p, "license");
        // Paragraphs with a files field are passed over, since their licence text belongs to those
        // files. The names are compared without regard to case.
        if (l == nullptr || field(p, "files") != nullptr || lower(l->first) != lower(name)) continue;
        const std::string part = trim_block(joined(l->more));
        if (part.empty()) continue;
        if (!body.empty()) body += "\n\n";
        body += part;
        break;
      }
    }
  }
  // The full shared texts take the place of the short notice that points at them. If none of them
  // can be read, the notice itself is used below.
  if (auto shared = common_texts(body, common)) {
    out.text = std::move(*shared);
    return out;
  }
  if (body.empty()) {
    out.text = trim_block(text);
    return out;
  }
  const std::string holders = copyright_lines(field(*main, "copyright"));
  out.text = holders.empty() ? body : holders + "\n" + body;
  return out;
}

// ---- GNU and other licence names ----------------------------------------------------

std::string spdx_name(std::string_view name) {
  // The keys must be in lower case, because the lookup lowers the name first.
  static const std::map<std::string, std::string> known = {
      {"expat", "MIT"},
      {"mit", "MIT"},
      {"bsd-2-clause", "BSD-2-Clause"},
      {"bsd-3-clause", "BSD-3-Clause"},
      {"bsd-4-clause", "BSD-4-Clause"},
      {"bsd-modified", "BSD-3-Clause"},
      {"isc", "ISC"},
      {"zlib", "Zlib"},
      {"apache-2", "Apache-2.0"},
      {"apache-2.0", "Apache-2.0"},
      {"bsl-1.0", "BSL-1.0"},
      {"boost-1.0", "BSL-1.0"},
      {"mpl-1.1", "MPL-1.1"},
      {"mpl-2.0", "MPL-2.0"},
      {"ftl", "FTL"},
      {"icu", "ICU"},
      {"unicode-dfs-2016", "Unicode-DFS-2016"},
      {"x11", "X11"},
      {"libpng", "Libpng"},
      {"libpng-2.0", "libpng-2.0"},
      {"cc0-1.0", "CC0-1.0"},
      {"ofl-1.1", "OFL-1.1"},
      {"hpnd", "HPND"},
      {"unlicense", "Unlicense"},
      {"curl", "curl"},
      {"public-domain", "LicenseRef-public-domain"},
  };
  if (auto it = known.find(lower(name)); it != known.end()) return it->second;
  static const std::regex gnu(R"((L?GPL|AGPL|GFDL)-([0-9]+)(\.[0-9]+)?(\+)?)", std::regex::icase);
  std::cmatch m;
  const std::string n(name);
  // The whole name has to match, so one with an unknown suffix is returned unchanged. "GPL-2"
  // becomes "GPL-2.0-only" and "LGPL-2.1+" becomes "LGPL-2.1-or-later": a missing minor version is
  // filled in as ".0", and the plus sign chooses the ending.
  if (std::regex_match(n.c_str(), m, gnu)) {
    std::string family = m[1].str();
    for (char& c : family) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string version = m[2].str() + (m[3].matched ? m[3].str() : ".0");
    return family + "-" + version + (m[4].matched ? "-or-later" : "-only");
  }
  return std::string(name);
}

}  // namespace

// Rewrites the expression word by word. "GPL-2+, ISC and Expat" becomes "GPL-2.0-or-later AND ISC
// AND MIT": the comma is cut from the first word and replaced by AND, while the written "and" is
// put in upper case. An empty expression gives an empty id.
std::string spdx_id(std::string_view expression) {
  std::string out;
  std::string_view rest = trim(expression);
  while (!rest.empty()) {
    const auto space = rest.find_first_of(" \t");
    std::string_view word = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : trim(rest.substr(space));
    bool comma = false;
    if (!word.empty() && word.back() == ',') {
      word.remove_suffix(1);
      comma = true;
    }
    if (word.empty()) continue;
    const std::string low = lower(word);
    if (!out.empty()) out += ' ';
    if (low == "or" || low == "and" || low == "with") {
      // Blanks of the word's length make room at the end of the output, and the transform then
      // overwrites them with the upper-case letters.
      out += std::string(word.size(), ' ');
      std::transform(word.begin(), word.end(), out.end() - static_cast<std::ptrdiff_t>(word.size()),
                     [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    } else {
      out += spdx_name(word);
    }
    // A comma between names lists them all: "A, B and C".
    if (comma && !rest.empty() && !lower(rest).starts_with("and") && !lower(rest).starts_with("or")) out += " AND";
  }
  return out;
}

// A reference to a shared licence text outranks the phrases, and the first reference alone decides
// the id. The phrases are tried in order and the first hit wins, so moving a test can change the
// result for a text that holds several licences.
std::optional<std::string> recognise_licence(std::string_view text) {
  const auto refs = common_references(text);
  if (!refs.empty()) {
    std::string id = spdx_name(refs.front());
    // The GNU texts are mostly granted for "any later version".
    if (id.ends_with("-only") && contains_nocase(text, "any later version")) id.replace(id.size() - 5, 5, "-or-later");
    return id;
  }
  if (contains(text, "Apache License") && contains(text, "Version 2.0")) return "Apache-2.0";
  if (contains(text, "Boost Software License")) return "BSL-1.0";
  if (contains(text, "Permission is hereby granted, free of charge")) return "MIT";
  if (contains(text, "This software is provided 'as-is'")) return "Zlib";
  // The clause about using the contributors' names tells the three-clause form from the two-clause
  // one.
  if (contains(text, "Redistribution and use in source and binary forms"))
    return contains(text, "Neither the name") || contains(text, "names of its contributors") ? "BSD-3-Clause"
                                                                                            : "BSD-2-Clause";
  if (contains(text, "Permission to use, copy, modify, and/or distribute this software for any purpose"))
    return "ISC";
  return std::nullopt;
}

Licence read_copyright(std::string_view text, std::string_view name, const CommonLicenceReader& common) {
  // Cleaning comes first so that both ways of reading see plain newlines and valid UTF-8, and the
  // texts they return need no further repair.
  const std::string clean = clean_text(text);
  if (auto l = read_machine_readable(clean, common)) return *l;
  Licence out;
  // The component's name is used just here, to build an id for a licence that was not recognised.
  out.id = recognise_licence(clean).value_or(sanitized_ref(name));
  out.text = trim_block(clean);
  // A free text keeps its copyright lines; the full texts it points at follow it.
  if (auto shared = common_texts(clean, common)) out.text += "\n\n" + *shared;
  return out;
}

std::string upstream_version(std::string_view version) {
  std::string_view v = trim(version);
  // The epoch ends at the first colon and the package revision starts at the last hyphen, so
  // "1:1.2-rc1-3" gives "1.2-rc1". A version without either stays whole.
  if (const auto colon = v.find(':'); colon != std::string_view::npos) v.remove_prefix(colon + 1);
  if (const auto dash = v.rfind('-'); dash != std::string_view::npos) v = v.substr(0, dash);
  // What follows a repackaging mark is cut with it: "2.3+dfsg1" becomes "2.3".
  for (std::string_view mark : {"+dfsg", "+ds", "+repack", "~dfsg", "~ds", ".dfsg"}) {
    if (const auto at = v.find(mark); at != std::string_view::npos) v = v.substr(0, at);
  }
  return std::string(v);
}

// Returns well-formed UTF-8 with "\n" as the line end. Control characters below 0x80 other than
// tab and newline are dropped, and a byte that does not belong to a valid sequence is read as
// Latin-1.
std::string clean_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '\r') {
        out += '\n';
        i += i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        continue;
      }
      if (c >= 0x20 || c == '\n' || c == '\t') out += static_cast<char>(c);
      // 0x7F has passed the test above and was just appended, so this removes that character and
      // the output cannot be empty here.
      if (c == 0x7F) out.pop_back();
      ++i;
      continue;
    }
    // The length of a well-formed UTF-8 sequence starting here, or 0.
    std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // A sequence cut off by the end of the text is not read past it; its bytes go to the Latin-1
    // case one at a time.
    if (n != 0 && i + n <= text.size()) {
      // Setting the length to 0 marks the sequence as invalid and also ends the loop.
      for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) n = 0;
      if (n == 3) {
        const auto c1 = static_cast<unsigned char>(text[i + 1]);
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) n = 0;  // overlong, surrogates
      } else if (n == 4) {
        const auto c1 = static_cast<unsigned char>(text[i + 1]);
        // Below 0x90 after 0xF0 the form is overlong, and from 0x90 after 0xF4 the value lies
        // above U+10FFFF.
        if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) n = 0;
      }
    } else {
      n = 0;
    }
    if (n != 0) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    // Latin-1: U+0080..U+00FF in two bytes.
    out += static_cast<char>(0xC0 | (c >> 6));
    // The byte 0xE9 becomes 0xC3 0xA9. Just one byte is consumed, so the next one is examined
    // afresh as a possible start.
    out += static_cast<char>(0x80 | (c & 0x3F));
    ++i;
  }
  return out;
}

std::string render_notices(std::vector<Component> components) {
  struct Section {
    std::string id;
    std::string text;
    std::set<std::pair<std::string, std::string>> users;
  };
  std::map<std::pair<std::string, std::string>, Section> by_text;
  for (Component& c : components) {
    const std::string text = trim_block(c.licence_text);
    // The id is part of the key, so equal texts under different ids stay separate sections. The
    // text is trimmed beforehand, so that differences in surrounding blank lines do not split a
    // section.
    Section& s = by_text[{c.licence_id, text}];
    s.id = c.licence_id;
    s.text = text;
    s.users.emplace(c.name, c.version);
  }
  std::vector<Section*> sections;
  // The pointers stay valid because the map is not changed after this.
  for (auto& [key, s] : by_text) sections.push_back(&s);
  std::sort(sections.begin(), sections.end(), [](const Section* a, const Section* b) {
    // Each section was created together with its first user, so begin() can be dereferenced.
    // Sorting by id and then by first user makes the output independent of the order in which the
    // components came in.
    return std::tie(a->id, *a->users.begin()) < std::tie(b->id, *b->users.begin());
  });
  std::string out;
  for (const Section* s : sections) {
    if (!out.empty()) out += '\n';
    out += "== " + s->id + " ==\n\nUsed by:\n";
    for (const auto& [name, version] : s->users) out += "  " + name + (version.empty() ? "" : " " + version) + "\n";
    out += "\n" + s->text + "\n\n---\n";
  }
  return out;
}

// Writes a source file with the text as an array of string views and a function that joins them.
// The function's definition stands outside any namespace, so its name may be given qualified.
std::string notices_source(std::string_view header, std::string_view function, std::string_view text) {
  // Counts bytes of the text, not the longer escaped form, and limits how many go into one array
  // element.
  constexpr std::size_t kLiteral = 16384;
  std::string out;
  out += "// Made by tools/make_notices at build time from the libraries the program links.\n";
  out += "#include \"" + std::string(header) + "\"\n\n#include <memory>\n#include <string>\n#include <string_view>\n\n";
  out += "namespace {\n\nusing namespace std::string_view_literals;\n\n";
  out += "constexpr std::string_view kParts[] = {\n";
  // An array of unknown size needs at least one initialiser, so empty text gets one empty part.
  if (text.empty()) out += "    \"\"sv,\n";
  std::size_t in_literal = 0;
  bool open = false;
  auto close = [&] {
    if (open) out += "\"sv,\n";
    open = false;
    in_literal = 0;
  };
  std::size_t line = 0;  // characters on the current source line
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!open) {
      out += "    \"";
      open = true;
      line = 0;
    } else if (line >= 100) {
      // Adjacent literals are joined by the compiler, so this break wraps the source line without
      // adding anything to the text.
      out += "\"\n    \"";
      line = 0;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      // An octal escape takes at most three digits, so writing all three keeps a digit that
      // follows in the text from being read as part of it. The byte 0xC3 is written as \303.
      static const char digits[] = "01234567";
      out += '\\';
      out += digits[(c >> 6) & 7];
      out += digits[(c >> 3) & 7];
      out += digits[c & 7];
    } else {
      out += ch;
    }
    ++line;
    // When a newline fills the part, closing it also clears the open flag, so the line break below
    // is skipped and the next character starts a new element.
    if (++in_literal == kLiteral) close();
    // A new source line after each text line keeps the file readable.
    if (c == '\n' && open) {
      out += "\"\n    \"";
      line = 0;
    }
  }
  // Ends the last part; it does nothing if the text filled that part exactly or was empty.
  close();
  out += "};\n\n}  // namespace\n\n";
  out += "std::shared_ptr<const std::string> " + std::string(function) + "() {\n";
  // In the generated function the static is initialised on the first call, so the parts are joined
  // once and later calls share the same string.
  out += "  static const std::shared_ptr<const std::string> text = [] {\n";
  out += "    std::string s;\n";
  out += "    for (std::string_view part : kParts) s += part;\n";
  out += "    return std::make_shared<const std::string>(std::move(s));\n";
  out += "  }();\n  return text;\n}\n";
  return out;
}

}  // namespace tools::make_notices
