#version 450
#extension GL_GOOGLE_include_directive : require
#define WIRE_PADDING
#define FRAGMENT_STAGE
#include "wireframe.glsl"
