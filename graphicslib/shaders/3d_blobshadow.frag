#ifdef GL_ES
precision mediump float;
#endif
// A round shadow fading to its rim.
uniform float shadowVisibility;
varying vec2 vTexCoord;
void main() {
  float d = length(vTexCoord * 2.0 - 1.0);
  float a = shadowVisibility * (1.0 - smoothstep(0.2, 1.0, d));
  gl_FragColor = vec4(0.0, 0.0, 0.0, a);
}
