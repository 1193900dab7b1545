#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace product {

/// Who the application built on the framework is. Text fields are static
/// strings (the descriptor never owns text). Immutable once stored.
struct Product {
  std::string_view code_name;           // "tovlin"
  std::string_view product_id;          // lower case, "quoda"
  std::string_view display_name;        // "Quoda"
  std::string_view build_date;          // "YYYY-MM-DD"
  std::string_view document_extension;  // without the dot, "qdx"
  std::array<std::uint64_t, 3> version;  // major, minor, patch
  std::string_view website;             // the maker's web site, shown by the about view
  std::string_view community_chat;      // the invitation to the maker's community chat

  /// Stores `descriptor` in the process-wide write-once cell. When the cell is
  /// already set, nothing changes and the descriptor is handed back as the
  /// error. A second concurrent call waits for the first, then fails. Any
  /// thread (the program entry calls it first thing on the main thread).
  static std::expected<void, Product> set(Product descriptor);

  /// `set`, ending the program with "Product already initialized" when the
  /// cell was already set (a programming error).
  static void init(Product descriptor);

  /// The stored descriptor (lives for the rest of the process). Ends the
  /// program with "Product not initialized" when nothing was stored. Any thread.
  static const Product& get();

  /// A lower-case identifier made from `display_name`: alphanumeric
  /// characters (Unicode letters and numbers) lowered, every other run of
  /// characters one "-", no leading or trailing dash, "app" when empty.
  /// Ends the program like `get` when nothing was stored. Any thread.
  static std::string slug();
};

/// The slug rule of `Product::slug` applied to any display name (UTF-8;
/// an invalid byte counts as a non-alphanumeric character). Pure; any thread.
std::string make_slug(std::string_view display_name);

/// The descriptor this application stores: "tovlin", "quoda", "Quoda",
/// "2026-10-19", "qdx", version 1.4.3, with the maker's web site and community
/// chat addresses.
Product quoda_product();

}  // namespace product
