#version 450
#extension GL_GOOGLE_include_directive : require
#define SYMMETRY_LINES
#define FRAGMENT_STAGE
#include "uv2d_solid.glsl"
