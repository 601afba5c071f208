#ifdef GL_ES
precision mediump float;
#endif
// Edges of the normal pass's depth: where the depth bends by more than the
// threshold, the contour colour.
uniform sampler2D _texture;
uniform float size;
uniform float offset;
uniform float threshold;
uniform vec4 contourColor;
varying vec2 vTexCoord;
void main() {
  float c = texture2D(_texture, vTexCoord).r;
  // The depth's second difference: flat on any plane, large where a
  // surface ends in front of another.
  float neighbours = 0.0;
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) neighbours += texture2D(_texture, vTexCoord + vec2(float(x), float(y)) * offset).r;
  }
  float edge = abs(neighbours - 9.0 * c) * size / 16.0;
  gl_FragColor = edge > threshold ? vec4(contourColor.rgb, 1.0) : vec4(0.0);
}
