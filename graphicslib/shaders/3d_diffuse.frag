#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D _texture;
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
  vec3 light = lightAmbientColor.rgb + lightDiffuseColor.rgb * diffuse;
  gl_FragColor = vec4(base.rgb * min(light, vec3(1.0)), base.a);
}
