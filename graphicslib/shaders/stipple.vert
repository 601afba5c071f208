// input: position 2 float
attribute vec2 position;
uniform mat4 mvp_mat;
uniform float depth;
varying vec2 vPixel;
void main() {
  vPixel = position;
  gl_Position = mvp_mat * vec4(position, depth, 1.0);
}
