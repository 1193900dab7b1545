#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the h ring colour chart.
#define CHART_HUE_RING
#include "chart_fragment.glsl"
