#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the l horizontal bar colour chart.
#define CHART_LIGHTNESS_BAR
#include "chart_fragment.glsl"
