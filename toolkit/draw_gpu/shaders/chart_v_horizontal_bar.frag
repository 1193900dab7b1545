#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the v horizontal bar colour chart.
#define CHART_VALUE_BAR
#include "chart_fragment.glsl"
