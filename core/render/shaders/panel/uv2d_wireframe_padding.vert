#version 450
#extension GL_GOOGLE_include_directive : require
#define WIRE_PADDING
#define VERTEX_STAGE
#include "wireframe.glsl"
