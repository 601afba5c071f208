// input: inPosition 4 float, inNormal 3 float, inColor 4 unsigned byte (not
// normalised), inTexCoord 2 float, inBoneIndices 4 float, inBoneWeights 4 float
attribute vec4 inPosition;
attribute vec3 inNormal;
attribute vec4 inColor;
attribute vec2 inTexCoord;
attribute vec4 inBoneIndices;
attribute vec4 inBoneWeights;
uniform mat4 modelMatrix;
uniform mat4 modelViewProjectionMatrix;
uniform mat4 boneMatrices[60];
varying vec3 vNormal;
varying vec3 vWorld;
varying vec4 vColor;
varying vec2 vTexCoord;
void main() {
  float total = inBoneWeights.x + inBoneWeights.y + inBoneWeights.z + inBoneWeights.w;
  mat4 skin = mat4(1.0);
  if (total > 0.0) {
    skin = boneMatrices[int(inBoneIndices.x)] * inBoneWeights.x +
           boneMatrices[int(inBoneIndices.y)] * inBoneWeights.y +
           boneMatrices[int(inBoneIndices.z)] * inBoneWeights.z +
           boneMatrices[int(inBoneIndices.w)] * inBoneWeights.w;
  }
  vec4 position = skin * inPosition;
  vNormal = (modelMatrix * (skin * vec4(inNormal, 0.0))).xyz;
  vWorld = (modelMatrix * position).xyz;
  vColor = inColor / 255.0;
  vTexCoord = inTexCoord;
  gl_Position = modelViewProjectionMatrix * position;
}
