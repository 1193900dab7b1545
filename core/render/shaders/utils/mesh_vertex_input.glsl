// `MeshVertexInput`: the 52-byte surface vertex as vertex input (one buffer,
// three vertices per triangle).
#ifndef UTILS_MESH_VERTEX_INPUT_GLSL
#define UTILS_MESH_VERTEX_INPUT_GLSL

layout(location = 0) in vec3 in_position;
layout(location = 1) in uint in_flags;
layout(location = 2) in vec3 in_normal;
layout(location = 3) in vec4 in_tangent;  // w = handedness
layout(location = 4) in vec2 in_uv;

#endif
