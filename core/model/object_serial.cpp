#include "core/model/object_serial.hpp"

#include <atomic>

namespace core::model {

namespace {
// Objects are made on the main thread and by the document readers on the
// job pool: the counter is shared by all of them.
std::atomic<std::uint64_t> next_serial{1};
}  // namespace

ObjectSerial::ObjectSerial() : value_(next_serial.fetch_add(1, std::memory_order_relaxed)) {}

}  // namespace core::model
