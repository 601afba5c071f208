// input: position 2 float, uv 2 float
attribute vec2 position;
attribute vec2 uv;
uniform mat4 mvp_mat;
uniform float progress;
varying vec2 vUv;
void main() {
  vUv = uv + vec2(progress, 0.0);
  gl_Position = mvp_mat * vec4(position, 0.0, 1.0);
}
