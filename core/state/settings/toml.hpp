#pragma once

// toml++ as this module uses it: header-only and without exceptions, with the
// features of TOML 1.1 (line breaks in inline tables, \e and \x escapes,
// times without seconds, Unicode bare keys) that come with its
// unreleased-feature switch. Every file that includes toml++ in a binary must
// use these same settings, so it is included only through this header, and
// only by the reader and the tests (it is heavy).
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_UNRELEASED_FEATURES 1
#include <toml++/toml.h>
