#version 450
// Writes the four words of a point into four 32-bit integer targets.
layout(location = 0) flat in uvec4 words;
layout(location = 0) out uint word0;
layout(location = 1) out uint word1;
layout(location = 2) out uint word2;
layout(location = 3) out uint word3;

void main() {
  word0 = words.x;
  word1 = words.y;
  word2 = words.z;
  word3 = words.w;
}
