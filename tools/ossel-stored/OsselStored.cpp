// ossel-stored print|roundtrip FILE|-
// Reads stored Ossel code: the text of a field ("#" + base64), the base64
// text alone, or a raw uncompressed blob (header 0xFF and version, nodes).
//   print      each top-level node as source (classes, extensions,
//              enumerations, then the other nodes in blob order); a kind
//              without a printed form shows its kind and payload size
//   roundtrip  the module written back as field text ("#" + base64)
// Exit 0 on success, 1 with the error on stderr for bad input, 2 on a usage
// or file error.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/TextConvert.h"
#include "ossel/ast/Nodes.h"
#include "ossel/ast/StoredCode.h"

namespace {

bool IsBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
}

// The blob the input holds, whichever of the three forms it has.
TResult<TStoredBlob> BlobOf(std::string input, const std::string& name) {
  std::string text = input;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (!text.empty() && text.front() == '#') return DecodeStoredEnvelope(std::string_view(text).substr(1), name);
  bool base64 = !text.empty();
  for (char c : text) base64 = base64 && IsBase64Character(c);
  if (base64 && static_cast<uint8_t>(input.front()) != kStoredHeaderByte) return DecodeStoredEnvelope(text, name);
  return TStoredBlob(input.begin(), input.end());
}

int Fail(const TError& error) {
  std::fprintf(stderr, "ossel-stored: %s\n", ToUtf8(error.Describe()).c_str());
  return 1;
}

void PrintNode(INode& node) {
  const std::string source = node.PrintSource(0);
  if (!source.empty()) {
    std::fputs(source.c_str(), stdout);
    if (source.back() != '\n') std::fputc('\n', stdout);
    return;
  }
  CodeBuffer buffer;
  node.Serialize(buffer);
  std::printf("%s (%zu bytes)\n", NodeKindName(node.kind), buffer.Bytes().size() - 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "print") != 0 && std::strcmp(argv[1], "roundtrip") != 0)) {
    std::fprintf(stderr, "usage: ossel-stored print|roundtrip FILE|-\n");
    return 2;
  }
  const bool print = std::strcmp(argv[1], "print") == 0;
  const std::string name = argv[2];
  std::string input;
  if (name == "-") {
    input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) {
      std::fprintf(stderr, "ossel-stored: cannot open %s: check the path and its permissions\n", name.c_str());
      return 2;
    }
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) input.append(chunk, got);
    std::fclose(file);
  }
  TResult<TStoredBlob> blob = BlobOf(input, name);
  if (!blob) return Fail(blob.Error());
  TResult<StoredModule> module = ReadStoredBlob(blob->data(), blob->size(), name);
  if (!module) return Fail(module.Error());
  std::vector<INode*> definitions;
  for (const auto& e : module->extensions) definitions.push_back(e.get());
  for (const auto& e : module->enumerations) definitions.push_back(e.get());
  std::vector<ClassDef*> classes;
  for (const auto& c : module->classes) classes.push_back(c.get());
  if (print) {
    for (ClassDef* cls : classes) PrintNode(*cls);
    for (INode* definition : definitions) PrintNode(*definition);
    for (const auto& other : module->others) PrintNode(*other);
    return 0;
  }
  TResult<std::string> text = WriteStoredModule(definitions, classes);
  if (!text) return Fail(text.Error());
  std::printf("#%s\n", text->c_str());
  return 0;
}
