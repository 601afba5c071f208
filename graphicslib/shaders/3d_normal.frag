#ifdef GL_ES
precision mediump float;
#endif
// Normals as colours; the depth this pass leaves feeds the outline and the
// ambient occlusion.
varying vec3 vNormal;
void main() {
  gl_FragColor = vec4(normalize(vNormal) * 0.5 + 0.5, 1.0);
}
