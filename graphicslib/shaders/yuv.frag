#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D texy;
uniform sampler2D texu;
uniform sampler2D texv;
// size and uvSize stay in the archive's interface; one-channel planes need
// neither.
uniform vec2 size;
uniform vec2 uvSize;
varying vec2 vUv;
void main() {
  // One-channel planes: the sample is in every colour channel.
  float y = texture2D(texy, vUv).r;
  float cb = texture2D(texu, vUv).r - 0.5;
  float cr = texture2D(texv, vUv).r - 0.5;
  gl_FragColor = vec4((y + 1.403 * cr - 0.06641) * 1.071134,
                      (y - 0.344 * cb - 0.714 * cr - 0.05859) * 1.062236,
                      (y + 1.770 * cb - 0.06641) * 1.071134, 1.0);
}
