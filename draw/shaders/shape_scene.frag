#version 450
#extension GL_GOOGLE_include_directive : require
#define SCENE_LIST 1
// The scene shape draw list's fragment program.
#include "shape_fragment.glsl"
