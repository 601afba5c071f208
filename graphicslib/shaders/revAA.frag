#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D tex;
uniform vec2 resolution;
uniform vec2 bias;
varying vec2 vUv;
varying vec4 vColumn0;
varying vec4 vRow;
varying vec4 vColumn1;
varying vec4 vRowFar;
varying vec2 vCentre;
// The step between c and its neighbours that keeps edges sharp.
vec4 res2x(vec4 a, vec4 b, vec4 c, vec4 d, vec4 e) {
  vec4 d0 = b - a;
  vec4 d1 = c - b;
  vec4 d2 = d - c;
  vec4 d3 = e - d;
  vec4 m = 2.0 * min(min(mix(c, 1.0 - c, step(0.5, c)), abs(d1)), abs(d2));
  vec4 t = (7.0 * (d1 + d2) - 3.0 * (d0 + d3)) / 16.0;
  return clamp(t, -m, m);
}
void main() {
  vec2 f = fract(vUv * resolution + 0.5);
  vec2 fp = 2.0 * f - 1.0;
  vec2 fr = f / resolution;
  vec4 B1 = texture2D(tex, vColumn0.xy - fr);
  vec4 B = texture2D(tex, vColumn0.zw - fr);
  vec4 D = texture2D(tex, vRow.xy - fr);
  vec4 E = texture2D(tex, vCentre - fr);
  vec4 F = texture2D(tex, vRow.zw - fr);
  vec4 H = texture2D(tex, vColumn1.xy - fr);
  vec4 H5 = texture2D(tex, vColumn1.zw - fr);
  vec4 D0 = texture2D(tex, vRowFar.xy - fr);
  vec4 F4 = texture2D(tex, vRowFar.zw - fr);
  vec4 t = res2x(B1, B, E, H, H5);
  vec4 s1 = E + t / 2.0;
  vec4 s0 = s1 - t;
  t = res2x(D0, D, s0, F, F4);
  vec4 e1 = s0 + t / 2.0;
  vec4 e0 = e1 - t;
  t = res2x(D0, D, s1, F, F4);
  vec4 e3 = s1 + t / 2.0;
  vec4 e2 = e3 - t;
  gl_FragColor = fp.y > 0.0 ? (fp.x > 0.0 ? e3 : e2) : (fp.x > 0.0 ? e1 : e0);
}
