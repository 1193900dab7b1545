#version 450
#extension GL_GOOGLE_include_directive : require
// The viewport shape draw list's fragment program.
#include "shape_fragment.glsl"
