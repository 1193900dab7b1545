#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the h horizontal bar colour chart.
#define CHART_HUE_BAR
#include "chart_fragment.glsl"
