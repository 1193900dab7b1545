#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the a vertical bar colour chart.
#define CHART_ALPHA_BAR
#define VERTICAL
#include "chart_fragment.glsl"
