// Start texts of a new shader object: a textured quad tinted by one colour,
// written so that it compiles under desktop GL and GL ES alike.
#include "database/internal/SchemaData.h"

const char* const kDefaultFragmentShaderText =
    "#ifdef GL_ES\n"
    "precision lowp float;\n"
    "precision lowp int;\n"
    "#endif\n"
    "uniform vec4 color;\n"
    "uniform sampler2D texel;\n"
    "varying vec2 uvVarying;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = texture2D(texel, uvVarying) * color;\n"
    "}\n";

const char* const kDefaultVertexShaderText =
    "#ifdef GL_ES\n"
    "precision lowp float;\n"
    "precision lowp int;\n"
    "#endif\n"
    "uniform mat4 mvp_mat;\n"
    "uniform sampler2D texel;\n"
    "attribute vec2 position;\n"
    "attribute vec2 uv;\n"
    "varying vec2 uvVarying;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = mvp_mat * vec4(position.x, position.y, 0.0, 1.0);\n"
    "    uvVarying = uv;\n"
    "}\n";
