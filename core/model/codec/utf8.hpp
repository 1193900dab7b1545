#pragma once

#include "support/text.hpp"

// The decoder's UTF-8 checks are the shared ones.
namespace core::model::codec {

using support::check_utf8;
using support::Utf8Error;
using support::utf8_lossy;

}  // namespace core::model::codec
