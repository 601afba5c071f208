// The shader commands: shaderCompile appends a run-time shader program to
// the renderer's script programs (graphicslib/RenderPasses.h, shader number
// n is entry n - 1) from source, from a compressed blob ("PNCBIN", then
// Base64 of a little-endian 32-bit size and one zlib stream) or by name;
// (the renderer's reader, graphicslib/ShaderArchive.h, which refuses an
// unpacked size above 16 MiB before allocating); shaderUniform sets one uniform of such a program ("_i_" names take ints,
// "_t_" names bind pictures to samplers); shaderSetOptions replaces one
// render-pass configuration and sets the pass framebuffer count and the
// transition program.
//
// A shader is appended before it loads and keeps its number when loading
// fails. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/framework/Command.h"

class CmdShaderCompile final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  std::string mVertex;
  std::string mFragment;
  bool mLoaded = true;
};

class CmdShaderUniform final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State*) override { return true; }
};

class CmdShaderSetOptions final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State*) override { return true; }
};

void DescribeShaderCompile(TArgSyntax& syntax);
void DescribeShaderUniform(TArgSyntax& syntax);
void DescribeShaderSetOptions(TArgSyntax& syntax);
