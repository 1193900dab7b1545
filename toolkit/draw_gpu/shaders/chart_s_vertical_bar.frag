#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the s vertical bar colour chart.
#define CHART_SATURATION_BAR
#define VERTICAL
#include "chart_fragment.glsl"
