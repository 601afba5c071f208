#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D texel;
varying vec2 vUv;
void main() {
  gl_FragColor = texture2D(texel, vUv);
}
