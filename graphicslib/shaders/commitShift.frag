#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D texel;
uniform sampler2D texel2;
uniform vec4 color;
varying vec2 vUv;
void main() {
  if (vUv.x >= 1.0)
    gl_FragColor = texture2D(texel2, vUv - vec2(1.0, 0.0)) * color;
  else
    gl_FragColor = texture2D(texel, vUv) * color;
}
