#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the g vertical bar colour chart.
#define CHART_GREEN_BAR
#define VERTICAL
#include "chart_fragment.glsl"
