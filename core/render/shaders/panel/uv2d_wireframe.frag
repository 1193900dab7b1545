#version 450
#extension GL_GOOGLE_include_directive : require
#define WIRE_UV
#define FRAGMENT_STAGE
#include "wireframe.glsl"
