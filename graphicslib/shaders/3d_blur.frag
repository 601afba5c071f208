#ifdef GL_ES
precision mediump float;
#endif
// The outline softened by a 3 x 3 box before it is laid over the model.
uniform sampler2D _texture;
varying vec2 vTexCoord;
void main() {
  vec4 sum = vec4(0.0);
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) sum += texture2D(_texture, vTexCoord + vec2(float(x), float(y)) * 0.0009765625);
  }
  gl_FragColor = sum / 9.0;
}
