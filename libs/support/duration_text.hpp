#pragma once

#include <chrono>
#include <string>

namespace support {

/// A duration as the timing lines of the program print it: a decimal number
/// in the largest of the units s, ms, µs and ns in which it is at least 1
/// (ns for anything shorter), with every significant fraction digit and no
/// trailing zeros: "14.2315ms", "2s", "1.000001s", "999ns", "0ns". Negative
/// durations print as 0ns. Pure; any thread.
std::string duration_text(std::chrono::nanoseconds duration);

}  // namespace support
