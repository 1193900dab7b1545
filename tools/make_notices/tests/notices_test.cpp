// The notices tool: licence names, copyright files of both kinds, text cleaning,
// the rendered sections, the embedded source and the way from linked files to
// components through a package database made here.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

#include "filesys/testing/temp_tree.hpp"
#include "tools/make_notices/codemodel.hpp"
#include "tools/make_notices/components.hpp"
#include "tools/make_notices/dpkg_index.hpp"
#include "tools/make_notices/notices.hpp"

namespace tools::make_notices {
namespace {

namespace fs = std::filesystem;

const char kMitBody[] =
    " Permission is hereby granted, free of charge, to any person obtaining a copy\n"
    " of this software.\n"
    " .\n"
    " THE SOFTWARE IS PROVIDED \"AS IS\".\n";

// Builds a reader over a fixed map in place of the shared licence folder. The lambda holds its own
// copy of the map, so it outlives the argument; a name not in the map gives none, and an empty map
// acts as a system without shared texts.
CommonLicenceReader commons(std::map<std::string, std::string> texts) {
  return [texts](std::string_view name) -> std::optional<std::string> {
    auto it = texts.find(std::string(name));
    if (it == texts.end()) return std::nullopt;
    return it->second;
  };
}

// Names match whatever their case ("lgpl-3+"), a bare major version gains ".0", and "+" decides
// between "-or-later" and "-only". In "GPL-2+ or LGPL-2.1+" each name is converted by itself and
// the word between becomes "OR"; a comma counts as "AND".
TEST(LicenceNames, CopyrightFileNamesBecomeSpdxIdentifiers) {
  const std::pair<const char*, const char*> rows[] = {
      {"Expat", "MIT"},
      {"BSD-3-clause", "BSD-3-Clause"},
      {"BSD-Modified", "BSD-3-Clause"},
      {"bsd-2-clause", "BSD-2-Clause"},
      {"LGPL-2.1+", "LGPL-2.1-or-later"},
      {"GPL-2", "GPL-2.0-only"},
      {"GPL-3+", "GPL-3.0-or-later"},
      {"lgpl-3+", "LGPL-3.0-or-later"},
      {"public-domain", "LicenseRef-public-domain"},
      {"Zlib", "Zlib"},
      {"Apache-2.0", "Apache-2.0"},
      {"GPL-2+ or LGPL-2.1+", "GPL-2.0-or-later OR LGPL-2.1-or-later"},
      {"MIT and BSD-3-clause", "MIT AND BSD-3-Clause"},
      {"GPL-3+ with GCC-exception-3.1", "GPL-3.0-or-later WITH GCC-exception-3.1"},
      {"Apache-2.0, MIT", "Apache-2.0 AND MIT"},
      {"FooBar-1", "FooBar-1"},
      {"", ""},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(spdx_id(in), out) << in;
}

// Both BSD rows begin with the same words, so the clause "Neither the name of" has to decide for
// BSD-3-Clause. A GNU licence takes its version from the path it points at and becomes "-or-later"
// only when the "any later version" wording is there too.
TEST(LicenceNames, FreeTextIsRecognisedByItsWording) {
  const std::pair<const char*, std::optional<std::string>> rows[] = {
      {"Permission is hereby granted, free of charge, to any person", "MIT"},
      {"This software is provided 'as-is', without any express", "Zlib"},
      {"Redistribution and use in source and binary forms ... Neither the name of", "BSD-3-Clause"},
      {"Redistribution and use in source and binary forms, with or without", "BSD-2-Clause"},
      {"Permission to use, copy, modify, and/or distribute this software for any purpose", "ISC"},
      {"Licensed under the Apache License, Version 2.0", "Apache-2.0"},
      {"Boost Software License - Version 1.0", "BSL-1.0"},
      {"either version 2.1 of the License, or (at your option) any later version.\n"
       "see /usr/share/common-licenses/LGPL-2.1.",
       "LGPL-2.1-or-later"},
      {"under the terms of /usr/share/common-licenses/GPL-2", "GPL-2.0-only"},
      {"All rights reserved.", std::nullopt},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(recognise_licence(in), out) << in;
}

// The cuts combine: "1.5.4+dfsg2-5" loses "-5" and then "+dfsg2", and "2.74.6-2+deb12u3" loses all
// from its last "-". A "~rc1" belongs to the upstream version and stays.
TEST(Versions, TheUpstreamPartOfAPackageVersion) {
  const std::pair<const char*, const char*> rows[] = {
      {"1:2.3-4", "2.3"},          {"1.5.4+dfsg2-5", "1.5.4"}, {"3.2.10+ds-1", "3.2.10"},
      {"72.1-3", "72.1"},          {"2.0", "2.0"},             {"2.74.6-2+deb12u3", "2.74.6"},
      {"1.0~rc1-2", "1.0~rc1"},    {"1:1.2.13.dfsg-1", "1.2.13"}, {"", ""},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(upstream_version(in), out) << in;
}

// The rows hold std::string, not const char*, because one input has a NUL inside: its length of 6
// is given explicitly, as a plain literal would end after "nul". "\r\n" counts as one line end, so
// it gives one line feed and not two.
TEST(CleanText, LatinOneBecomesUtf8LineEndsBecomeLineFeedsAndControlsGo) {
  const std::pair<std::string, std::string> rows[] = {
      {"plain\n", "plain\n"},
      {"Copyright \xA9 J\xF6rg", "Copyright \xC2\xA9 J\xC3\xB6rg"},
      {"already \xC3\xB6 utf-8", "already \xC3\xB6 utf-8"},
      {"a\r\nb\rc", "a\nb\nc"},
      {"page\f\nnext\t\x01", "page\nnext\t"},
      {"cut \xE2\x82", "cut \xC3\xA2\xC2\x82"},  // a sequence cut short is Latin-1 too
      {std::string("nul\0in", 6), "nulin"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(clean_text(in), out) << in;
}

// The bundled Zlib paragraph stands before the "*" one, so taking simply the first "Files:"
// paragraph would fail here. The chosen paragraph names Expat without a text of its own, which
// sends the reader on to the stand-alone paragraph.
TEST(CopyrightFiles, MachineReadableMainParagraphWithAStandAloneLicenceText) {
  const std::string file = std::string(
                               "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
                               "Upstream-Name: foo\n\n"
                               "Files: src/bundled/*\n"
                               "Copyright: 1999 Someone Else\n"
                               "License: Zlib\n\n"
                               "Files: *\n"
                               "Copyright: 2010-2020 Ada Lovelace <ada@example.org>\n"
                               "           Copyright (c) 2021 Foo Team\n"
                               "License: Expat\n\n"
                               "License: Expat\n") +
                           kMitBody;
  const Licence l = read_copyright(file, "foo", commons({}));
  EXPECT_EQ(l.id, "MIT");
  EXPECT_EQ(l.text,
            "Copyright 2010-2020 Ada Lovelace <ada@example.org>\n"
            "Copyright (c) 2021 Foo Team\n\n"
            "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
            "of this software.\n\n"
            "THE SOFTWARE IS PROVIDED \"AS IS\".");
}

TEST(CopyrightFiles, ATextPointingAtASharedLicenceBecomesThatLicence) {
  const std::string file =
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\n"
      "Files: *\n"
      "Copyright: 2001 Bar\n"
      "License: LGPL-2.1+\n"
      " This library is free software.\n"
      " .\n"
      " On Debian systems, the complete text can be found in\n"
      " `/usr/share/common-licenses/LGPL-2.1'.\n";
  // The shared text starts with an empty line and ends with a form feed and a line feed. Trimming
  // takes whole blank lines at both ends but has to leave the two-space indent of the title line.
  const Licence l = read_copyright(file, "bar", commons({{"LGPL-2.1", "\n  GNU LESSER GENERAL PUBLIC LICENSE\n\f\n"}}));
  EXPECT_EQ(l.id, "LGPL-2.1-or-later");
  EXPECT_EQ(l.text, "  GNU LESSER GENERAL PUBLIC LICENSE");
  // Without the shared text the file's own words stay, after its copyright line.
  const Licence alone = read_copyright(file, "bar", commons({}));
  EXPECT_EQ(alone.text,
            "Copyright 2001 Bar\n\nThis library is free software.\n\nOn Debian systems, the complete text can be "
            "found in\n`/usr/share/common-licenses/LGPL-2.1'.");
}

// Covers the two fallbacks of machine-readable files: no paragraph for "*", and a licence name for
// which the file holds no text at all.
TEST(CopyrightFiles, WithoutFilesStarTheFirstFilesParagraphCountsAndBareLicencesKeepTheFile) {
  const std::string first =
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\n"
      "Files: lib/*\nCopyright: 2000 A\nLicense: ISC\n Permission to use, copy, modify.\n\n"
      "Files: tests/*\nCopyright: 2000 B\nLicense: MIT\n";
  const Licence l = read_copyright(first, "x", commons({}));
  EXPECT_EQ(l.id, "ISC");
  EXPECT_EQ(l.text, "Copyright 2000 A\n\nPermission to use, copy, modify.");

  // Nothing follows "License: public-domain" and no stand-alone paragraph defines it, so the only
  // words to show are the file itself.
  const std::string bare =
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\n"
      "Files: *\nCopyright: none\nLicense: public-domain\n";
  const Licence pd = read_copyright(bare, "x", commons({}));
  EXPECT_EQ(pd.id, "LicenseRef-public-domain");
  // The whole file comes back, field names included, less its final line feed.
  EXPECT_EQ(pd.text, bare.substr(0, bare.size() - 1));
}

TEST(CopyrightFiles, FreeTextKeepsItsWordsAndGainsTheSharedTextsItNames) {
  const std::string file =
      "This is the Debian package of libz.\n\n"
      "Copyright (C) 1995 Jean-loup Gailly\n\n"
      "This software is provided 'as-is', without any express or implied warranty.\n";
  const Licence z = read_copyright(file, "zlib", commons({}));
  EXPECT_EQ(z.id, "Zlib");
  EXPECT_EQ(z.text, file.substr(0, file.size() - 1));

  const std::string gnu = "Copyright 1991 FSF\nSee /usr/share/common-licenses/GPL-2 for the text.\n";
  const Licence g = read_copyright(gnu, "tool", commons({{"GPL-2", "GNU GENERAL PUBLIC LICENSE\n"}}));
  EXPECT_EQ(g.id, "GPL-2.0-only");
  EXPECT_EQ(g.text, "Copyright 1991 FSF\nSee /usr/share/common-licenses/GPL-2 for the text.\n\nGNU GENERAL PUBLIC LICENSE");

  const Licence unknown = read_copyright("All rights reserved.", "lib.x+y", commons({}));
  EXPECT_EQ(unknown.id, "LicenseRef-lib.x-y");
}

// The input order is mixed on purpose. Apache-2.0 comes first by identifier although it is given
// fourth, and the two MIT sections follow their first components, alpha before beta. beta has an
// empty version, so its line must end after the name without a trailing space.
TEST(Rendering, ComponentsSharingALicenceTextShareASectionInIdentifierOrder) {
  const std::vector<Component> components = {
      {"zeta", "1.0", "MIT", "MIT text A"},
      {"alpha", "2.1", "MIT", "MIT text A\n\n"},  // the same text once trimmed
      {"beta", "", "MIT", "MIT text B"},
      {"gamma", "3", "Apache-2.0", "Apache text"},
      {"alpha", "2.1", "MIT", "MIT text A"},  // listed once
  };
  EXPECT_EQ(render_notices(components),
            "== Apache-2.0 ==\n\nUsed by:\n  gamma 3\n\nApache text\n\n---\n"
            "\n"
            "== MIT ==\n\nUsed by:\n  alpha 2.1\n  zeta 1.0\n\nMIT text A\n\n---\n"
            "\n"
            "== MIT ==\n\nUsed by:\n  beta\n\nMIT text B\n\n---\n");
  // No components give an empty text, without a stray separator.
  EXPECT_EQ(render_notices({}), "");
}

// Reads the string literals of a generated source back (a small C literal decoder).
std::string literals_of(const std::string& source) {
  std::string out;
  // Reading is limited to the array's initialiser, so the quotes of the #include line are not
  // taken for text. If the marker is missing, both positions are npos, the loop does not run and
  // the result is empty. A sample text must not contain "};", which would end the search early.
  const auto begin = source.find("kParts[] = {");
  const auto end = source.find("};", begin);
  // True between an opening and a closing quote. What lies outside, such as commas and line
  // breaks, is dropped, which joins the separate literals into one text.
  bool in = false;
  for (std::size_t i = begin; i < end; ++i) {
    const char c = source[i];
    if (!in) {
      if (c == '"') in = true;
      continue;
    }
    if (c == '"') {
      in = false;
      continue;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // Stepping onto the escaped character here keeps an escaped quote from being taken for the end
    // of the literal.
    const char e = source[++i];
    if (e == 'n') out += '\n';
    else if (e == 't') out += '\t';
    else if (e >= '0' && e <= '7') {
      // Octal escapes are taken to have exactly three digits: "\303" gives 3 * 64 + 0 * 8 + 3 =
      // 195, the byte 0xC3.
      out += static_cast<char>(((e - '0') << 6) | ((source[i + 1] - '0') << 3) | (source[i + 2] - '0'));
      // `i` is at the first digit; two more steps reach the last one, and the loop's own increment
      // moves past it.
      i += 2;
    } else out += e;
  }
  return out;
}

TEST(EmbeddedSource, HoldsTheTextInAsciiLiteralsThatReadBackTheSame) {
  // Has each kind of character that needs an escape: quotes, a backslash, a tab, line feeds and a
  // two-byte UTF-8 letter.
  std::string text = "== MIT ==\n\n\"quoted\" back\\slash\ttab J\xC3\xB6rg\n";
  // At no more than 16384 bytes per literal, 40000 bytes need at least three, so the joining of
  // pieces is tested as well.
  text.append(40000, 'x');
  text.push_back('\n');
  const std::string source = notices_source("application/views/notices.hpp", "app::notices", text);
  EXPECT_NE(source.find("#include \"application/views/notices.hpp\""), std::string::npos);
  EXPECT_NE(source.find("std::shared_ptr<const std::string> app::notices() {"), std::string::npos);
  // ASSERT stops at the first byte outside ASCII; EXPECT could report thousands of failures for
  // one mistake.
  for (char c : source) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
  EXPECT_EQ(literals_of(source), text);
  EXPECT_EQ(literals_of(notices_source("h.hpp", "f", "")), "");
}

// A system root made here: a package database, copyright files, shared licence
// texts and a library installed by hand under usr/local.
class SystemRoot : public ::testing::Test {
 protected:
  // Each entry serves a case of the tests below: packages listed with and without an architecture
  // suffix, two binary packages from one source, a header-only package, a removed one, and
  // libraries that no package owns.
  void SetUp() override {
    write("var/lib/dpkg/info/libfoo1:amd64.list", "/.\n/usr/lib/x86_64-linux-gnu/libfoo.so.1.2.3\n");
    write("var/lib/dpkg/info/libfoo-dev:amd64.list", "/usr/lib/x86_64-linux-gnu/libfoo.so\n");
    // The list names the library under /lib while the file is made under usr/lib, as on a system
    // where /lib is merged into /usr.
    write("var/lib/dpkg/info/libbar2.list", "/lib/x86_64-linux-gnu/libbar.so.2\n/usr/lib/x86_64-linux-gnu/cmake/Bar\n");
    write("var/lib/dpkg/info/libhdr-dev.list", "/usr/lib/x86_64-linux-gnu/cmake/Hdr\n");
    // foo's binary version ends in "+b1", a rebuild mark that its source version in parentheses
    // lacks, so the tests can tell which one is read. libbar2 has no "Source:" field, and "gone"
    // has only its configuration files left.
    write("var/lib/dpkg/status",
          "Package: libfoo1\nStatus: install ok installed\nArchitecture: amd64\nSource: foo (1:1.2.3+dfsg-4)\n"
          "Version: 1:1.2.3+dfsg-4+b1\n\n"
          "Package: libfoo-dev\nStatus: install ok installed\nSource: foo (1:1.2.3+dfsg-4)\nVersion: 1:1.2.3+dfsg-4+b1\n\n"
          "Package: libbar2\nStatus: install ok installed\nVersion: 2.0-1\n\n"
          "Package: libhdr-dev\nStatus: install ok installed\nSource: hdr\nVersion: 0.9-1\n\n"
          "Package: gone\nStatus: deinstall ok config-files\nVersion: 9\n");
    write("usr/share/doc/libfoo1/copyright",
          std::string("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\n"
                      "Files: *\nCopyright: 2020 Foo\nLicense: Expat\n") +
              kMitBody);
    write("usr/share/doc/libbar2/copyright",
          "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\n"
          "Files: *\nCopyright: 2019 Bar\nLicense: GPL-2+\n See /usr/share/common-licenses/GPL-2.\n");
    write("usr/share/doc/libhdr-dev/copyright", "Boost Software License - Version 1.0\n");
    write("usr/share/common-licenses/GPL-2", "GNU GENERAL PUBLIC LICENSE, Version 2\n");
    write("usr/lib/x86_64-linux-gnu/libfoo.so.1.2.3", "elf");
    // The target is relative, so the link resolves inside the temporary tree and not on the
    // machine that runs the test.
    fs::create_symlink("libfoo.so.1.2.3", root_ / "usr/lib/x86_64-linux-gnu/libfoo.so");
    write("usr/lib/x86_64-linux-gnu/libbar.so.2", "elf");
    write("usr/local/lib/libWidget3.so.0.1", "elf");
    // The version of a library without a package can be found only here. The file is "widget3.pc"
    // while the library and its licence folder say "Widget3", so finding it has to ignore case.
    write("usr/local/lib/pkgconfig/widget3.pc", "Name: widget3\nVersion: 3.1.4\n");
    write("usr/local/share/licenses/Widget3/LICENSE.txt", "This software is provided 'as-is', without any warranty.\n");
    write("opt/mystery/libmystery.so", "elf");
  }
  void write(const std::string& rel, const std::string& content) { tree_.file(rel, content); }
  filesys::testing::TempTree tree_;
  // Initialised from `tree_`, so it must stay declared after it: members are initialised in
  // declaration order.
  const fs::path& root_ = tree_.root();
};

// Files are asked for under the folder their list does not use: libfoo is listed under /usr/lib
// and found under /lib, and libbar the other way round.
TEST_F(SystemRoot, TheIndexKnowsOwnersOnEitherSideOfTheMergedLibFolder) {
  const DpkgIndex index = DpkgIndex::load(root_);
  EXPECT_EQ(index.owner("/usr/lib/x86_64-linux-gnu/libfoo.so.1.2.3"), "libfoo1");
  EXPECT_EQ(index.owner("/lib/x86_64-linux-gnu/libfoo.so.1.2.3"), "libfoo1");
  EXPECT_EQ(index.owner("/usr/lib/x86_64-linux-gnu/libbar.so.2"), "libbar2");
  EXPECT_EQ(index.owner("/usr/lib/x86_64-linux-gnu/libnone.so"), std::nullopt);
  // A package is found with or without its architecture suffix. ASSERT is used because the lines
  // below dereference the result.
  ASSERT_NE(index.package("libfoo1:amd64"), nullptr);
  EXPECT_EQ(index.package("libfoo1")->source, "foo");
  EXPECT_EQ(index.package("libfoo1")->source_version, "1:1.2.3+dfsg-4");
  // Without a "Source:" field the source has the package's own name.
  EXPECT_EQ(index.package("libbar2")->source, "libbar2");
  // A removed package is not in the index, although the status file still lists it.
  EXPECT_EQ(index.package("gone"), nullptr);
}

// Eight paths give five components. libfoo.so and libfoo.so.1.2.3 belong to different packages but
// share the source "foo", so they count once; components keep the order in which they are first
// met, files before folders.
TEST_F(SystemRoot, LinkedFilesBecomeComponentsOnceEachWithTheirLicences) {
  const DpkgIndex index = DpkgIndex::load(root_);
  std::vector<std::string> warnings;
  const auto components = components_of(
      {"/usr/lib/x86_64-linux-gnu/libfoo.so", "/usr/lib/x86_64-linux-gnu/libfoo.so.1.2.3",
       "/usr/lib/x86_64-linux-gnu/libbar.so.2", "/usr/local/lib/libWidget3.so.0.1", "/opt/mystery/libmystery.so"},
      {"/usr/lib/x86_64-linux-gnu/cmake/Bar", "/usr/local/lib/cmake/Widget3", "/usr/lib/x86_64-linux-gnu/cmake/Hdr"},
      LicenceSources{root_, &index}, [&](std::string_view w) { warnings.emplace_back(w); });
  // The package folders add the header-only package only: Bar's is Bar's own,
  // Widget3's belongs to no package.
  ASSERT_EQ(components.size(), 5u);
  EXPECT_EQ(components[4].name, "hdr");
  EXPECT_EQ(components[4].licence_id, "BSL-1.0");
  EXPECT_EQ(components[0].name, "foo");
  EXPECT_EQ(components[0].version, "1.2.3");
  EXPECT_EQ(components[0].licence_id, "MIT");
  EXPECT_EQ(components[0].licence_text.substr(0, 18), "Copyright 2020 Foo");
  EXPECT_EQ(components[1].name, "libbar2");
  EXPECT_EQ(components[1].version, "2.0");
  EXPECT_EQ(components[1].licence_id, "GPL-2.0-or-later");
  EXPECT_EQ(components[1].licence_text, "GNU GENERAL PUBLIC LICENSE, Version 2");
  EXPECT_EQ(components[2].name, "Widget3");
  EXPECT_EQ(components[2].version, "3.1.4");
  EXPECT_EQ(components[2].licence_id, "Zlib");
  // With no package and no .pc file to ask, the name comes from the file name, less "lib" and
  // ".so".
  EXPECT_EQ(components[3].name, "mystery");
  EXPECT_EQ(components[3].licence_id, "NOASSERTION");
  // Exactly one warning, with the path as it was passed in and not below the temporary root.
  // Widget3's package folder has no owner either, yet it must cause none.
  EXPECT_EQ(warnings, (std::vector<std::string>{"make_notices: no licence found for /opt/mystery/libmystery.so"}));
}

TEST_F(SystemRoot, TheLinkLibrariesComeFromTheFileApiReply) {
  const fs::path build = root_ / "build";
  // An older index with an empty reply. CMake's file API takes the index whose name sorts last as
  // the current one; reading this one would find no codemodel.
  write("build/.cmake/api/v1/reply/index-2020-01-01T00-00-00-0000.json", "{\"reply\": {}}");
  write("build/.cmake/api/v1/reply/index-2026-01-01T00-00-00-0000.json",
        R"({"reply": {"codemodel-v2": {"kind": "codemodel", "jsonFile": "codemodel-v2-1.json"}}})");
  write("build/.cmake/api/v1/reply/codemodel-v2-1.json",
        R"({"configurations": [{"name": "Release", "targets": [
             {"name": "other", "jsonFile": "target-other.json"},
             {"name": "prog", "jsonFile": "target-prog.json"}]}]})");
  // Lies beside the build folder, not in it, because libraries inside the build folder count as
  // the program's own and are left out.
  const std::string libs = (root_ / "libs").string();
  write("libs/libquux.so", "elf");
  // Of nine fragments two libraries remain. The flags and the linker option are no libraries, the
  // relative path and libown.a belong to the build, "-lquux" is found through the "-L" folder,
  // "-lnowhere_to_be_found" nowhere, and the second libzstd.so is a repeat.
  write("build/.cmake/api/v1/reply/target-prog.json",
        R"({"link": {"commandFragments": [
             {"fragment": "-O2", "role": "flags"},
             {"fragment": "-L)" + libs + R"(", "role": "libraryPath"},
             {"fragment": "-Wl,-rpath,/usr/local/lib", "role": "libraries"},
             {"fragment": "toolkit/libtoolkit_core.a", "role": "libraries"},
             {"fragment": ")" + (build / "own/libown.a").string() + R"(", "role": "libraries"},
             {"fragment": "/usr/lib/x86_64-linux-gnu/libzstd.so", "role": "libraries"},
             {"fragment": "-lquux", "role": "libraries"},
             {"fragment": "-lnowhere_to_be_found", "role": "libraries"},
             {"fragment": "/usr/lib/x86_64-linux-gnu/libzstd.so", "role": "libraries"}]}})");
  const auto linked = linked_libraries(build, "prog");
  ASSERT_TRUE(linked) << linked.error();
  EXPECT_EQ(*linked, (std::vector<std::string>{"/usr/lib/x86_64-linux-gnu/libzstd.so", libs + "/libquux.so"}));
  // An unknown target and a folder without a reply are errors, not empty lists, so they cannot
  // pass for a program that links nothing.
  EXPECT_FALSE(linked_libraries(build, "missing"));
  EXPECT_FALSE(linked_libraries(root_ / "nothing", "prog"));
}

}  // namespace
}  // namespace tools::make_notices
