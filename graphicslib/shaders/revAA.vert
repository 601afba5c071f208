// input: position 2 float, uv 2 float
attribute vec2 position;
attribute vec2 uv;
uniform mat4 mvp_mat;
uniform vec2 resolution;
uniform float depth;
varying vec2 vUv;
varying vec4 vColumn0;  // (x, y - 2dy), (x, y - dy)
varying vec4 vRow;      // (x - dx, y), (x + dx, y)
varying vec4 vColumn1;  // (x, y + dy), (x, y + 2dy)
varying vec4 vRowFar;   // (x - 2dx, y), (x + 2dx, y)
varying vec2 vCentre;
void main() {
  float dx = 1.0 / resolution.x;
  float dy = 1.0 / resolution.y;
  vUv = uv + vec2(dx, dy);
  vCentre = uv;
  vColumn0 = vec4(uv.x, uv.y - 2.0 * dy, uv.x, uv.y - dy);
  vRow = vec4(uv.x - dx, uv.y, uv.x + dx, uv.y);
  vColumn1 = vec4(uv.x, uv.y + dy, uv.x, uv.y + 2.0 * dy);
  vRowFar = vec4(uv.x - 2.0 * dx, uv.y, uv.x + 2.0 * dx, uv.y);
  gl_Position = mvp_mat * vec4(position, depth, 1.0);
}
