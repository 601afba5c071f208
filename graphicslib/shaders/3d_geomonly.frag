#ifdef GL_ES
precision mediump float;
#endif
// The model's silhouette seen from the light, opaque where it covers.
void main() {
  gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
}
