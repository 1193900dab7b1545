#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the g horizontal bar colour chart.
#define CHART_GREEN_BAR
#include "chart_fragment.glsl"
