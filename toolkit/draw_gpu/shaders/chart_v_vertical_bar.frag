#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the v vertical bar colour chart.
#define CHART_VALUE_BAR
#define VERTICAL
#include "chart_fragment.glsl"
