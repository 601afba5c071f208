#ifdef GL_ES
precision mediump float;
#endif
// One direction of the ambient occlusion's blur: nine taps.
uniform sampler2D _texture;
varying vec2 vTexCoord;
void main() {
  vec2 step = vec2(0.0, 0.0009765625) * 2.0;
  vec4 sum = texture2D(_texture, vTexCoord) * 0.2270270;
  sum += (texture2D(_texture, vTexCoord + step) + texture2D(_texture, vTexCoord - step)) * 0.1945946;
  sum += (texture2D(_texture, vTexCoord + step * 2.0) + texture2D(_texture, vTexCoord - step * 2.0)) * 0.1216216;
  sum += (texture2D(_texture, vTexCoord + step * 3.0) + texture2D(_texture, vTexCoord - step * 3.0)) * 0.0540540;
  sum += (texture2D(_texture, vTexCoord + step * 4.0) + texture2D(_texture, vTexCoord - step * 4.0)) * 0.0162162;
  gl_FragColor = sum;
}
