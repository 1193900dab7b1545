#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the sl square colour chart.
#define CHART_SL_SQUARE
#include "chart_fragment.glsl"
