// The linked-list resolve pass: each pixel's fragments sorted by depth and
// composited "over" the framebuffer. Up to 32 nearest fragments are kept in
// depth order; farther ones beyond that are folded into a tail colour in
// list order.

#include "../core/frame.glsl"
#include "../shader_utils/color.glsl"
#include "../shader_utils/fullscreen_triangle.glsl"

#ifdef VERTEX_STAGE

void main() { gl_Position = vec4(fullscreen_triangle_position(uint(gl_VertexIndex)), 1.0, 1.0); }

#else

layout(set = 1, binding = 0, std430) readonly buffer Heads { uint ppll_heads[]; };
layout(set = 1, binding = 1, std430) readonly buffer Nodes { uint ppll_nodes[]; };

layout(location = 0) out vec4 out_color;

const int MAX_KEPT = 32;

// Premultiplied `o` over `b`.
vec4 over(vec4 o, vec4 b) { return o + b * (1.0 - o.a); }

void main() {
  uvec2 pixel = uvec2(gl_FragCoord.xy);
  uvec2 size = uvec2(get_screen_size());
  if (pixel.x >= size.x || pixel.y >= size.y) discard;

  // Sorted by depth ascending: farthest first (reversed depth).
  vec4 colors[MAX_KEPT];
  float depths[MAX_KEPT];
  int count = 0;
  vec4 tail = vec4(0.0);
  uint capacity = uint(ppll_nodes.length()) / 3u;
  uint next = ppll_heads[pixel.y * size.x + pixel.x];
  uint visited = 0u;
  // The visit count guards against cycles; a reference past the pool ends
  // the walk.
  while (next != 0u && visited < capacity && next <= capacity) {
    uint node = next - 1u;
    vec4 c = unpack_rgba8(ppll_nodes[3u * node]);
    float d = uintBitsToFloat(ppll_nodes[3u * node + 1u]);
    if (count < MAX_KEPT) {
      int j = count;
      while (j > 0 && d < depths[j - 1]) {
        colors[j] = colors[j - 1];
        depths[j] = depths[j - 1];
        --j;
      }
      colors[j] = c;
      depths[j] = d;
      ++count;
    } else if (d <= depths[0]) {
      tail = over(c, tail);
    } else {
      tail = over(colors[0], tail);
      int j = 0;
      while (j < MAX_KEPT - 1 && d >= depths[j + 1]) {
        colors[j] = colors[j + 1];
        depths[j] = depths[j + 1];
        ++j;
      }
      colors[j] = c;
      depths[j] = d;
    }
    next = ppll_nodes[3u * node + 2u];
    ++visited;
  }
  if (count == 0) discard;

  vec4 result = tail;
  for (int i = 0; i < count; ++i) result = over(colors[i], result);
  out_color = result;
  gl_FragDepth = depths[count - 1];
}

#endif
