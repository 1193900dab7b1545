// The forward pass: surfaces shaded straight into the framebuffer, blended
// "over" it and writing depth.

#ifdef VERTEX_STAGE
#include "surface_vertex.glsl"
#else
#include "surface_fragment.glsl"

layout(location = 0) out vec4 out_color;

void main() { out_color = shade_fragment(); }
#endif
