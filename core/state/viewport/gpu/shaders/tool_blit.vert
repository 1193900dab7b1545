#version 450
#extension GL_GOOGLE_include_directive : require
#define VERTEX_STAGE
#include "tool_blit.glsl"
