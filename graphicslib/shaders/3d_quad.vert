// The full-target quad of the model effects: clip-space corners in, the
// target's texture coordinates out.
// input: inPosition 4 float, inTexCoord 2 float
attribute vec4 inPosition;
attribute vec2 inTexCoord;
varying vec2 vTexCoord;
void main() {
  vTexCoord = inTexCoord;
  gl_Position = inPosition;
}
