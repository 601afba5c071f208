#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D texel;
uniform vec4 color;
uniform vec4 bg;
varying vec2 vUv;
void main() {
  vec4 c = texture2D(texel, vUv);
  if (c.r == 0.0 && c.g == 0.0 && c.b == 0.0) {
    gl_FragColor = vec4(0.0);
  } else {
    // Each glyph channel blends between the background and the text colour.
    gl_FragColor = vec4(color.rgb * c.rgb + bg.rgb * (1.0 - c.rgb), color.a);
  }
}
