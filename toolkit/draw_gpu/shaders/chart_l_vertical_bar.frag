#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the l vertical bar colour chart.
#define CHART_LIGHTNESS_BAR
#define VERTICAL
#include "chart_fragment.glsl"
