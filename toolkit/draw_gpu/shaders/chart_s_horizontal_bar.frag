#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the s horizontal bar colour chart.
#define CHART_SATURATION_BAR
#include "chart_fragment.glsl"
