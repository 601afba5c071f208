// input: position 2 float, uv 2 float, color 4 unsigned byte (not normalised),
// center 2 float, rotation 1 float, scale 1 float
attribute vec2 position;
attribute vec2 uv;
attribute vec4 color;
attribute vec2 center;
attribute float rotation;
attribute float scale;
uniform mat4 mvp_mat;
varying vec2 vUv;
varying vec4 vColor;
void main() {
  vec2 v = (position - center) * scale;
  float c = cos(rotation);
  float s = sin(rotation);
  vec2 p = center + vec2(c * v.x + s * v.y, -s * v.x + c * v.y);
  vUv = uv;
  vColor = color / 255.0;
  gl_Position = mvp_mat * vec4(p, 0.0, 1.0);
}
