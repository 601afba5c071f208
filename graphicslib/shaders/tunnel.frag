#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D composite;
uniform sampler2D tex2;
uniform float progress;
uniform float width;
uniform vec2 center;
varying vec2 vUv;
varying vec2 vPixel;
void main() {
  vec4 oldPicture = texture2D(composite, vUv);
  vec4 newPicture = texture2D(tex2, vUv);
  float r = max(1.0 - 2.0 * progress, 2.0 * (progress - 0.5));
  float radius = r * r * width;
  float d = distance(vPixel, center);
  // 1 well inside the circle, 0 outside, a 100-pixel soft edge.
  float t = clamp((radius - d) / 100.0, 0.0, 1.0);
  float circle = t * t * (3.0 - 2.0 * t);
  vec4 picture = progress < 0.5 ? oldPicture : (progress > 0.5 ? newPicture : vec4(0.0));
  gl_FragColor = vec4(circle * picture.rgb, 1.0);
}
