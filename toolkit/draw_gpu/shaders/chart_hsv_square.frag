#version 450
#extension GL_GOOGLE_include_directive : require
// Fragment stage of the hsv square colour chart.
#define CHART_HSV_SQUARE
#include "chart_fragment.glsl"
