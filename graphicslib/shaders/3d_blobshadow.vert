// The round shadow on the ground under a model, spread to three times the quad's
// radius so that it shows around the feet.
// input: inPosition 4 float, inTexCoord 2 float
attribute vec4 inPosition;
attribute vec2 inTexCoord;
uniform mat4 modelViewProjectionMatrix;
varying vec2 vTexCoord;
void main() {
  vTexCoord = inTexCoord;
  gl_Position = modelViewProjectionMatrix * vec4(inPosition.x * 3.0, inPosition.y, inPosition.z * 3.0, 1.0);
}
