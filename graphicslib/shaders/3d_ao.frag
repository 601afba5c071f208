#ifdef GL_ES
precision mediump float;
#endif
// Screen-space ambient occlusion from the normal pass's depth: samples
// around each pixel, turned by the noise texture, that lie in front of it
// darken it. Black with the occlusion in alpha.
uniform sampler2D _texture;
uniform sampler2D randomNormalTexture;
uniform float strength;
varying vec2 vTexCoord;
void main() {
  float depth = texture2D(_texture, vTexCoord).r;
  if (depth >= 1.0) {
    gl_FragColor = vec4(0.0);
    return;
  }
  vec2 turn = texture2D(randomNormalTexture, vTexCoord * 64.0).xy * 2.0 - 1.0;
  float occlusion = 0.0;
  for (int i = 0; i < 8; ++i) {
    float angle = float(i) * 0.785398;
    vec2 direction = vec2(cos(angle), sin(angle));
    direction = reflect(direction, normalize(turn + vec2(0.001)));
    float radius = (float(i) + 1.0) * 0.0025;
    float d = texture2D(_texture, vTexCoord + direction * radius).r;
    occlusion += clamp((depth - d) * strength, 0.0, 1.0) * step(d, 0.9999);
  }
  gl_FragColor = vec4(0.0, 0.0, 0.0, clamp(occlusion / 8.0, 0.0, 1.0));
}
