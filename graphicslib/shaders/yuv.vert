// input: position 2 float, texcoord 2 float
attribute vec2 position;
attribute vec2 texcoord;
uniform mat4 mvp_mat;
varying vec2 vUv;
void main() {
  vUv = texcoord;
  gl_Position = mvp_mat * vec4(position, 0.0, 1.0);
}
