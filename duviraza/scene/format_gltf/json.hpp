#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace duviraza::scene::gltf {

/// A parsed JSON value. Numbers keep how they were written: a non-negative
/// integer without fraction or exponent that fits 64 bits is `Unsigned`, a
/// negative one that fits is `Signed`, everything else `Float`. Object keys
/// keep their order; a repeated key keeps its last value. Plain value.
class JsonValue {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };
  using Member = std::pair<std::string, JsonValue>;

  JsonValue() = default;
  static JsonValue boolean(bool b);
  static JsonValue unsigned_number(std::uint64_t v);
  static JsonValue signed_number(std::int64_t v);
  static JsonValue float_number(double v);
  static JsonValue string(std::string s);
  static JsonValue array(std::vector<JsonValue> items);
  static JsonValue object(std::vector<Member> members);

  Kind kind() const { return kind_; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_number() const { return kind_ == Kind::Unsigned || kind_ == Kind::Signed || kind_ == Kind::Float; }

  /// The member `key` of an object; null for a missing key or a non-object.
  const JsonValue* find(std::string_view key) const;
  JsonValue* find_mut(std::string_view key) { return const_cast<JsonValue*>(find(key)); }
  /// Sets (or adds) the member `key` of an object.
  void set(std::string_view key, JsonValue value);
  /// Element i of an array; null past the end or for a non-array.
  const JsonValue* at(std::uint64_t i) const;
  JsonValue* at_mut(std::uint64_t i);
  /// Number of array elements (0 for a non-array).
  std::size_t size() const { return kind_ == Kind::Array ? items_.size() : 0; }
  const std::vector<JsonValue>& items() const { return items_; }

  /// The value when it is an unsigned integer as written.
  std::optional<std::uint64_t> as_unsigned() const;
  /// Any number as a 64-bit float.
  std::optional<double> as_double() const;
  /// The text when it is a string.
  const std::string* as_string() const { return kind_ == Kind::String ? &text_ : nullptr; }

 private:
  Kind kind_ = Kind::Null;
  bool bool_ = false;
  std::uint64_t unsigned_ = 0;
  std::int64_t signed_ = 0;
  double float_ = 0;
  std::string text_;
  std::vector<JsonValue> items_;
  std::vector<Member> members_;
};

/// A syntax error: the reader's message and, when known, where it happened
/// (line from 1; column in bytes from 1, 0 at the start of a line).
struct JsonError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  /// The message, then " at line L column C".
  std::string to_string() const;
};

/// Parses one JSON value followed only by whitespace (space, tab, line
/// feed, carriage return). Strings must be valid UTF-8. At most 127 arrays
/// and objects may nest. Errors carry the messages "EOF while parsing a
/// value", "expected `,` or `]`", "trailing characters", "recursion limit
/// exceeded" and the like. Pure; any thread.
std::expected<JsonValue, JsonError> parse_json(std::span<const std::uint8_t> text);

}  // namespace duviraza::scene::gltf
