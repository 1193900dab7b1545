#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the hsl disc colour chart.
#define CHART_HSL_DISC
#include "chart_fragment.glsl"
