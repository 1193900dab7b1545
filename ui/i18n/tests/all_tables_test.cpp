// The three tables together: the keys they share, and every key the
// program's sources name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "application/i18n/tests/table_checks.hpp"
#include "core/i18n/translation.hpp"
#include "ui/i18n/translation.hpp"

namespace {

using namespace table_checks;

// The three tables read into maps of locale, key and text. What `table_of` reports on the way is
// dropped, so a malformed entry does not fail the tests that use this.
struct AllTables {
  Table core, framework, interface;
  AllTables() {
    Problems ignored;
    core = table_of(core::i18n::core_translation_table(), ignored);
    framework = table_of(application::i18n::framework_translation_table(), ignored);
    interface = table_of(ui::i18n::interface_translation_table(), ignored);
  }
};

TEST(AllTables, SharedKeyGroupsReadTheSame) {
  const AllTables t;
  for (const char* locale : {"en", "ja", "zh"}) {
    std::set<std::string> shared;
    for (const auto& [key, text] : t.framework.at(locale)) {
      if (auto it = t.core.at(locale).find(key); it != t.core.at(locale).end()) {
        shared.insert(key);
        EXPECT_EQ(it->second, text) << locale << " " << key;
      }
      // The interface table may share no key with the other two. The check reads its English texts
      // in every round, since English is the widest of its key lists.
      EXPECT_FALSE(t.interface.at("en").contains(key)) << key;
    }
    // The whole set is compared, so a newly shared key fails here just as a lost one does. Sharing
    // another key on purpose means adding it to this list.
    EXPECT_EQ(shared, (std::set<std::string>{"keymap_group.document", "keymap_group.inspector",
                                             "keymap_group.tool_override", "keymap_group.tweak",
                                             "keymap_group.viewport"}))
        << locale;
    for (const auto& [key, text] : t.core.at(locale)) EXPECT_FALSE(t.interface.at("en").contains(key)) << key;
  }
  // Sharing is by key, not by group: "keymap_group.action" exists in the core table alone,
  // although five other keys of its group are in both.
  EXPECT_TRUE(t.core.at("en").contains("keymap_group.action"));
  EXPECT_FALSE(t.framework.at("en").contains("keymap_group.action"));
  EXPECT_TRUE(t.framework.at("en").contains("keymap_entry.document_save"));
}

// A key map editor names a binding through the core table, then the
// framework table, then the key itself.
TEST(AllTables, KeymapNamesResolveCoreThenFramework) {
  // The locale set here would stay current after the test, so the last line puts "en" back. The
  // EXPECT macros do not return early, so that line is reached after a mismatch too.
  application::i18n::set_current_locale("ja");
  // The first result is the key of the second lookup. A key the core table lacks comes back
  // unchanged and gets its chance in the framework table; a text the core table did find is no
  // framework key and passes through as it is.
  const auto name = [](std::string_view key) {
    const std::string core_text = core::i18n::translate_key(key);
    return application::i18n::tr(core_text);
  };
  EXPECT_EQ(name("settings.keymap.radius"), "半径");
  EXPECT_EQ(name("keymap_entry.document_save"), "ドキュメントを保存");
  EXPECT_EQ(name("keymap_group.action"), "アクション");
  EXPECT_EQ(name("keymap_entry.nothing"), "keymap_entry.nothing");
  application::i18n::set_current_locale("en");
}

// Every translation key written in the program's sources is in a table.
TEST(AllTables, EveryKeyTheSourcesNameIsInATable) {
  namespace fs = std::filesystem;
  const AllTables t;
  std::set<std::string> groups;
  for (const Table* table : {&t.core, &t.framework, &t.interface})
    for (const auto& [key, text] : table->at("en")) groups.insert(key.substr(0, key.find('.')));
  // File names that share a first word with a group ("settings.toml").
  const std::set<std::string> file_extensions = {"toml", "bad", "zip", "qdx", "txt"};

  // Matches a whole quoted literal of at least two lower-case words joined by dots, with the key
  // in group 1. "asset.add_folder" matches; "app::close" does not, nor does a key put together at
  // run time.
  const std::regex literal(R"re("([a-z0-9_]+(\.[a-z0-9_]+)+)")re");
  std::vector<std::string> missing;
  int keys_seen = 0;
  const fs::path root = QUODA_SOURCE_DIR;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    // `continue` alone would still let the iterator descend, so recursion is switched off as well.
    // Test directories have to stay out because they name absent keys on purpose, such as
    // "keymap_entry.nothing" above.
    if (it->is_directory() && (name.starts_with("build") || name.starts_with(".") || name == "tests")) {
      it.disable_recursion_pending();
      continue;
    }
    const auto ext = it->path().extension();
    if (!it->is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
    std::ifstream in(it->path());
    std::stringstream s;
    s << in.rdbuf();
    const std::string source = s.str();
    for (std::sregex_iterator m(source.begin(), source.end(), literal), end; m != end; ++m) {
      const std::string key = (*m)[1];
      // A dotted literal counts as a key only when its first word is the first word of some table
      // key.
      if (!groups.contains(key.substr(0, key.find('.')))) continue;
      if (file_extensions.contains(key.substr(key.rfind('.') + 1))) continue;
      ++keys_seen;
      const bool found = t.core.at("en").contains(key) || t.framework.at("en").contains(key) ||
                         t.interface.at("en").contains(key);
      if (!found) missing.push_back(fs::relative(it->path(), root).string() + ": " + key);
    }
  }
  // Without this a scan that matched nothing would leave `missing` empty and pass the next check.
  EXPECT_GT(keys_seen, 40) << "the scan found the key map's keys";
  // Comparing with an empty list, not just testing for emptiness, prints each file and key on
  // failure.
  EXPECT_EQ(missing, std::vector<std::string>{});
}

}  // namespace
