#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D texy;
uniform sampler2D texu;
uniform sampler2D texv;
uniform vec2 size;
uniform vec2 uvSize;
varying vec2 vUv;
// Each texel packs four samples of a row in its four channels.
float Sample(sampler2D plane, float width) {
  float channel = floor(mod(vUv.x * width, 4.0));
  vec4 pick = vec4(equal(vec4(channel), vec4(0.0, 1.0, 2.0, 3.0)));
  return dot(texture2D(plane, vUv), pick);
}
void main() {
  float y = Sample(texy, size.x);
  float cb = Sample(texu, uvSize.x) - 0.5;
  float cr = Sample(texv, uvSize.x) - 0.5;
  gl_FragColor = vec4((y + 1.403 * cr - 0.06641) * 1.071134,
                      (y - 0.344 * cb - 0.714 * cr - 0.05859) * 1.062236,
                      (y + 1.770 * cb - 0.06641) * 1.071134, 1.0);
}
