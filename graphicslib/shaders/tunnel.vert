// input: position 2 float, uv 2 float
attribute vec2 position;
attribute vec2 uv;
uniform mat4 mvp_mat;
varying vec2 vUv;
varying vec2 vPixel;
void main() {
  vUv = uv;
  vPixel = position;
  gl_Position = mvp_mat * vec4(position, 0.0, 1.0);
}
