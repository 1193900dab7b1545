#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the sv square colour chart.
#define CHART_SV_SQUARE
#include "chart_fragment.glsl"
