// Prints what the image reader makes of each file it is given, one line a
// file: its path, the verdict ("ok" or the error's name), the picture's size
// and a hash of its pixels' bits, then the decode's time and the footprints
// the decode asked its gate about (pixels/sample bytes/input bytes, in the
// order asked; the gate admits every one). Run over the same files before
// and after a change to the reader, two outputs compared with diff (after
// cutting the time, `cut -f1-4,6`) show every file whose result or memory
// plan changed.
//
//   image_verdicts [--premultiply] <file or folder>...
//
// Folders are walked whole, their files in name order.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "duviraza/image/load.hpp"

namespace {

namespace fs = std::filesystem;

// FNV-1a over the bytes of the floats: equal only for the same bits.
std::uint64_t hash_pixels(const std::vector<mathlib::Vec4>& pixels) {
  std::uint64_t h = 14695981039346656037ull;
  const auto* p = reinterpret_cast<const unsigned char*>(pixels.data());
  const std::size_t n = pixels.size() * sizeof(mathlib::Vec4);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Admits every decode, noting what each asked.
class NotingGate final : public duviraza::image::DecodeGate {
 public:
  bool admit(const duviraza::image::DecodeFootprint& footprint) override {
    asked_ += (asked_.empty() ? "" : " ") + std::to_string(footprint.pixels) + "/" +
              std::to_string(footprint.sample_bytes) + "/" + std::to_string(footprint.input_bytes);
    return true;
  }
  std::string asked() const { return asked_.empty() ? "-" : asked_; }

 private:
  std::string asked_;
};

void report(const fs::path& path, bool premultiply) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  NotingGate gate;
  const auto start = std::chrono::steady_clock::now();
  const auto decoded = duviraza::image::decode_image_rgba32f(bytes, path.filename().string(), premultiply, gate);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (decoded)
    std::printf("%s\tok\t%ux%u\t%016llx\t%.1f ms\t%s\n", path.c_str(), decoded->width, decoded->height,
                static_cast<unsigned long long>(hash_pixels(decoded->pixels)), ms, gate.asked().c_str());
  else
    std::printf("%s\t%s\t-\t-\t%.1f ms\t%s\n", path.c_str(),
                std::string(duviraza::image::image_load_error_name(decoded.error())).c_str(), ms,
                gate.asked().c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool premultiply = false;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--premultiply") == 0) {
      premultiply = true;
      continue;
    }
    const fs::path arg(argv[i]);
    if (fs::is_directory(arg)) {
      for (const auto& entry : fs::recursive_directory_iterator(arg))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.push_back(arg);
    }
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) report(file, premultiply);
  return 0;
}
