#ifdef GL_ES
precision mediump float;
#endif
// The diffuse light looked up in the band ramp (red holds the band's light).
uniform sampler2D _texture;
uniform sampler2D toonTexture;
uniform vec3 lightPosition;
uniform vec4 lightAmbientColor;
uniform vec4 lightDiffuseColor;
uniform float useTexture;
varying vec3 vNormal;
varying vec3 vWorld;
varying vec4 vColor;
varying vec2 vTexCoord;
void main() {
  vec4 base = useTexture > 0.5 ? texture2D(_texture, vTexCoord) : vColor;
  vec3 normal = normalize(vNormal);
  float diffuse = max(dot(normal, normalize(lightPosition - vWorld)), 0.0);
  float band = texture2D(toonTexture, vec2(clamp(diffuse, 0.0, 1.0) * 0.99, 0.5)).r;
  vec3 light = lightAmbientColor.rgb + lightDiffuseColor.rgb * band;
  gl_FragColor = vec4(base.rgb * min(light, vec3(1.0)), base.a);
}
