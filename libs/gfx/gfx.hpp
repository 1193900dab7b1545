#pragma once

// The GPU layer in one include.

#include "gfx/binding.hpp"
#include "gfx/command.hpp"
#include "gfx/device.hpp"
#include "gfx/error.hpp"
#include "gfx/features.hpp"
#include "gfx/instance.hpp"
#include "gfx/pipeline.hpp"
#include "gfx/resources.hpp"
#include "gfx/staging_belt.hpp"
#include "gfx/surface.hpp"
#include "gfx/types.hpp"
