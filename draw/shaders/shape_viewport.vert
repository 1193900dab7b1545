#version 450
#extension GL_GOOGLE_include_directive : require
// The viewport shape draw list's vertex program.
#include "shape_vertex.glsl"
