#ifdef GL_ES
precision mediump float;
#endif
// The silhouette seen from the light, laid on the ground.
uniform sampler2D _texture;
uniform float shadowVisibility;
varying vec2 vTexCoord;
void main() {
  float a = texture2D(_texture, vTexCoord).a * shadowVisibility;
  gl_FragColor = vec4(0.0, 0.0, 0.0, a);
}
