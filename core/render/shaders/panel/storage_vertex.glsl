// The surface's vertex buffer read as storage (`StorageVertex`, 52 bytes).
#ifndef PANEL_STORAGE_VERTEX_GLSL
#define PANEL_STORAGE_VERTEX_GLSL

struct StorageVertex {
  float position_x, position_y, position_z;
  uint flags;
  float normal_x, normal_y, normal_z;
  float tangent_x, tangent_y, tangent_z, tangent_w;
  float uv_x, uv_y;
};

#endif
