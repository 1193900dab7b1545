#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the r horizontal bar colour chart.
#define CHART_RED_BAR
#include "chart_fragment.glsl"
