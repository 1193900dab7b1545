#version 450
#extension GL_GOOGLE_include_directive : require
#define VERTEX_STAGE
#include "display_blit.glsl"
