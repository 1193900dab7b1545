#pragma once

#include "support/change_stamp.hpp"

namespace application::tracked {

/// The process-wide change counter of every tracked value: the one counter of
/// `support`, under the framework's name. It lives below the toolkit, whose
/// modal editors draw their property keys from the same counter.
using ChangeStamp = support::ChangeStamp;

}  // namespace application::tracked
