#pragma once

#include <cstdint>

namespace core::model {

/// The identity of a document object (a layer, a domain) while it exists,
/// for whoever must tell objects apart as they move, are renamed or their
/// list grows: the interface keys a row's toolkit state by it. The next
/// value of one process-wide counter when the object is made (never 0).
/// Copies and moves keep it (a list that grows or reorders moves its
/// objects, not their identities); an object made as a copy of another to
/// stand beside it (a duplicate) takes a `fresh` one. Never stored in
/// files and never compared: two objects that differ only in it are equal.
/// Any thread.
class ObjectSerial {
 public:
  ObjectSerial();
  static ObjectSerial fresh() { return {}; }
  std::uint64_t value() const { return value_; }
  friend bool operator==(const ObjectSerial&, const ObjectSerial&) { return true; }

 private:
  std::uint64_t value_;
};

}  // namespace core::model
