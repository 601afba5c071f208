// Shader archives: one program for every shading language, each language as
// a vertex-stage ("vs") and a pixel-stage ("ps") record with the program's
// interface (attributes, uniform offsets, constant-block size).
//
// Archive text: "PNBIN\n", then records of
//   language;stage;metadata length;metadata payload length;payload
// Metadata: attribute groups name;components;bytes per component;semantic;
// then "#" and uniform groups name;offset;[extra;] closed by "#size;N;".
//
// The readers take plain buffers and never read past them: lengths that run
// past the end are cut there. Built-in archives are found by exact name; a
// "PNCBIN" blob is base64 of {uint32 LE length, zlib stream of an archive}.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TShaderUniformDesc {
  int32_t extra = 0;  // the optional second integer, read by no loader
  int32_t offset = 0;
  std::string name;
};

struct TShaderAttributeDesc {
  std::string semantic;
  std::string name;
  int32_t components = 0;
  int32_t bytesPerComponent = 0;
};

struct ShaderProgramDesc {
  std::string payload;
  std::vector<TShaderUniformDesc> uniforms;
  std::vector<TShaderAttributeDesc> attributes;
  int32_t size = 0;
};

// The built-in archive of exactly that name, decompressed into text; false
// (text unchanged) when there is none or it does not decompress.
[[nodiscard]] bool LoadBuiltInShaderArchive(std::string_view name, std::string& text);

// The first record of that language and stage; `archiveName` names the
// archive in messages. False with one logged message and an empty record
// when the text is too short, has the wrong magic or lacks the record.
[[nodiscard]] bool ReadShaderRecord(std::string_view archive, const char* archiveName, std::string_view language,
                                    std::string_view stage, ShaderProgramDesc& out);

// The archive text of a "PNCBIN" blob, or empty text.
std::string DecodeShaderBlob(std::string_view text);

// The built-in archives: the generated table BuiltInShaderArchive, read in
// table order through these two (names and sizes only).
struct TBuiltInShaderArchive {
  const char* name;
  const unsigned char* data;  // zlib stream
  int32_t uncompressedLength;
  int32_t compressedLength;
};
int32_t BuiltInShaderArchiveCount();
const TBuiltInShaderArchive& BuiltInShaderArchiveAt(int32_t index);
