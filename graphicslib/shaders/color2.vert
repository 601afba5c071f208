// input: position 2 float, color 4 unsigned byte (not normalised)
attribute vec2 position;
attribute vec4 color;
uniform mat4 mvp_mat;
varying vec4 vColor;
void main() {
  vColor = color / 255.0;
  gl_Position = mvp_mat * vec4(position, 0.0, 1.0);
}
