#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the r vertical bar colour chart.
#define CHART_RED_BAR
#define VERTICAL
#include "chart_fragment.glsl"
