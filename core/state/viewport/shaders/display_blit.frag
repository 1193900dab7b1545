#version 450
#extension GL_GOOGLE_include_directive : require
#define FRAGMENT_STAGE
#include "display_blit.glsl"
