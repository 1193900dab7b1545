#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the a horizontal bar colour chart.
#define CHART_ALPHA_BAR
#include "chart_fragment.glsl"
