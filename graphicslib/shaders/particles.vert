// input: position 3 float, uv 2 float, color 4 unsigned byte (not normalised)
attribute vec3 position;
attribute vec2 uv;
attribute vec4 color;
uniform mat4 p_mat;
uniform mat4 mv_mat;
uniform mat4 t_mat;
varying vec2 vUv;
varying vec4 vColor;
void main() {
  vUv = uv;
  vColor = color / 255.0;
  gl_Position = p_mat * (mv_mat * (t_mat * vec4(position, 1.0)));
}
