#version 450
#extension GL_GOOGLE_include_directive : require
#define NORMAL_MAP
#define VERTEX_STAGE
#include "forward_geometry.glsl"
