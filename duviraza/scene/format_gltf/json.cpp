/*
 * Turns JSON text into a tree of values, and gives those values their factories, lookups and
 * number conversions. The reader makes one forward pass by recursive descent: the first byte of a
 * value picks the routine for a word, string, number, array or object, and the last two go back to
 * the picker for their contents. The routines share a byte position, which each leaves just past
 * what it consumed, and a count of open containers. The first error is handed up through every
 * caller and ends the parse, so no partial tree comes out.
 */
#include "duviraza/scene/format_gltf/json.hpp"

#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "support/text.hpp"

namespace duviraza::scene::gltf {

// ---- values --------------------------------------------------------------

JsonValue JsonValue::boolean(bool b) {
  JsonValue v;
  v.kind_ = Kind::Bool;
  v.bool_ = b;
  return v;
}
JsonValue JsonValue::unsigned_number(std::uint64_t n) {
  JsonValue v;
  v.kind_ = Kind::Unsigned;
  v.unsigned_ = n;
  return v;
}
JsonValue JsonValue::signed_number(std::int64_t n) {
  JsonValue v;
  v.kind_ = Kind::Signed;
  v.signed_ = n;
  return v;
}
JsonValue JsonValue::float_number(double n) {
  JsonValue v;
  v.kind_ = Kind::Float;
  v.float_ = n;
  return v;
}
JsonValue JsonValue::string(std::string s) {
  JsonValue v;
  v.kind_ = Kind::String;
  v.text_ = std::move(s);
  return v;
}
JsonValue JsonValue::array(std::vector<JsonValue> items) {
  JsonValue v;
  v.kind_ = Kind::Array;
  v.items_ = std::move(items);
  return v;
}
JsonValue JsonValue::object(std::vector<Member> members) {
  JsonValue v;
  v.kind_ = Kind::Object;
  v.members_ = std::move(members);
  return v;
}

// Linear scan in member order. The pointer refers into this object's own storage, so a later `set`
// that adds a key may reallocate the list and leave it dangling.
const JsonValue* JsonValue::find(std::string_view key) const {
  if (kind_ != Kind::Object) return nullptr;
  for (const auto& [k, value] : members_)
    if (k == key) return &value;
  return nullptr;
}

// An existing key keeps its place and only its value changes. The kind is neither checked nor
// changed: on a non-object the member would be stored but `find` would still return null, so call
// this on objects only.
void JsonValue::set(std::string_view key, JsonValue value) {
  for (auto& [k, v] : members_) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  members_.emplace_back(std::string(key), std::move(value));
}

// The range check is done on the full 64-bit index before subscripting, so an index read from a
// document can be passed in directly.
const JsonValue* JsonValue::at(std::uint64_t i) const {
  return kind_ == Kind::Array && i < items_.size() ? &items_[i] : nullptr;
}

JsonValue* JsonValue::at_mut(std::uint64_t i) {
  return kind_ == Kind::Array && i < items_.size() ? &items_[i] : nullptr;
}

// Depends on the spelling, not just the value: 3 is accepted, but 3.0 and 3e0 are `Float` and -0
// is `Signed`, so all of these give nothing.
std::optional<std::uint64_t> JsonValue::as_unsigned() const {
  if (kind_ == Kind::Unsigned) return unsigned_;
  return std::nullopt;
}

// Integers beyond 2^53 may be rounded here, because a double has 53 bits of precision.
std::optional<double> JsonValue::as_double() const {
  switch (kind_) {
    case Kind::Unsigned: return static_cast<double>(unsigned_);
    case Kind::Signed: return static_cast<double>(signed_);
    case Kind::Float: return float_;
    default: return std::nullopt;
  }
}

std::string JsonError::to_string() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// ---- reader --------------------------------------------------------------

namespace {

// Bounds the recursion between values and containers, and with it the stack that nested brackets
// can use: 127 open containers pass, and opening the 128th fails.
constexpr int kMaxDepth = 127;

// Parses one document. The text is borrowed and must outlive the reader, but the values built from
// it own copies of their strings.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> text) : s_(text) {}

  // Whitespace before the value is skipped by `parse_value`; here only whitespace may follow it.
  // For "1 2" the error is reported at column 3.
  std::expected<JsonValue, JsonError> parse_document() {
    auto value = parse_value();
    if (!value) return value;
    skip_ws();
    if (pos_ < s_.size()) return fail_here("trailing characters");
    return value;
  }

 private:
  using Result = std::expected<JsonValue, JsonError>;

  // Error at the byte at `pos_` (1-based column of that byte), or, at the
  // end, at the last byte read.
  std::unexpected<JsonError> fail_at(std::size_t at, const char* message) const {
    std::size_t line = 1, line_start = 0;
    const std::size_t end = at < s_.size() ? at : s_.size();
    for (std::size_t i = 0; i < end; ++i)
      if (s_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    // At the end of the text there is no byte to point at, so the column is the length of the last
    // line: 2 for "[1", and 0 when the text ends in a line feed.
    const std::size_t column = at < s_.size() ? at - line_start + 1 : end - line_start;
    return std::unexpected(JsonError{message, line, column});
  }
  std::unexpected<JsonError> fail_here(const char* message) const { return fail_at(pos_, message); }
  std::unexpected<JsonError> fail_eof(const char* message) const { return fail_at(s_.size(), message); }

  void skip_ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }

  // Skips whitespace before the value but not after it; each caller does that before looking for
  // its separator or closing bracket.
  Result parse_value() {
    skip_ws();
    if (pos_ >= s_.size()) return fail_eof("EOF while parsing a value");
    switch (s_[pos_]) {
      case 'n': return parse_ident("null", JsonValue());
      case 't': return parse_ident("true", JsonValue::boolean(true));
      case 'f': return parse_ident("false", JsonValue::boolean(false));
      case '"': {
        auto text = parse_string();
        if (!text) return std::unexpected(text.error());
        return JsonValue::string(std::move(*text));
      }
      case '[': return parse_array();
      case '{': return parse_object();
      default:
        if (s_[pos_] == '-' || (s_[pos_] >= '0' && s_[pos_] <= '9')) return parse_number();
        return fail_here("expected value");
    }
  }

  // The byte after the word is not examined. In "nullx" the word is accepted, and the x is then
  // rejected by the caller as trailing characters or a missing separator.
  Result parse_ident(std::string_view word, JsonValue value) {
    for (char c : word) {
      if (pos_ >= s_.size()) return fail_eof("EOF while parsing a value");
      if (s_[pos_] != static_cast<std::uint8_t>(c)) return fail_here("expected ident");
      ++pos_;
    }
    return value;
  }

  bool is_digit(std::size_t i) const { return i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; }

  // Checks the JSON grammar first and converts afterwards, since `strtod` alone would also accept
  // forms JSON forbids, such as hexadecimal or "inf". Must be entered on a minus sign or a digit.
  Result parse_number() {
    const std::size_t start = pos_;
    bool negative = false;
    if (s_[pos_] == '-') {
      negative = true;
      ++pos_;
      if (pos_ >= s_.size()) return fail_eof("EOF while parsing a value");
    }
    if (!is_digit(pos_)) return fail_here("invalid number");
    // A leading zero must stand alone: 0 and 0.5 pass, 01 fails at the 1.
    if (s_[pos_] == '0') {
      ++pos_;
      if (is_digit(pos_)) return fail_here("invalid number");
    } else {
      while (is_digit(pos_)) ++pos_;
    }
    bool integral = true;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      integral = false;
      ++pos_;
      if (pos_ >= s_.size()) return fail_eof("EOF while parsing a value");
      if (!is_digit(pos_)) return fail_here("invalid number");
      while (is_digit(pos_)) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (pos_ >= s_.size()) return fail_eof("EOF while parsing a value");
      if (!is_digit(pos_)) return fail_here("invalid number");
      while (is_digit(pos_)) ++pos_;
    }
    // The copy supplies the terminating zero that both the digit loop and `strtod` stop at; the
    // input span has none.
    const std::string token(reinterpret_cast<const char*>(s_.data()) + start, pos_ - start);
    if (integral) {
      // Integers that fit keep their exact value; larger ones become floats.
      const char* digits = token.c_str() + (negative ? 1 : 0);
      std::uint64_t magnitude = 0;
      bool fits = true;
      for (const char* p = digits; *p; ++p) {
        const unsigned d = static_cast<unsigned>(*p - '0');
        // Tests for overflow before multiplying. At magnitude 1844674407370955161 a next digit of
        // 5 still fits and gives UINT64_MAX, while for 6 the limit drops to 1844674407370955160
        // and the number becomes a float.
        if (magnitude > (UINT64_MAX - d) / 10) {
          fits = false;
          break;
        }
        magnitude = magnitude * 10 + d;
      }
      if (fits && !negative) return JsonValue::unsigned_number(magnitude);
      // Magnitude 2^63 is valid only as INT64_MIN and has no positive `int64_t` to negate, so it
      // is returned directly. Anything more negative falls through to the float path.
      if (fits && magnitude <= static_cast<std::uint64_t>(INT64_MAX) + 1)
        return JsonValue::signed_number(magnitude == static_cast<std::uint64_t>(INT64_MAX) + 1
                                            ? INT64_MIN
                                            : -static_cast<std::int64_t>(magnitude));
    }
    const double value = std::strtod(token.c_str(), nullptr);
    // An overflow such as 1e999 comes back from `strtod` as infinity and is refused, with the
    // error placed on the number's last byte.
    if (!std::isfinite(value)) return fail_at(pos_ - 1, "number out of range");
    return JsonValue::float_number(value);
  }

  // Entered just after the u of an escape and consumes exactly four digits. "00e9" accumulates 0,
  // 0, 14 and then 14 * 16 + 9 = 233.
  std::expected<unsigned, JsonError> parse_hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= s_.size()) return fail_eof("EOF while parsing a string");
      const std::uint8_t c = s_[pos_];
      const int digit = support::hex_digit_value(static_cast<char>(c));
      if (digit < 0) return fail_here("invalid escape");
      value = value * 16 + static_cast<unsigned>(digit);
      ++pos_;
    }
    return value;
  }

  // Writes one to four bytes depending on the size of the code point: 0xe9 becomes 0xc3 0xa9.
  // Surrogates are not checked here, so the caller must join pairs first.
  static void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xc0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xe0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    }
  }



  // Entered on the opening quote and returns just past the closing one. Object keys come through
  // here too, so they follow the same escape and UTF-8 rules as values.
  std::expected<std::string, JsonError> parse_string() {
    ++pos_;  // opening quote
    std::string out;
    while (true) {
      if (pos_ >= s_.size()) return fail_eof("EOF while parsing a string");
      const std::uint8_t c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c < 0x20) return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      if (c == '\\') {
        ++pos_;
        if (pos_ >= s_.size()) return fail_eof("EOF while parsing a string");
        // The position moves past the escape letter here, which is why the error for an unknown
        // letter steps back by one.
        const std::uint8_t e = s_[pos_++];
        switch (e) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u': {
            auto hi = parse_hex4();
            if (!hi) return std::unexpected(hi.error());
            unsigned cp = *hi;
            // A trailing surrogate is only valid as the second half of a pair, which is consumed
            // below, so meeting one first is an error.
            if (cp >= 0xdc00 && cp <= 0xdfff) return fail_at(pos_ - 1, "invalid unicode code point");
            if (cp >= 0xd800 && cp <= 0xdbff) {
              if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u') {
                if (pos_ >= s_.size()) return fail_eof("unexpected end of hex escape");
                return fail_here("lone leading surrogate in hex escape");
              }
              pos_ += 2;
              auto lo = parse_hex4();
              if (!lo) return std::unexpected(lo.error());
              if (*lo < 0xdc00 || *lo > 0xdfff) return fail_at(pos_ - 1, "invalid unicode code point");
              // Each half carries 10 bits. For d83d and de00: 0x3d << 10 is 0xf400, plus 0x200 and
              // 0x10000 gives 0x1f600.
              cp = 0x10000 + ((cp - 0xd800) << 10) + (*lo - 0xdc00);
            }
            append_utf8(out, cp);
            break;
          }
          default: return fail_at(pos_ - 1, "invalid escape");
        }
        continue;
      }
      // Unescaped text is checked and copied one whole UTF-8 sequence at a time, so the output
      // never holds part of a character.
      const std::size_t len = support::utf8_sequence_length(s_, pos_);
      if (len == 0) return fail_here("invalid unicode code point");
      out.append(reinterpret_cast<const char*>(s_.data()) + pos_, len);
      pos_ += len;
    }
  }

  Result parse_array() {
    // The depth is lowered only where a container closes. Error returns leave it raised, which
    // does no harm because an error ends the whole parse.
    if (++depth_ > kMaxDepth) return fail_here("recursion limit exceeded");
    ++pos_;
    std::vector<JsonValue> items;
    skip_ws();
    if (pos_ >= s_.size()) return fail_eof("EOF while parsing a list");
    // The empty array is handled before the loop, so inside the loop a `]` straight after a comma
    // can be reported as a trailing comma.
    if (s_[pos_] == ']') {
      ++pos_;
      --depth_;
      return JsonValue::array(std::move(items));
    }
    while (true) {
      auto item = parse_value();
      if (!item) return item;
      items.push_back(std::move(*item));
      skip_ws();
      if (pos_ >= s_.size()) return fail_eof("EOF while parsing a list");
      if (s_[pos_] == ']') {
        ++pos_;
        --depth_;
        return JsonValue::array(std::move(items));
      }
      if (s_[pos_] != ',') return fail_here("expected `,` or `]`");
      ++pos_;
      skip_ws();
      if (pos_ < s_.size() && s_[pos_] == ']') return fail_here("trailing comma");
    }
  }

  Result parse_object() {
    if (++depth_ > kMaxDepth) return fail_here("recursion limit exceeded");
    ++pos_;
    std::vector<JsonValue::Member> members;
    skip_ws();
    if (pos_ >= s_.size()) return fail_eof("EOF while parsing an object");
    if (s_[pos_] == '}') {
      ++pos_;
      --depth_;
      return JsonValue::object(std::move(members));
    }
    // A repeated key keeps its last value. Keys are found by a scan while the
    // object is small and through an index once it grows, so that an object
    // of a million keys does not cost a million scans.
    std::unordered_map<std::string, std::size_t> index;
    // Gives the key's position in `members`, or `members.size()` for a new key. Positions stay
    // valid because members are only appended or overwritten in place. An empty index means the
    // object is still small and is scanned.
    auto slot_of = [&](const std::string& key) -> std::size_t {
      if (!index.empty()) {
        const auto it = index.find(key);
        return it == index.end() ? members.size() : it->second;
      }
      for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].first == key) return i;
      return members.size();
    };
    while (true) {
      skip_ws();
      if (pos_ >= s_.size()) return fail_eof("EOF while parsing an object");
      // An empty object has already returned, so a `}` here can only follow a comma.
      if (s_[pos_] != '"') return fail_here(s_[pos_] == '}' ? "trailing comma" : "key must be a string");
      auto key = parse_string();
      if (!key) return std::unexpected(key.error());
      skip_ws();
      if (pos_ >= s_.size()) return fail_eof("EOF while parsing an object");
      if (s_[pos_] != ':') return fail_here("expected `:`");
      ++pos_;
      auto value = parse_value();
      if (!value) return value;
      // A repeated key keeps its first position but takes the new value: {"a":1,"b":2,"a":3}
      // yields a = 3, then b = 2.
      if (const std::size_t slot = slot_of(*key); slot < members.size()) {
        members[slot].second = std::move(*value);
      } else {
        // The index must copy the key before the next line moves it into `members`.
        if (!index.empty()) index.emplace(*key, members.size());
        members.emplace_back(std::move(*key), std::move(*value));
        // The size passes 32 once, as members are never removed. At that point all 32 keys are
        // indexed together, and later ones are added one by one above.
        if (members.size() == 32)
          for (std::size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
      }
      skip_ws();
      if (pos_ >= s_.size()) return fail_eof("EOF while parsing an object");
      if (s_[pos_] == '}') {
        ++pos_;
        --depth_;
        return JsonValue::object(std::move(members));
      }
      if (s_[pos_] != ',') return fail_here("expected `,` or `}`");
      ++pos_;
    }
  }

  std::span<const std::uint8_t> s_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

std::expected<JsonValue, JsonError> parse_json(std::span<const std::uint8_t> text) {
  return Reader(text).parse_document();
}

}  // namespace duviraza::scene::gltf
