// Stored Ossel code: the input as an uncompressed blob (header, version,
// nodes) and, when it begins with "#", as the text of a field (base64, length,
// zlib). A blob that reads is written back, and its rewrite reads and writes
// again to the same bytes. Every node read is also cloned, printed and
// walked (the clone too), as the compiler and the tools do with such trees.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "ossel/ast/Nodes.h"
#include "ossel/ast/StoredCode.h"

namespace {

std::vector<uint8_t> Rewrite(const StoredModule& module, bool& ok) {
  std::vector<INode*> definitions;
  for (const auto& e : module.extensions) definitions.push_back(e.get());
  for (const auto& e : module.enumerations) definitions.push_back(e.get());
  std::vector<ClassDef*> classes;
  for (const auto& c : module.classes) classes.push_back(c.get());
  TResult<std::vector<uint8_t>> blob = WriteStoredBlob(definitions, classes);
  ok = blob.Ok();
  return ok ? std::move(blob).Value() : std::vector<uint8_t>();
}

void CloneAndPrintAndWalk(INode& node) {
  WalkCallback link = [](INode* parent, INode& visited) { visited.parent = parent; };
  node.Walk(nullptr, link);  // a call without callee visits nothing
  const std::string source = node.PrintSource(0);
  std::unique_ptr<INode> copy = node.Clone({"T"}, {bpType::FromKind(ETypeKind::Int)});
  if (!copy) return;
  copy->Walk(nullptr, link);
  const std::string copySource = copy->PrintSource(2);
  fuzz::Check(source.size() < (size_t{1} << 30) && copySource.size() < (size_t{1} << 30), "prints stay bounded");
}

void ReadBlob(const uint8_t* data, size_t size) {
  TResult<StoredModule> module = ReadStoredBlob(data, size, "fuzz");
  if (!module) return;
  for (const auto& c : module->classes) CloneAndPrintAndWalk(*c);
  for (const auto& e : module->extensions) CloneAndPrintAndWalk(*e);
  for (const auto& e : module->enumerations) CloneAndPrintAndWalk(*e);
  for (const auto& o : module->others) CloneAndPrintAndWalk(*o);
  bool ok = false;
  const std::vector<uint8_t> first = Rewrite(*module, ok);
  fuzz::Check(ok, "a module that was read is written");
  TResult<StoredModule> again = ReadStoredBlob(first.data(), first.size(), "rewrite");
  fuzz::Check(again.Ok(), "the writer's blob reads");
  if (!again) return;
  const std::vector<uint8_t> second = Rewrite(*again, ok);
  fuzz::Check(ok && second == first, "a rewritten blob writes to the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  ReadBlob(data, size);
  if (size > 0 && data[0] == '#') {
    TResult<TStoredBlob> blob =
        DecodeStoredCodeField(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz field");
    if (blob) ReadBlob(blob->data(), blob->size());
  }
  return 0;
}
