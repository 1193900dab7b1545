#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace core::model {

/// An immutable text shared by reference count (domain names, export name
/// formats, reference image names): copies of a record never copy the text.
/// Compares by content. Any thread (the text never changes).
class SharedText {
 public:
  /// The empty text (shares one process-wide empty string; no allocation).
  SharedText();
  explicit SharedText(std::string text);
  explicit SharedText(std::string_view text) : SharedText(std::string(text)) {}
  explicit SharedText(const char* text) : SharedText(std::string(text)) {}

  const std::string& str() const { return *text_; }
  std::string_view view() const { return *text_; }

  friend bool operator==(const SharedText& a, const SharedText& b) { return a.str() == b.str(); }

 private:
  std::shared_ptr<const std::string> text_;
};

}  // namespace core::model
