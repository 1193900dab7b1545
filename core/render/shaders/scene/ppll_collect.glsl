// The linked-list collect pass: every shaded fragment in front of the opaque
// depth is appended to its pixel's list. Set 3 holds the lists: head per
// pixel, node pool (three words per node), node counter and overflow flag;
// at bindings 0 .. 3, or 2 .. 5 after the normal map (NORMAL_MAP).

#ifdef VERTEX_STAGE
#include "surface_vertex.glsl"
#else
#include "surface_fragment.glsl"

#ifdef NORMAL_MAP
#define PPLL_BINDING 2
#else
#define PPLL_BINDING 0
#endif

// The depth test (greater or equal, no write) must run before the program:
// its storage writes would otherwise happen for hidden fragments too.
layout(early_fragment_tests) in;

layout(set = 3, binding = PPLL_BINDING + 0, std430) buffer Heads { uint ppll_heads[]; };
layout(set = 3, binding = PPLL_BINDING + 1, std430) buffer Nodes { uint ppll_nodes[]; };
layout(set = 3, binding = PPLL_BINDING + 2, std430) buffer Counter { uint ppll_counter; };
layout(set = 3, binding = PPLL_BINDING + 3, std430) buffer Overflow { uint ppll_overflow; };

uint pack_color(vec4 c) {
  uvec4 b = uvec4(round(clamp(c, 0.0, 1.0) * 255.0));
  return b.r | (b.g << 8) | (b.b << 16) | (b.a << 24);
}

void main() {
  // Shaded first: the texture reads need the whole quad, and a fragment
  // outside the screen writes nothing either way.
  vec4 color = shade_fragment();
  uvec2 pixel = uvec2(gl_FragCoord.xy);
  uvec2 size = uvec2(get_screen_size());
  if (pixel.x >= size.x || pixel.y >= size.y) return;
  uint n = atomicAdd(ppll_counter, 1u);
  uint capacity = uint(ppll_nodes.length()) / 3u;
  if (n >= capacity) {
    atomicExchange(ppll_overflow, 1u);
    return;
  }
  uint previous = atomicExchange(ppll_heads[pixel.y * size.x + pixel.x], n + 1u);
  ppll_nodes[3u * n] = pack_color(color);
  ppll_nodes[3u * n + 1u] = floatBitsToUint(gl_FragCoord.z);
  ppll_nodes[3u * n + 2u] = previous;
}
#endif
