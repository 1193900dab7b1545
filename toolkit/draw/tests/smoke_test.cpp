/*
 * Shows only that the painter header compiles and links here.
 */
#include <gtest/gtest.h>

#include "toolkit/draw/painter.hpp"

TEST(PainterSmoke, Builds) { SUCCEED(); }
