#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the h vertical bar colour chart.
#define CHART_HUE_BAR
#define VERTICAL
#include "chart_fragment.glsl"
