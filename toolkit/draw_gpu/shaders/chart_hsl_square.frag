#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the hsl square colour chart.
#define CHART_HSL_SQUARE
#include "chart_fragment.glsl"
