#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the b horizontal bar colour chart.
#define CHART_BLUE_BAR
#include "chart_fragment.glsl"
