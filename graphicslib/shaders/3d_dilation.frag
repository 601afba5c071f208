#ifdef GL_ES
precision mediump float;
#endif
// One pixel wider: the most opaque of the pixel and its eight neighbours.
uniform sampler2D _texture;
uniform float size;
uniform float offset;
varying vec2 vTexCoord;
void main() {
  vec4 best = texture2D(_texture, vTexCoord);
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      vec4 s = texture2D(_texture, vTexCoord + vec2(float(x), float(y)) * offset);
      if (s.a > best.a) best = s;
    }
  }
  gl_FragColor = best;
}
