/*
 * Keeps one process-wide product descriptor and derives a slug from its display name. `set`
 * publishes a heap copy through an atomic pointer, `init` and `get` turn misuse into a message and
 * an abort, and `slug` reads through `get`. `make_slug` uses no shared state.
 */
#include "product/product.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace product {
namespace {

[[noreturn]] void fatal(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
  std::abort();
}

// The write-once cell. The descriptor is allocated once and never freed: it
// must outlive every reader, including those running during exit.
std::mutex g_store_mutex;
// Null until `set` succeeds. Writers take the mutex; readers only load the pointer.
std::atomic<const Product*> g_product{nullptr};

// The number categories are tested as well because decimal digits such as '2' are not alphabetic.
bool is_alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = static_cast<UCharCategory>(u_charType(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Full Unicode lower-case mapping of one code point (it may give several).
void append_lower(UChar32 c, std::string& out) {
  // A code point above U+FFFF takes two UTF-16 units.
  UChar in[2];
  int32_t in_len = 0;
  U16_APPEND_UNSAFE(in, in_len, c);
  UChar lowered[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = u_strToLower(lowered, 8, in, in_len, "", &status);
  // Eight UTF-16 units need at most 24 bytes of UTF-8, so 32 are enough.
  char utf8[32];
  int32_t written = 0;
  UErrorCode status8 = U_ZERO_ERROR;
  if (U_SUCCESS(status) && n <= 8)
    u_strToUTF8(utf8, sizeof utf8, &written, lowered, n, &status8);
  if (U_FAILURE(status) || n > 8 || U_FAILURE(status8)) {
    // Unreachable for a single code point; keep the character as it is.
    char raw[4];
    int32_t raw_len = 0;
    U8_APPEND_UNSAFE(raw, raw_len, c);
    out.append(raw, static_cast<std::size_t>(raw_len));
    return;
  }
  out.append(utf8, static_cast<std::size_t>(written));
}

}  // namespace

std::expected<void, Product> Product::set(Product descriptor) {
  std::lock_guard lock(g_store_mutex);
  // The test and the store share one lock, so of two concurrent calls exactly one stores its
  // descriptor.
  if (g_product.load(std::memory_order_acquire) != nullptr) return std::unexpected(descriptor);
  // The release store pairs with the acquire load in `get`: a thread that sees the pointer also
  // sees the filled descriptor.
  g_product.store(new Product(descriptor), std::memory_order_release);
  return {};
}

void Product::init(Product descriptor) {
  if (!set(descriptor)) fatal("Product already initialized");
}

const Product& Product::get() {
  const Product* p = g_product.load(std::memory_order_acquire);
  if (p == nullptr) fatal("Product not initialized");
  return *p;
}

std::string Product::slug() { return make_slug(get().display_name); }

std::string make_slug(std::string_view name) {
  std::string out;
  bool last_was_dash = false;
  const auto* s = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<int32_t>(name.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);  // c < 0 for an invalid sequence
    if (c >= 0 && is_alphanumeric(c)) {
      append_lower(c, out);
      last_was_dash = false;
    } else {
      // A dash is written at the first character of a run, and not while `out` is empty. "My Big
      // App!" becomes "my-big-app-", and the loop after this one removes the last dash.
      if (!out.empty() && !last_was_dash) out.push_back('-');
      last_was_dash = true;
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  if (out.empty()) out = "app";
  return out;
}

Product quoda_product() {
  return Product{
      .code_name = "tovlin",
      .product_id = "quoda",
      .display_name = "Quoda",
      .build_date = "2026-10-19",
      .document_extension = "qdx",
      .version = {1, 4, 3},
      .website = "https://brevanta.com/quoda",
      .community_chat = "https://discord.gg/brevanta",
  };
}

}  // namespace product
