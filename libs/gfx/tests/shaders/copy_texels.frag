#version 450
// Each pixel takes the texel under its centre (nearest sampling).
layout(set = 0, binding = 0) uniform texture2D source;
layout(set = 0, binding = 1) uniform sampler source_sampler;
layout(location = 0) out vec4 out_color;

void main() {
  vec2 size = vec2(textureSize(sampler2D(source, source_sampler), 0));
  out_color = texture(sampler2D(source, source_sampler), gl_FragCoord.xy / size);
}
