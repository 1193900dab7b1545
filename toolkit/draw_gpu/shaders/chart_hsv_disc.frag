#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the hsv disc colour chart.
#define CHART_HSV_DISC
#include "chart_fragment.glsl"
