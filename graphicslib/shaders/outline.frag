#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D texel;
uniform vec4 color;
uniform vec4 borderColor;
varying vec2 vUv;
void main() {
  // Fill coverage in red, border coverage in green.
  vec4 c = texture2D(texel, vUv);
  gl_FragColor = c.r * color + c.g * borderColor;
}
