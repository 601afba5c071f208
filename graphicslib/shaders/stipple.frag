#ifdef GL_ES
precision mediump float;
#endif
uniform vec4 color1;
uniform vec4 color2;
varying vec2 vPixel;
void main() {
  // Runs of two pixels along the diagonals: 0, 0, 1, 1, 0, 0, ...
  float s = floor(mod(vPixel.x + vPixel.y, 4.0) / 2.0);
  gl_FragColor = color1 * s + color2 * (1.0 - s);
}
