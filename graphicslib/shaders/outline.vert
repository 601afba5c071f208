// input: position 2 float, uv 2 float
attribute vec2 position;
attribute vec2 uv;
uniform mat4 mvp_mat;
uniform float depth;
varying vec2 vUv;
void main() {
  vUv = uv;
  gl_Position = mvp_mat * vec4(position, depth, 1.0);
}
