/*
 * Finds which libraries a CMake target links by following the JSON files of CMake's file API
 * reply: the newest index, the codemodel, then the target's own file. A first pass splits the link
 * fragments into libraries and search folders, so that the second can resolve each -l name against
 * the complete folder list. Unreadable files and bad JSON come back as messages.
 */
#include "tools/make_notices/codemodel.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace tools::make_notices {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::expected<json, std::string> read_json(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::unexpected(p.string() + ": cannot be read");
  // With exceptions turned off, a parse failure yields a discarded value, which the next line
  // turns into a message.
  json j = json::parse(in, nullptr, false);
  if (j.is_discarded()) return std::unexpected(p.string() + ": not JSON");
  return j;
}

// The string at `key` of an object, or "".
std::string text_at(const json& j, const char* key) {
  // A missing key, a value of another type and a non-object all give "", so callers need only one
  // test for emptiness.
  if (!j.is_object()) return {};
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The reply's index files, oldest first (their names hold the time they were written).
std::vector<fs::path> reply_indexes(const fs::path& build_dir) {
  std::vector<fs::path> indexes;
  std::error_code ec;
  // The error_code forms turn a missing reply folder into an empty list instead of an exception.
  for (fs::directory_iterator it(build_dir / ".cmake/api/v1/reply", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("index-") && name.ends_with(".json")) indexes.push_back(it->path());
  }
  // Directory order is unspecified, and linked_libraries takes the last entry as the newest.
  std::sort(indexes.begin(), indexes.end());
  return indexes;
}

}  // namespace

bool has_reply(const fs::path& build_dir) { return !reply_indexes(build_dir).empty(); }

std::expected<std::vector<std::string>, std::string> linked_libraries(const fs::path& build_dir, std::string_view target) {
  const fs::path reply = build_dir / ".cmake/api/v1/reply";
  const std::vector<fs::path> indexes = reply_indexes(build_dir);
  if (indexes.empty()) return std::unexpected(reply.string() + ": no file API reply (configure the build folder again)");
  auto index = read_json(indexes.back());
  if (!index) return std::unexpected(index.error());
  // Points into index, so index must stay alive and unchanged while this is used.
  const json* codemodel = nullptr;
  if (auto r = index->find("reply"); r != index->end() && r->is_object())
    if (auto c = r->find("codemodel-v2"); c != r->end()) codemodel = &*c;
  if (codemodel == nullptr || text_at(*codemodel, "jsonFile").empty())
    return std::unexpected(indexes.back().string() + ": no codemodel reply");
  auto model = read_json(reply / text_at(*codemodel, "jsonFile"));
  if (!model) return std::unexpected(model.error());
  std::string target_file;
  // Only the first configuration is searched for the target.
  if (auto cs = model->find("configurations"); cs != model->end() && cs->is_array() && !cs->empty())
    if (auto ts = (*cs)[0].find("targets"); ts != (*cs)[0].end() && ts->is_array())
      for (const json& t : *ts)
        if (text_at(t, "name") == target) target_file = text_at(t, "jsonFile");
  if (target_file.empty()) return std::unexpected("no target " + std::string(target) + " in the codemodel");
  auto t = read_json(reply / target_file);
  if (!t) return std::unexpected(t.error());

  std::vector<std::string> fragments, folders;
  if (auto link = t->find("link"); link != t->end() && link->is_object())
    if (auto fs_ = link->find("commandFragments"); fs_ != link->end() && fs_->is_array())
      for (const json& f : *fs_) {
        const std::string role = text_at(f, "role"), fragment = text_at(f, "fragment");
        if (role == "libraries") fragments.push_back(fragment);
        else if (role == "libraryPath" && fragment.starts_with("-L")) folders.push_back(fragment.substr(2));
      }
  // Added after the link line's own -L folders, so those are searched first.
  for (const char* d : {"/usr/local/lib", "/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/lib", "/lib"})
    folders.emplace_back(d);

  std::error_code ec;
  const fs::path build = fs::weakly_canonical(build_dir, ec);
  std::vector<std::string> out;
  auto add = [&](std::string path) {
    if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(std::move(path));
  };
  for (const std::string& f : fragments) {
    if (f.starts_with("-l")) {
      const std::string name = f.substr(2);
      // Every folder is tried for the .so before any is tried for the .a: for -lz, a libz.so in
      // the last folder wins over a libz.a in the first. A name found nowhere adds nothing.
      for (const char* suffix : {".so", ".a"}) {
        const auto found = std::find_if(folders.begin(), folders.end(), [&](const std::string& d) {
          return fs::exists(fs::path(d) / ("lib" + name + suffix), ec);
        });
        if (found != folders.end()) {
          add((fs::path(*found) / ("lib" + name + suffix)).string());
          break;
        }
      }
      continue;
    }
    if (f.starts_with("-") || !fs::path(f).is_absolute()) continue;
    const fs::path p = fs::weakly_canonical(f, ec);
    // A path inside the build folder has no leading "..": with /work/build as the build folder,
    // /work/build/lib/liba.a gives lib/liba.a and is skipped, while /usr/lib/libz.so gives
    // ../../usr/lib/libz.so and is kept.
    const auto rel = p.lexically_relative(build);
    if (!rel.empty() && !rel.native().starts_with("..")) continue;
    // Keeps the link line's own spelling; the resolved path serves only the test above.
    add(f);
  }
  return out;
}

}  // namespace tools::make_notices
