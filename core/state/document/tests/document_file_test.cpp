// Saving and loading documents: models of every kind of content through
// every form of the file and every byte source, the rules for names and
// damaged files, the timing lines, and saves that fail half-way.
#include "core/state/document/document_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zstd.h>

#include <csignal>
#include <string>
#include <vector>

#include "core/model/codec/tests/codec_test_support.hpp"
#include "core/model/document/tests/document_test_support.hpp"
#include "core/model/surface/plane_mesh.hpp"
#include "filesys/testing/temp_tree.hpp"

namespace core::state::document {
namespace {

namespace fs = std::filesystem;
using filesys::testing::TempTree;
using codec_test::Bytes;
using core::model::Model;

// ---- models -----------------------------------------------------------------

// A model as it reads back: "transparent" is not stored.
Model as_read(Model model) {
  // Works on its own copy. Without this reset a model with a transparent set could not equal what
  // a load gives back, and the round trip would fail for a value the file does not hold.
  for (auto& set : model.texture_sets) set.transparent = false;
  return model;
}

// Large arrays: a surface of 180,000 triangles and a 512 x 512 float canvas
// (byte strings past 64 KiB, pages of a megabyte and more).
Model large_model() {
  using namespace core::model;
  // A grid of 301 x 301 points has 300 x 300 cells of two triangles each, which makes the 180,000.
  // The float canvas takes 512 x 512 x 16 bytes, that is 4 MiB.
  Model model = Model::make_empty();
  model.domains.custom.push_back(Domain::make("Height", CanvasFormat::FloatColor, DomainUsage::Bump));
  MeshSurface surface = MeshSurface::make(surface::build_plane_mesh(301, 301, 1.0f));
  surface.name = "Plane";
  surface.texture_set_idx = 0;
  model.surfaces.surfaces.push_back(std::move(surface));
  TextureSet set;
  set.name = "Large";
  set.reference_resolution = {512, 512};
  layer::CanvasLayer base;
  base.name = "Base";
  base.resolution = {512, 512};
  base.domain_storages = {
      layer::DomainStorage::canvas(document_test::counting_canvas(layer::PixelKind::R8, 512, 512, 3)),
      layer::DomainStorage::canvas(document_test::counting_canvas(layer::PixelKind::Rgba32F, 512, 512, 9))};
  set.layers.push_back(std::move(base));
  set.active_layer_idx = 0;
  model.texture_sets.push_back(std::move(set));
  return model;
}

struct NamedModel {
  const char* name;
  Model model;
};

// Each model must equal its reloaded self, so the rich one goes through `as_read` first. The name
// of each is printed with a failure.
std::vector<NamedModel> round_trip_models() {
  std::vector<NamedModel> models;
  models.push_back({"empty", Model::make_empty()});
  models.push_back({"one of everything, every storage and pixel kind", as_read(document_test::make_rich_model())});
  models.push_back({"large mesh and canvases", large_model()});
  return models;
}

// ---- the forms of a file ------------------------------------------------------

// The uncompressed form of a document file holding `model`.
Bytes plain_bytes(const Model& model) { return document_test::document_bytes(model); }

Bytes zstd_frame(const Bytes& content) {
  // `ZSTD_compressBound` gives the largest size the result can have, so the call cannot run out of
  // room; the buffer is then cut to the real length. On an error `n` would be an error code and
  // not a length, hence the check before the cut.
  Bytes out(ZSTD_compressBound(content.size()));
  const std::size_t n = ZSTD_compress(out.data(), out.size(), content.data(), content.size(), 3);
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(n);
  return out;
}

// A skippable frame (magic 0x184D2A5A, four bytes of payload) in front.
Bytes behind_skippable_frame(const Bytes& frame) {
  // Numbers are little-endian here: the first four bytes are the magic, the next four the payload
  // length. The real frame thus starts at byte 12, and a reader has to pass over the first frame
  // to find the document.
  return codec_test::concat({Bytes{0x5a, 0x2a, 0x4d, 0x18, 4, 0, 0, 0, 'q', 'o', 'd', 'a'}, frame});
}

class DocumentFile : public ::testing::Test {
 protected:
  // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
  // when the path is returned. An existing file of that name is replaced.
  fs::path write(const std::string& name, const Bytes& bytes) {
    const fs::path path = tree / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // A file that cannot be read gives no bytes, so a comparison with non-empty content also fails
  // when the file is gone.
  static Bytes read(const fs::path& path) {
    auto bytes = filesys::PersistentFile::file_system(path).read_bytes();
    return bytes ? *bytes : Bytes{};
  }
  // What a load of these bytes gives from a file and from memory; the test
  // fails where the two disagree.
  std::expected<Model, FileError> load_bytes(const Bytes& bytes) {
    // The same file name is used again on each call, so the previous bytes are overwritten. The
    // extension is the right one, which leaves the content alone to decide the outcome.
    auto from_file = load_document(filesys::PersistentFile::file_system(write("bytes.qdx", bytes)), "qdx");
    auto from_memory = read_document_from(std::span<const std::uint8_t>(bytes));
    EXPECT_EQ(from_file.has_value(), from_memory.has_value());
    if (from_file && from_memory) {
      EXPECT_TRUE(*from_file == *from_memory);
    }
    if (!from_file && !from_memory) {
      EXPECT_EQ(from_file.error(), from_memory.error());
    }
    // Either result would do when both agree; the EXPECTs above have already reported any
    // difference in success, model or error.
    return from_file;
  }
  // Turns success and failure into one string, so that a table row can state its expected result
  // as plain text.
  static std::string outcome(const std::expected<Model, FileError>& loaded) {
    return loaded ? "ok" : loaded.error().debug_string();
  }
  // The names of the entries of the test folder.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(tree.root())) out.push_back(e.path().filename().native());
    // A directory iterator gives entries in no fixed order, so they are sorted before a test
    // compares them with a list.
    std::sort(out.begin(), out.end());
    return out;
  }

  TempTree tree;
};

TEST_F(DocumentFile, SavedModelsLoadBackEqualFromEveryFormAndSource) {
  for (const auto& [name, model] : round_trip_models()) {
    SCOPED_TRACE(name);
    const fs::path path = tree / "saved.qdx";
    ASSERT_TRUE(save_document(filesys::PersistentFile::file_system(path), model));
    const Bytes saved = read(path);
    // Stops here when the file is shorter than the magic, because the next line takes its first
    // four bytes.
    ASSERT_GE(saved.size(), 4u);
    EXPECT_EQ(codec_test::to_hex(Bytes(saved.begin(), saved.begin() + 4)), "28 b5 2f fd") << "one Zstandard frame";
    // The first frame is as long as the whole file, so nothing follows it. The line after checks
    // that the frame header states no content size: a reader cannot learn from it how much will
    // come out.
    EXPECT_EQ(ZSTD_findFrameCompressedSize(saved.data(), saved.size()), saved.size());
    EXPECT_EQ(ZSTD_getFrameContentSize(saved.data(), saved.size()), ZSTD_CONTENTSIZE_UNKNOWN);

    auto loaded = load_document(filesys::PersistentFile::file_system(path), "qdx");
    ASSERT_TRUE(loaded) << loaded.error().debug_string();
    EXPECT_TRUE(*loaded == model);

    const Bytes plain = plain_bytes(model);
    // The four forms are the saved file, plain MessagePack, a frame made in one call and the same
    // frame behind a skippable one. `load_bytes` reads each both from a file and from memory.
    for (const Bytes& form : {saved, plain, zstd_frame(plain), behind_skippable_frame(zstd_frame(plain))}) {
      auto back = load_bytes(form);
      ASSERT_TRUE(back) << back.error().debug_string();
      EXPECT_TRUE(*back == model);
    }
  }
}

TEST_F(DocumentFile, DocumentRecordForms) {
  using codec_test::concat;
  const Bytes model = [] {
    const Bytes whole = plain_bytes(Model::make_empty());
    // The key in front takes seven bytes: one for the map of one entry, one for the string's
    // length and five for its letters. What is left is the bare model value, which the rows wrap
    // in other ways.
    return Bytes(whole.begin() + 7, whole.end());  // after 0x81 and "model"
  }();
  const Bytes key_model = codec_test::mp_str("model");
  const Bytes key_other = codec_test::mp_str("other");
  // In MessagePack 0x81 to 0x83 open maps of one to three entries and 0x90 to 0x92 arrays of none
  // to two; 0xc0 is nil. 0xc1 is never valid, so a reader that went on past the value would fail
  // on it.
  struct Row {
    const char* name;
    Bytes bytes;
    std::string outcome;
  } rows[] = {
      {"map", concat({{0x81}, key_model, model}), "ok"},
      {"one-element array", concat({{0x91}, model}), "ok"},
      {"extra keys before and after", concat({{0x83}, key_other, {0x92, 0x01, 0x02}, key_model, model, key_other, {0xc0}}),
       "ok"},
      {"model twice", concat({{0x82}, key_model, model, key_model, model}), "DeserializationError"},
      {"no model", concat({{0x81}, key_other, {0xc0}}), "DeserializationError"},
      {"empty array", {0x90}, "DeserializationError"},
      {"two-element array", concat({{0x92}, model, model}), "DeserializationError"},
      {"a number", {0x07}, "DeserializationError"},
      {"three bytes", {0x01, 0x02, 0x03}, "DeserializationError"},
      {"bytes after the value are not read", concat({{0x81}, key_model, model, {0xc1, 0xc1}}), "ok"},
      {"cut short", concat({{0x81}, key_model, Bytes(model.begin(), model.end() - 3)}), "DeserializationError"},
      {"compressed, cut short", [&] {
         Bytes frame = zstd_frame(concat({{0x81}, key_model, model}));
         // The frame still starts with its magic, so it is taken for compressed data and fails
         // during reading, not when the stream is set up.
         frame.resize(frame.size() - 4);
         return frame;
       }(),
       "DeserializationError"},
      {"compressed, damaged", [&] {
         Bytes frame = zstd_frame(concat({{0x81}, key_model, model}));
         // The first six bytes stay, among them the four of the magic, so the bytes still count as
         // Zstandard. XOR with a value other than zero changes each later byte.
         for (std::size_t i = 6; i < frame.size(); ++i) frame[i] ^= 0x5a;
         return frame;
       }(),
       "DeserializationError"},
      {"a skippable frame alone", Bytes{0x50, 0x2a, 0x4d, 0x18, 0, 0, 0, 0}, "DeserializationError"},
      {"empty", {}, "FileNotFound"},
  };
  for (const auto& row : rows) EXPECT_EQ(outcome(load_bytes(row.bytes)), row.outcome) << row.name;
}

TEST_F(DocumentFile, NamesMissingFilesAndTheLinesALoadPrints) {
  // The same valid document goes under several names, so any difference in outcome comes from the
  // name.
  const Bytes document = zstd_frame(plain_bytes(Model::make_empty()));
  write("cat.qdx", document);
  write("cat.QDX", document);
  write(".qdx", document);
  // The byte 0xff is not valid UTF-8. The error must still be printable, so the extension shows up
  // as the replacement character U+FFFD, the three bytes EF BF BD in the rows below.
  write("bad.\xff", document);
  write("empty.qdx", {});
  tree.dir("folder.qdx");
  // A wrong extension is refused before "Document Read" is printed, so those rows expect an empty
  // `out`. The others pass that check and print both lines, even when there is nothing to read.
  struct Row {
    const char* name;
    filesys::PersistentFile file;
    std::string outcome;
    std::string out;  // standard output, "<t>" standing for a time
    std::string err;
  } rows[] = {
      {"the document extension", filesys::PersistentFile::file_system(tree / "cat.qdx"), "ok",
       "Document Read PersistentFile { source: FileSystem(\"" + (tree / "cat.qdx").native() +
           "\") }\n  Read + deserialize: <t>\n",
       ""},
      {"another case", filesys::PersistentFile::file_system(tree / "cat.QDX"), "InvalidFileExtension(\"QDX\")", "",
       "Error: File extension 'QDX' does not match expected extension 'qdx'\n"},
      {"a dot name has no extension", filesys::PersistentFile::file_system(tree / ".qdx"), "InvalidFileExtension(\"\")",
       "", "Error: File has no extension, expected 'qdx'\n"},
      {"an extension that is no text", filesys::PersistentFile::file_system(tree / "bad.\xff"),
       "InvalidFileExtension(\"\xEF\xBF\xBD\")", "",
       "Error: File extension '\xEF\xBF\xBD' does not match expected extension 'qdx'\n"},
      {"empty", filesys::PersistentFile::file_system(tree / "empty.qdx"), "FileNotFound",
       "Document Read PersistentFile { source: FileSystem(\"" + (tree / "empty.qdx").native() +
           "\") }\n  Read + deserialize: <t>\n",
       ""},
      {"missing", filesys::PersistentFile::file_system(tree / "missing.qdx"), "FileNotFound",
       "Document Read PersistentFile { source: FileSystem(\"" + (tree / "missing.qdx").native() +
           "\") }\n  Read + deserialize: <t>\n",
       ""},
      {"a folder", filesys::PersistentFile::file_system(tree / "folder.qdx"), "FileNotFound",
       "Document Read PersistentFile { source: FileSystem(\"" + (tree / "folder.qdx").native() +
           "\") }\n  Read + deserialize: <t>\n",
       ""},
      {"embedded", filesys::PersistentFile::embedded("demo/cat.qdx"), "FileNotFound",
       "Document Read PersistentFile { source: Embedded(\"demo/cat.qdx\") }\n  Read + deserialize: <t>\n", ""},
  };
  // The time in a timing line is a number with two decimals and a unit.
  auto mask_times = [](std::string text) {
    static const std::string kLabel = "deserialize: ";
    // Each time found is replaced by "<t>", which does not contain the label, so searching on from
    // the next character comes to an end.
    for (auto at = text.find(kLabel); at != std::string::npos; at = text.find(kLabel, at + 1)) {
      const auto start = at + kLabel.size();
      const auto end = text.find('\n', start);
      const std::string time = text.substr(start, end - start);
      const auto dot = time.find('.');
      // All four units end in "s", and at least two characters must follow the dot. For "1.50s"
      // the dot is at 1, and 1 + 3 is within the length of 5.
      EXPECT_TRUE(dot != std::string::npos && dot + 3 <= time.size() && (time.ends_with("s"))) << time;
      text.replace(start, end - start, "<t>");
    }
    return text;
  };
  for (auto& row : rows) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const std::string got = outcome(load_document(row.file, "qdx"));
    // Both captures end before the first EXPECT, so a failure message is not swallowed by them.
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, row.outcome) << row.name;
    EXPECT_EQ(mask_times(out), row.out) << row.name;
    EXPECT_EQ(err, row.err) << row.name;
  }
}

TEST_F(DocumentFile, SaveReplacesTheFileOnlyWhenItIsComplete) {
  const fs::path path = tree / "kept.qdx";
  const Bytes old_content = zstd_frame(plain_bytes(Model::make_empty()));
  write("kept.qdx", old_content);

  // A value that refuses to be written part-way through: a paint colour
  // held for writing.
  Model model = as_read(document_test::make_rich_model());
  {
    // The borrow lasts until the end of the block and so covers the save. Writing the colour needs
    // to borrow it as well, which fails part-way through the model, when the temporary file
    // already exists.
    auto held = model.domains.custom[0].paint_color.try_borrow_mut();
    ASSERT_TRUE(held);
    auto saved = save_document(filesys::PersistentFile::file_system(path), model);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().error, FileError::Kind::SerializationError);
    EXPECT_EQ(saved.error().text(), "SerializationError: already mutably borrowed");
  }
  EXPECT_EQ(read(path), old_content) << "the old file is untouched";
  EXPECT_EQ(entries(), std::vector<std::string>{"kept.qdx"}) << "no temporary file is left behind";

  // A full disk: writes past 64 KiB fail as they would on a full file system.
  {
    struct sigaction ignore {}, previous {};
    // By default the system ends a process that writes past its file size limit. With the signal
    // ignored, the write returns an error instead, which the save can report.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // Lowers the soft limit alone, because an ordinary process may raise that again up to the hard
    // limit. Both the limit and the signal handler are put back before the first ASSERT, which
    // could otherwise leave them in force for later tests.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto saved = save_document(filesys::PersistentFile::file_system(path), large_model());
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    ASSERT_FALSE(saved);
    // The kind depends on when the failing write happens: while the encoder is still passing bytes
    // to the sink, or in `finish`, when the rest is flushed.
    EXPECT_TRUE(saved.error().error == FileError::Kind::SerializationError ||
                saved.error().error == FileError::Kind::CompressionError)
        << saved.error().text();
    EXPECT_NE(saved.error().reason, "");
  }
  EXPECT_EQ(read(path), old_content) << "the old file is untouched";
  EXPECT_EQ(entries(), std::vector<std::string>{"kept.qdx"}) << "no temporary file is left behind";

  // With the limit lifted and no borrow held, the same target can be written, so the earlier
  // failures did not block it.
  ASSERT_TRUE(save_document(filesys::PersistentFile::file_system(path), Model::make_empty()));
  EXPECT_NE(read(path), Bytes{}) << "a save that completes replaces the file";
}

TEST_F(DocumentFile, SaveRefusalsAndTimingLines) {
  ::testing::internal::CaptureStdout();
  // Creating the temporary file beside the target fails because the folder is missing, and an
  // embedded target is refused even before that. Both happen ahead of the encoding, so no time is
  // printed.
  auto into_missing_folder = save_document(filesys::PersistentFile::file_system(tree / "no" / "cat.qdx"), Model{});
  auto embedded = save_document(filesys::PersistentFile::embedded("demo/cat.qdx"), Model{});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "no timing line without a file to write";
  ASSERT_FALSE(into_missing_folder);
  EXPECT_EQ(into_missing_folder.error().error, FileError::Kind::FileWriteFailed);
  EXPECT_EQ(into_missing_folder.error().text(), "FileWriteFailed: No such file or directory");
  ASSERT_FALSE(embedded);
  EXPECT_EQ(embedded.error().text(), "FileWriteFailed");

  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(save_document(filesys::PersistentFile::file_system(tree / "cat.qdx"), Model::make_empty()));
  const std::string out = ::testing::internal::GetCapturedStdout();
  // `starts_with` also shows that nothing is printed before this line, and the line break in the
  // next search that the second label begins a line of its own.
  EXPECT_TRUE(out.starts_with("  Serialize: ")) << out;
  EXPECT_NE(out.find("\n  Compress + flush: "), std::string::npos) << out;
}

TEST(DocumentFileTimes, TwoDecimalsRoundedHalfUpInTheLargestUnit) {
  using std::chrono::nanoseconds;
  // For 1,005,000 ns the unit is ms, with 5,000 left over: (5,000 x 200 + 1,000,000) / 2,000,000
  // is 1, so "1.01ms". One nanosecond less gives 0 and "1.00ms". The unit is chosen before
  // rounding, so 999,999,999 ns stays in ms and prints "1000.00ms".
  const std::pair<std::int64_t, const char*> rows[] = {
      {1'500'000'000, "1.50s"}, {12'345'000, "12.35ms"},   {12'344'999, "12.34ms"}, {840'000, "840.00µs"},
      {12, "12.00ns"},          {0, "0.00ns"},             {999, "999.00ns"},       {1'000, "1.00µs"},
      {1'005'000, "1.01ms"},    {1'004'999, "1.00ms"},     {999'999'999, "1000.00ms"}, {61'000'000'000, "61.00s"},
  };
  for (const auto& [ns, text] : rows) EXPECT_EQ(format_elapsed(nanoseconds(ns)), text) << ns;
}

}  // namespace
}  // namespace core::state::document
