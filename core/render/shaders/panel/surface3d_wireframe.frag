#version 450
#extension GL_GOOGLE_include_directive : require
#define WIRE_3D
#define FRAGMENT_STAGE
#include "wireframe.glsl"
