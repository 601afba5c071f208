// The ground quad of a model's shadow, in model space.
// input: inPosition 4 float, inTexCoord 2 float
attribute vec4 inPosition;
attribute vec2 inTexCoord;
uniform mat4 modelViewProjectionMatrix;
varying vec2 vTexCoord;
void main() {
  vTexCoord = inTexCoord;
  gl_Position = modelViewProjectionMatrix * inPosition;
}
