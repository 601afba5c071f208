#include "ossel/ast/StoredCode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Base64.h"
#include "foundation/TextConvert.h"
#include "ossel/ast/Nodes.h"
#include "tests/foundation/CommandOutput.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/ossel/ast/StoredCodeTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string ErrorText(const TError& error) { return ToUtf8(error.Describe()); }

TResult<StoredModule> Read(const Bytes& blob) { return ReadStoredBlob(blob.data(), blob.size(), "test"); }
TResult<StoredModule> Read(const TStoredBlob& blob) { return ReadStoredBlob(blob.data(), blob.size(), "test"); }

// The node's bytes as its Serialize writes them.
Bytes Serialized(INode& node) {
  CodeBuffer buffer;
  node.Serialize(buffer);
  return buffer.Bytes();
}

Bytes Header(uint32_t version) {
  Bytes bytes = {0xFF, 0, 0, 0, 0};
  std::memcpy(bytes.data() + 1, &version, 4);
  return bytes;
}

// A blob of one node made from each text, all of them twice over.
template <typename MakeNode>
Bytes BlobOfEachTwice(const std::vector<std::string>& texts, MakeNode makeNode) {
  Bytes blob = Header(4);
  for (int round = 0; round < 2; ++round) {
    for (const std::string& text : texts) {
      auto node = makeNode(text);
      const Bytes bytes = Serialized(node);
      blob.insert(blob.end(), bytes.begin(), bytes.end());
    }
  }
  return blob;
}

TEST(OsselStoredCode, EveryKindRoundTripsByteForByte) {
  const TEveryKindModule module = MakeEveryKindModule();
  TResult<std::string> text = WriteStoredModule(module.DefinitionLinks(), module.ClassLinks());
  ASSERT_TRUE(text) << ErrorText(text.Error());
  TResult<TStoredBlob> blob = DecodeStoredEnvelope(*text, "first");
  ASSERT_TRUE(blob) << ErrorText(blob.Error());
  TResult<StoredModule> read = Read(*blob);
  ASSERT_TRUE(read) << ErrorText(read.Error());
  EXPECT_EQ(read->version, 4u);
  ASSERT_EQ(read->classes.size(), 1u);
  ASSERT_EQ(read->extensions.size(), 1u);
  ASSERT_EQ(read->enumerations.size(), 1u);
  EXPECT_EQ(read->classes[0]->isBuiltin, 0);
  EXPECT_EQ(read->classes[0]->isSealed, 1);
  EXPECT_EQ(read->enumerations[0]->entries[1].value, -4);
  EXPECT_EQ(read->enumerations[0]->entries[1].valueNode->value, -4);
  std::vector<INode*> definitions = {read->extensions[0].get(), read->enumerations[0].get()};
  TResult<std::string> again = WriteStoredModule(definitions, {read->classes[0].get()});
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *text);
}

TEST(OsselStoredCode, TheEnvelopeHoldsLengthHeaderAndVersion) {
  const TEveryKindModule module = MakeEveryKindModule();
  TResult<std::string> text = WriteStoredModule(module.DefinitionLinks(), module.ClassLinks());
  ASSERT_TRUE(text);
  TTestTempDir dir;
  const std::string path = dir.Path() + "/envelope.txt";
  std::ofstream(path) << *text;
  const std::string script =
      "import base64,struct,sys,zlib\n"
      "raw=base64.b64decode(open(sys.argv[1]).read())\n"
      "n=struct.unpack('<I',raw[:4])[0]\n"
      "blob=zlib.decompress(raw[4:])\n"
      "print(n,len(blob),blob[0],struct.unpack('<I',blob[1:5])[0])\n";
  const std::string scriptPath = dir.Path() + "/check.py";
  std::ofstream(scriptPath) << script;
  std::istringstream out(CommandOutput(std::string("\"") + PEL_PYTHON + "\" \"" + scriptPath + "\" \"" + path + "\""));
  uint64_t stated = 0, inflated = 0, first = 0, version = 0;
  ASSERT_TRUE(out >> stated >> inflated >> first >> version);
  EXPECT_EQ(stated, inflated);
  EXPECT_EQ(first, 0xFFu);
  EXPECT_EQ(version, 4u);
}

TEST(OsselStoredCode, PythonWrittenFixturesReadToTheirTrees) {
  TTestTempDir dir;
  CommandOutput(PythonFixtureCommand("make_stored_code.py") + " fixtures \"" + dir.Path() + "\"");
  TResult<TStoredBlob> door = DecodeStoredCodeField(ReadFile(dir.Path() + "/door_v4.txt"), "door_v4.txt");
  ASSERT_TRUE(door) << ErrorText(door.Error());
  TResult<StoredModule> module = Read(*door);
  ASSERT_TRUE(module) << ErrorText(module.Error());
  ASSERT_EQ(module->classes.size(), 1u);
  const ClassDef& cls = *module->classes[0];
  EXPECT_EQ(cls.name, "Door");
  EXPECT_EQ(cls.isSealed, 1);
  EXPECT_EQ(cls.baseNames, NodeVector<std::string>{"object"});
  ASSERT_EQ(cls.variables.size(), 1u);
  EXPECT_EQ(cls.variables[0]->type->kind, ETypeKind::Int);
  EXPECT_EQ(static_cast<IntNode&>(*cls.variables[0]->initialValue).value, 1);
  ASSERT_EQ(cls.functions.size(), 1u);
  const FunctionDef& toggle = *cls.functions[0];
  EXPECT_EQ(toggle.name, "Toggle");
  ASSERT_EQ(toggle.params.size(), 1u);
  EXPECT_EQ(toggle.params[0]->name, "a");
  auto& body = static_cast<BlockNode&>(*toggle.body);
  ASSERT_EQ(body.statements.size(), 1u);
  auto& branch = static_cast<BranchNode&>(*body.statements[0]);
  ASSERT_EQ(branch.kind, ENodeKind::BranchNode);
  EXPECT_EQ(branch.elseBlock, nullptr);
  auto& call = static_cast<FunctionCallNode&>(*branch.thenBlock->statements[0]);
  EXPECT_EQ(call.hiddenArgInserted, 1);
  EXPECT_EQ(static_cast<VarNode&>(*call.callee).name, "f");
  ASSERT_EQ(module->enumerations.size(), 1u);
  EXPECT_EQ(module->enumerations[0]->entries[1].name, "Right");

  // Version 1: the wide flag, but no struct or sealed byte.
  const Bytes v1 = ToBytes(ReadFile(dir.Path() + "/strings_v1.bin"));
  TResult<StoredModule> old = Read(v1);
  ASSERT_TRUE(old) << ErrorText(old.Error());
  EXPECT_EQ(old->version, 1u);
  ASSERT_EQ(old->classes.size(), 1u);
  EXPECT_EQ(old->classes[0]->name, "Old");
  EXPECT_EQ(static_cast<StringNode&>(*old->classes[0]->variables[0]->initialValue).isWide, 1);

  // Under five bytes: version 0 from the first byte.
  TResult<StoredModule> tiny = Read(ToBytes(ReadFile(dir.Path() + "/tiny_v0.bin")));
  ASSERT_TRUE(tiny) << ErrorText(tiny.Error());
  EXPECT_EQ(tiny->version, 0u);
  // Long without 0xFF: version 0, the first byte a kind.
  TResult<StoredModule> plain = Read(ToBytes(ReadFile(dir.Path() + "/plain_v0.bin")));
  ASSERT_TRUE(plain) << ErrorText(plain.Error());
  EXPECT_EQ(plain->version, 0u);
  ASSERT_EQ(plain->classes.size(), 1u);
  EXPECT_EQ(plain->classes[0]->name, "Plain");
}

TEST(OsselStoredCode, EveryKindsPinReadsAndWritesBackTheSameBytes) {
  for (int kind = 0; kind < 44; ++kind) {
    char name[32];
    std::snprintf(name, sizeof name, "/kind_%02d.bin", kind);
    const Bytes pin = ToBytes(ReadFile(std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/stored_code" + name));
    ASSERT_GT(pin.size(), 5u) << name;
    CodeBuffer reader(pin.data(), pin.size(), 4);
    size_t position = 5;
    std::unique_ptr<INode> node = reader.ReadNode(position);
    ASSERT_NE(node, nullptr) << name << ": " << reader.Failure();
    EXPECT_EQ(static_cast<int>(node->kind), kind);
    EXPECT_EQ(position, pin.size()) << name;
    EXPECT_EQ(Serialized(*node), Bytes(pin.begin() + 5, pin.end())) << name;
  }
}

TEST(OsselStoredCode, VersionsGateTheirFields) {
  // A ReturnNode with isYield and a BreakNode: read as version 3, neither
  // carries the yield byte, so the bytes of version 4 do not fit.
  auto returnBlob = [](uint32_t version) {
    Bytes bytes = Header(version);
    const Bytes cls = {8, 1, 0, 0, 0, 'X'};
    bytes.insert(bytes.end(), cls.begin(), cls.end());
    return bytes;
  };
  // Class fields by version: sealed from 4, struct from 2.
  for (uint32_t version : {1u, 2u, 3u, 4u}) {
    Bytes blob = returnBlob(version);
    if (version >= 4) blob.push_back(1);  // isSealed
    if (version >= 2) blob.push_back(1);  // isStruct
    blob.push_back(0);                    // isInterface
    for (int i = 0; i < 4; ++i) blob.push_back(0);
    for (int i = 0; i < 4; ++i) blob.push_back(kNoNodeByte);
    blob.push_back(0);
    blob.push_back(0);
    TResult<StoredModule> module = Read(blob);
    ASSERT_TRUE(module) << version << ": " << ErrorText(module.Error());
    EXPECT_EQ(module->classes[0]->isSealed, version >= 4 ? 1 : 0) << version;
    EXPECT_EQ(module->classes[0]->isStruct, version >= 2 ? 1 : 0) << version;
  }
  // Expression fields by version, read from one payload each.
  struct Case {
    uint32_t version;
    Bytes payload;
    size_t consumed;  // bytes the reader takes at that version
  };
  const Bytes yieldReturn = {21, kNoNodeByte, 1};
  const Bytes yieldBreak = {23, 1};
  const Bytes index = {0, kNoNodeByte, kNoNodeByte, 1, 0, 0, 0, 0, 1};
  const Bytes wideString = {9, 0, 0, 0, 0, 0, 0, 0};  // isWide 0 (its value: the Python fixtures)
  const Bytes newClass = {37, kNoNodeByte, 0};
  const Case cases[] = {
      {3, yieldReturn, 2}, {4, yieldReturn, 3}, {3, yieldBreak, 1}, {4, yieldBreak, 2}, {2, index, 8},
      {3, index, 9},       {0, wideString, 7},  {1, wideString, 8}, {3, newClass, 2},   {4, newClass, 3},
  };
  for (const Case& c : cases) {
    CodeBuffer reader(c.payload.data(), c.payload.size(), c.version);
    size_t position = 0;
    std::unique_ptr<INode> node = reader.ReadNode(position);
    ASSERT_NE(node, nullptr) << "kind " << int(c.payload[0]) << " v" << c.version << ": " << reader.Failure();
    EXPECT_EQ(position, c.consumed) << "kind " << int(c.payload[0]) << " v" << c.version;
  }
}

TEST(OsselStoredCode, PayloadRows) {
  BranchNode branch(std::make_unique<BoolNode>(1, kNoSpan), Block({}), nullptr, kNoSpan);
  EXPECT_EQ(Serialized(branch).back(), kNoNodeByte);

  VariableDef untyped("v", nullptr, 0);
  const Bytes variable = Serialized(untyped);
  EXPECT_EQ(Bytes(variable.begin() + 1, variable.begin() + 7), (Bytes{0, 0, 0, 0, 0, 0}));
  CodeBuffer reader(variable.data(), variable.size(), 4);
  size_t position = 0;
  auto read = reader.ReadNodeOf<VariableDef>(position, ENodeKind::VariableDef);
  ASSERT_NE(read, nullptr);
  ASSERT_NE(read->type, nullptr);  // an empty type, not an absent one
  EXPECT_TRUE(read->type->IsEmpty());

  // Any stored reference mark but 0 makes an access a reference, and the
  // mark is written back as it was read.
  IndexNode access(Var("a"), Var("i"), kNoSpan, 0);
  access.storedIsRef = 2;
  const Bytes accessBytes = Serialized(access);
  CodeBuffer accessReader(accessBytes.data(), accessBytes.size(), 4);
  position = 0;
  auto readAccess = accessReader.ReadNodeOf<IndexNode>(position, ENodeKind::IndexNode);
  ASSERT_NE(readAccess, nullptr) << accessReader.Failure();
  EXPECT_TRUE(readAccess->isRef);
  EXPECT_EQ(readAccess->resolution, nullptr);  // no type arguments, no rare record
  EXPECT_EQ(Serialized(*readAccess), accessBytes);

  CodeBuffer strings;
  strings.WriteString("abcde");
  strings.WriteString("");
  EXPECT_EQ(strings.Bytes().size(), 9u + 4u);

  // A property's initial value and an automatic property's backing variable
  // are not written.
  ClassDef cls(TokenSpan{0, 5});
  cls.name = "P";
  auto property = std::make_unique<FieldDef>();
  property->name = "Auto";
  property->isAutomatic = 1;
  property->initialValue = Int(3);
  cls.properties.push_back(std::move(property));
  auto backing = std::make_unique<VariableDef>("_backing_Auto_1", nullptr, -1);
  backing->isGenerated = 1;
  cls.variables.push_back(std::move(backing));
  const Bytes classBytes = Serialized(cls);
  CodeBuffer classReader(classBytes.data(), classBytes.size(), 4);
  position = 0;
  auto back = classReader.ReadNodeOf<ClassDef>(position, ENodeKind::ClassDef);
  ASSERT_NE(back, nullptr) << classReader.Failure();
  EXPECT_EQ(position, classBytes.size());
  ASSERT_EQ(back->properties.size(), 1u);
  EXPECT_EQ(back->properties[0]->isAutomatic, 1);
  EXPECT_EQ(back->properties[0]->initialValue, nullptr);
  EXPECT_TRUE(back->variables.empty());

  // Generated classes are left out of a module; a name holding one later is not.
  ClassDef scope(TokenSpan{0, 1}), machine(TokenSpan{0, 1}), kept(TokenSpan{0, 1});
  scope.name = "ScopeNode1";
  machine.name = "StateMachine2";
  kept.name = "AScopeNode";
  TResult<Bytes> blob = WriteStoredBlob({}, {&scope, &machine, &kept});
  ASSERT_TRUE(blob);
  TResult<StoredModule> module = Read(*blob);
  ASSERT_TRUE(module);
  ASSERT_EQ(module->classes.size(), 1u);
  EXPECT_EQ(module->classes[0]->name, "AScopeNode");
}

TEST(OsselStoredCode, WriterRestoresTheWrittenForm) {
  // A resolved interpolation writes its parts as written.
  StringNode text("", kNoSpan);
  text.EditInterpolation().parts.push_back(Int(5));
  text.EditInterpolation().formats = {""};
  StringNode plain("", kNoSpan);
  plain.EditInterpolation().parts.push_back(Int(5));
  plain.EditInterpolation().formats = {""};
  const Bytes before = Serialized(plain);
  struct TQuietScope : ICompileScope {
    void ReportError(const INode*, std::string_view) override {}
  } scope;
  ASSERT_TRUE(text.Resolve(scope));
  ASSERT_EQ(text.Interpolation().parts[0]->kind, ENodeKind::FunctionCallNode);
  EXPECT_EQ(Serialized(text), before);

  // Resolved initialisers write the value of their assignment.
  NewNode created(kNoSpan);
  created.type = bpType::ObjectType("Foo", 0);
  created.initializers.push_back({"x", nullptr, std::make_unique<AssignNode>(Var("x"), Int(1), kNoSpan)});
  NewNode written(kNoSpan);
  written.type = bpType::ObjectType("Foo", 0);
  written.initializers.push_back({"x", Int(1), nullptr});
  EXPECT_EQ(Serialized(created), Serialized(written));

  // A lowered function writes its written body.
  FunctionDef lowered(kNoSpan), asWritten(kNoSpan);
  lowered.body = Block(Nodes(std::make_unique<NullNode>(kNoSpan)));
  lowered.writtenBody = Block({});
  asWritten.body = Block({});
  EXPECT_EQ(Serialized(lowered), Serialized(asWritten));
}

TEST(OsselStoredCode, ListsOfMoreThan255EntriesAreRefused) {
  TEveryKindModule module = MakeEveryKindModule();
  for (int i = 0; i < 256; ++i) module.classes[0]->functions.push_back(std::make_unique<FunctionDef>(kNoSpan));
  TResult<std::string> text = WriteStoredModule(module.DefinitionLinks(), module.ClassLinks());
  ASSERT_FALSE(text);
  EXPECT_EQ(text.Error().Code(), EErrorCode::TooLarge);
  EXPECT_NE(ErrorText(text.Error()).find("class \"Everything\": the list functions holds 257 entries"),
            std::string::npos)
      << ErrorText(text.Error());
}

TEST(OsselStoredCode, BadInputIsRefusedWithoutReadingPastTheBlob) {
  const TEveryKindModule module = MakeEveryKindModule();
  TResult<Bytes> good = WriteStoredBlob(module.DefinitionLinks(), module.ClassLinks());
  ASSERT_TRUE(good);
  struct Case {
    const char* what;
    Bytes blob;
    const char* message;
  };
  auto header = [](Bytes tail) {
    Bytes b = Header(4);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  std::vector<Case> cases = {
      {"truncated", Bytes(good->begin(), good->begin() + static_cast<long>(good->size() / 2)), "the blob ends"},
      {"negative string length", header({8, 0xFF, 0xFF, 0xFF, 0xFF}), "negative string length"},
      {"string past the end", header({8, 0x10, 0, 0, 0, 'a'}), "the blob ends"},
      {"count past the end", header({8, 0, 0, 0, 0, 0, 0, 0, 200}), "the blob ends"},
      {"short literal past the end", header({9, 0, 0x10, 0, 0, 0, 'a'}), "the blob ends"},
      {"literal of negative length", header({9, 0, 0xFF, 0xFF, 0xFF, 0xFF}), "negative string length"},
      {"literal's length cut", header({9, 0, 0x10, 0}), "the blob ends"},
      {"kind 200 at top level", header({200}), "kind byte 200 at top level"},
      {"no-node at top level", header({kNoNodeByte}), "kind byte 100 at top level"},
      {"unknown kind inside", header({22, 1, 77}), "unknown node kind 77"},
      {"wrong class in a fixed field", header({26, 28, 28, kNoNodeByte}), "expected a BlockNode"},
      {"negative enum count", header({42, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), "negative enumerator count"},
      {"huge enum count", header({42, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}), "the blob ends"},
      {"newer version", Header(5), "newer than this player reads"},
  };
  // Nesting deeper than the reader takes: blocks in blocks.
  Bytes deep = Header(4);
  for (int i = 0; i < 5000; ++i) deep.insert(deep.end(), {22, 1});
  cases.push_back({"deep nesting", deep, "nested deeper than 1000"});
  for (const Case& c : cases) {
    // A copy of exactly the blob's size: ASan sees any read past it.
    const Bytes exact(c.blob);
    TResult<StoredModule> read = ReadStoredBlob(exact.data(), exact.size(), "bad.bin");
    ASSERT_FALSE(read) << c.what;
    EXPECT_NE(ErrorText(read.Error()).find(c.message), std::string::npos) << c.what << ": " << ErrorText(read.Error());
    EXPECT_NE(ErrorText(read.Error()).find("bad.bin"), std::string::npos) << c.what;
  }
}

TEST(OsselStoredCode, ReadsAfterAFailureAnswerZero) {
  // A string of 8 bytes stated where only 2 follow: that read fails, and
  // every read after it answers zero or empty, even where bytes are left,
  // so that no node is filled from bytes after the broken place.
  const Bytes blob = {8, 0, 0, 0, 'a', 'b', 7, 7};
  CodeBuffer reader(blob.data(), blob.size(), 4);
  size_t position = 0;
  std::string text = "kept";
  reader.ReadStringInto(position, text);
  ASSERT_TRUE(reader.Failed());
  EXPECT_EQ(text, "kept");
  size_t again = 0;
  EXPECT_EQ(reader.ReadByte(again), 0);
  EXPECT_EQ(reader.ReadInt32(again), 0);
  EXPECT_EQ(again, 0u);
  EXPECT_EQ(reader.ReadNode(again), nullptr);
  NodeVector<std::string> list = {"x"};
  reader.ReadStringListInto(again, list);
  EXPECT_TRUE(list.empty());
  EXPECT_NE(reader.Failure().find("the blob ends"), std::string::npos);
  EXPECT_EQ(reader.FailureOffset(), 4u);
}

TEST(OsselStoredCode, ARareNodeListReadsAsANodeListDoes) {
  // A class's rarely filled lists (properties, interface methods) are read
  // through their own path: each case is read into a node list and into a
  // rare vector that already holds an entry, and both must end alike.
  auto field = [](const char* name) {
    auto made = std::make_unique<FieldDef>();
    made->name = name;
    return made;
  };
  CodeBuffer writer;
  NodeList<FieldDef> two;
  two.push_back(field("a"));
  two.push_back(field("b"));
  writer.WriteNodeList(two, "properties");
  const Bytes twoFields = writer.Bytes();
  Bytes wrongKind = twoFields;
  const Bytes null = Serialized(*std::make_unique<NullNode>());
  wrongKind.resize(wrongKind.size() - Serialized(*two[1]).size());
  wrongKind.insert(wrongKind.end(), null.begin(), null.end());
  struct Case {
    const char* what;
    Bytes bytes;
    size_t size;  // entries left in the list
    const char* failure;  // "" when the read succeeds
  };
  const Case cases[] = {
      {"empty", {0}, 0, ""},
      {"two fields", twoFields, 2, ""},
      {"a null node in a fixed list", wrongKind, 2, "expected a FieldDef"},
      {"cut in the second field", Bytes(twoFields.begin(), twoFields.end() - 3), 2, "the blob ends"},
      {"count past the end", {3, 6}, 0, "the blob ends"},
  };
  for (const Case& c : cases) {
    CodeBuffer listReader(c.bytes.data(), c.bytes.size(), 4);
    CodeBuffer rareReader(c.bytes.data(), c.bytes.size(), 4);
    size_t listAt = 0;
    size_t rareAt = 0;
    NodeList<FieldDef> list;
    list.push_back(field("old"));
    RareVector<std::unique_ptr<FieldDef>> rare;
    rare.push_back(field("old"));
    listReader.ReadNodeListInto(listAt, ENodeKind::FieldDef, list);
    rareReader.ReadNodeListInto(rareAt, ENodeKind::FieldDef, rare);
    EXPECT_EQ(list.size(), c.size) << c.what;
    ASSERT_EQ(rare.size(), list.size()) << c.what;
    for (size_t i = 0; i < list.size(); ++i) {
      ASSERT_EQ(rare[i] == nullptr, list[i] == nullptr) << c.what << " entry " << i;
      if (list[i]) {
        EXPECT_EQ(rare[i]->name.str(), list[i]->name.str()) << c.what << " entry " << i;
      }
    }
    EXPECT_EQ(rareAt, listAt) << c.what;
    EXPECT_EQ(rareReader.Failed(), *c.failure != 0) << c.what;
    EXPECT_EQ(rareReader.Failure(), listReader.Failure()) << c.what;
    EXPECT_EQ(rareReader.FailureOffset(), listReader.FailureOffset()) << c.what;
    if (*c.failure) {
      EXPECT_NE(rareReader.Failure().find(c.failure), std::string::npos) << c.what << ": " << rareReader.Failure();
    }
  }
}

TEST(OsselStoredCode, TheNestingLimitHoldsAtItsEdge) {
  // Nodes and types nested exactly 1000 deep are read; one more level fails
  // at the start of the node or type that passes the limit. Blocks each
  // holding the next, the last one empty; blocks whose last one holds a
  // literal, a name or a null (each a level of its own, as a block is);
  // blocks whose last one holds two ints at the limit before a block (the
  // ints leave the nesting as it was); a variable whose type is arrays of
  // arrays down to an int (types count on from the variable's depth).
  auto blocks = [](int count) {
    Bytes b = Header(4);
    for (int i = 1; i < count; ++i) b.insert(b.end(), {22, 1});
    b.insert(b.end(), {22, 0});
    return b;
  };
  auto leafIn = [](int count, Bytes leaf) {
    Bytes b = Header(4);
    for (int i = 0; i < count; ++i) b.insert(b.end(), {22, 1});
    b.insert(b.end(), leaf.begin(), leaf.end());
    return b;
  };
  const Bytes kInt = {11, 7, 0, 0, 0, 0};
  const Bytes kName = {15, 1, 0, 0, 0, 'x', 0};
  const Bytes kNull = {28};
  auto intsThenBlock = [&kInt](int outer) {
    Bytes b = Header(4);
    for (int i = 0; i < outer; ++i) b.insert(b.end(), {22, 1});
    b.insert(b.end(), {22, 3});
    for (int i = 0; i < 2; ++i) b.insert(b.end(), kInt.begin(), kInt.end());
    b.insert(b.end(), {22, 0});
    return b;
  };
  auto typeChain = [](int count) {
    Bytes b = Header(4);
    b.push_back(14);  // VarDefNode
    for (int i = 1; i < count; ++i) b.insert(b.end(), {14, 1});
    b.insert(b.end(), {5, 0, 0, 0, 0, 0, 0});  // int: no arguments, no name, no mark
    for (int i = 1; i < count; ++i) b.insert(b.end(), {0, 0, 0, 0, 0});
    b.insert(b.end(), {0, 0, 0, 0, kNoNodeByte, 0, 0, 0, 0});  // name, value, reference mode
    return b;
  };
  struct Case {
    const char* what;
    Bytes blob;
    const char* failure;  // null: read
  };
  const Case cases[] = {
      {"1000 blocks", blocks(1000), nullptr},
      {"1001 blocks", blocks(1001), "nodes nested deeper than 1000 at byte 2005"},
      {"an int in 999 blocks", leafIn(999, kInt), nullptr},
      {"an int in 1000 blocks", leafIn(1000, kInt), "nodes nested deeper than 1000 at byte 2005"},
      {"a name in 999 blocks", leafIn(999, kName), nullptr},
      {"a name in 1000 blocks", leafIn(1000, kName), "nodes nested deeper than 1000 at byte 2005"},
      {"a null in 1000 blocks", leafIn(1000, kNull), "nodes nested deeper than 1000 at byte 2005"},
      {"ints then a block at 1000", intsThenBlock(998), nullptr},
      {"999 types in a variable", typeChain(999), nullptr},
      {"1000 types in a variable", typeChain(1000), "types nested deeper than 1000 at byte 2004"},
  };
  for (const Case& c : cases) {
    TResult<StoredModule> read = Read(c.blob);
    if (!c.failure) {
      ASSERT_TRUE(read) << c.what << ": " << ErrorText(read.Error());
      EXPECT_EQ(read->others.size(), 1u) << c.what;
    } else {
      ASSERT_FALSE(read) << c.what;
      EXPECT_NE(ErrorText(read.Error()).find(c.failure), std::string::npos) << c.what << ": " << ErrorText(read.Error());
    }
  }
}

TEST(OsselStoredCode, ATypeReadOverAnotherLosesItsArguments) {
  // An int without arguments read over an array of ints: the array's
  // argument goes.
  const Bytes blob = {5, 0, 0, 0, 0, 0, 1};
  CodeBuffer reader(blob.data(), blob.size(), 4);
  bpType type = bpType::FromKind(ETypeKind::Array);
  type.arguments.push_back(bpType::FromKind(ETypeKind::Int));
  size_t position = 0;
  reader.ReadTypeInto(position, type);
  ASSERT_FALSE(reader.Failed());
  EXPECT_EQ(position, blob.size());
  EXPECT_EQ(type.kind, ETypeKind::Int);
  EXPECT_TRUE(type.arguments.empty());
  EXPECT_EQ(type.isRef, 1);
}

TEST(OsselStoredCode, NamesReadAreTheNamesWritten) {
  // Many more distinct names than the reader keeps at hand, of every length
  // from 1 to 40 and alike but for a few bytes (at the start, the middle or
  // the end), each read twice: every name read is the one written, in
  // whatever order the names meet.
  std::vector<std::string> names;
  for (int i = 0; i < 12000; ++i) {
    const size_t length = static_cast<size_t>(1 + i % 40);
    const std::string digits = std::to_string(i / 40).substr(0, length);
    const size_t room = length - digits.size();
    const size_t at = (i / 40) % 3 == 0 ? 0 : (i / 40) % 3 == 1 ? room / 2 : room;
    names.push_back(std::string(at, 'n') + digits + std::string(room - at, 'n'));
  }
  const Bytes blob = BlobOfEachTwice(names, [](const std::string& name) { return VarNode(name, kNoSpan, 0); });
  TResult<StoredModule> read = Read(blob);
  ASSERT_TRUE(read) << ErrorText(read.Error());
  ASSERT_EQ(read->others.size(), 2 * names.size());
  for (size_t i = 0; i < read->others.size(); ++i) {
    ASSERT_EQ(read->others[i]->kind, ENodeKind::VarNode);
    ASSERT_EQ(static_cast<VarNode&>(*read->others[i]).name, names[i % names.size()]) << i;
  }
}

// String literals of every length about the pooled limit, each read twice:
// a short one is the pool's copy (found through the read's names), a longer
// one a string of its own; both read as written.
TEST(OsselStoredCode, StringLiteralsReadAsWritten) {
  const std::vector<std::string> texts = {"",
                                          "a",
                                          "twelve bytes",
                                          "thirteen byte",
                                          std::string(31, 'x'),
                                          std::string(32, 'y'),
                                          std::string(33, 'z'),
                                          std::string("in\0ner", 7),
                                          std::string(100, 'w') + std::string(1, '\0')};
  const Bytes blob = BlobOfEachTwice(texts, [](const std::string& text) { return StringNode(text, kNoSpan); });
  TResult<StoredModule> read = Read(blob);
  ASSERT_TRUE(read) << ErrorText(read.Error());
  ASSERT_EQ(read->others.size(), 2 * texts.size());
  for (size_t i = 0; i < read->others.size(); ++i) {
    ASSERT_EQ(read->others[i]->kind, ENodeKind::StringNode);
    const LiteralText& text = static_cast<StringNode&>(*read->others[i]).text;
    const std::string& written = texts[i % texts.size()];
    EXPECT_EQ(text.str(), written) << i;
    EXPECT_EQ(text.data() == PooledName(written).data(), written.size() <= LiteralText::kLongestPooled) << i;
  }
}

// A variable's written type and its arguments belong to no one tree: a copy
// taken from a tree that is read shares the arguments and keeps them after
// the tree is freed and its memory has gone to trees read after it.
TEST(OsselStoredCode, ATypeCopiedOutOfATreeOutlivesTheTree) {
  const std::string longName = "an-argument-name-long-enough-for-the-heap";
  VarDefNode written(std::make_unique<bpType>(bpType::WithTwoArguments(
                         ETypeKind::FuncPtr, bpType::ObjectType(longName, 1),
                         bpType::WithArgument(ETypeKind::Array, bpType::FromKind(ETypeKind::Int)))),
                     "v", nullptr, kNoSpan, 0);
  VarDefNode other(std::make_unique<bpType>(bpType::WithTwoArguments(ETypeKind::MemFuncPtr,
                                                                     bpType::FromKind(ETypeKind::Double),
                                                                     bpType::ObjectType("Other", 0))),
                   "w", nullptr, kNoSpan, 0);
  auto blobOf = [](VarDefNode& node) {
    Bytes blob = Header(4);
    const Bytes bytes = Serialized(node);
    for (int i = 0; i < 2000; ++i) blob.insert(blob.end(), bytes.begin(), bytes.end());
    return blob;
  };
  const Bytes blob = blobOf(written);
  const Bytes otherBlob = blobOf(other);
  const std::string text = written.type->GetName(false);
  bpType copy;
  {
    TResult<StoredModule> read = Read(blob);
    ASSERT_TRUE(read) << ErrorText(read.Error());
    ASSERT_EQ(read->others.back()->kind, ENodeKind::VarDefNode);
    const VarDefNode& last = static_cast<VarDefNode&>(*read->others.back());
    copy = *last.type;
    EXPECT_TRUE(copy.arguments.SharesBlockWith(last.type->arguments));
  }
  for (int round = 0; round < 4; ++round) {
    TResult<StoredModule> again = Read(otherBlob);
    ASSERT_TRUE(again) << ErrorText(again.Error());
    ASSERT_EQ(copy.GetName(false), text) << round;
  }
  ASSERT_EQ(copy.arguments.size(), 2u);
  EXPECT_EQ(copy.arguments[0].name, longName);
  EXPECT_EQ(copy.arguments[1].arguments[0].kind, ETypeKind::Int);
}

TEST(OsselStoredCode, BadEnvelopesAreRefused) {
  // The length and the zlib stream; `change` alters the stream's bytes.
  auto envelope = [](uint32_t length, const Bytes& payload, void (*change)(Bytes&) = nullptr) {
    Bytes packed(4);
    std::memcpy(packed.data(), &length, 4);
    Bytes compressed(compressBound(static_cast<uLong>(payload.size())));
    uLongf size = static_cast<uLongf>(compressed.size());
    compress(compressed.data(), &size, payload.data(), static_cast<uLong>(payload.size()));
    compressed.resize(size);
    if (change) change(compressed);
    packed.insert(packed.end(), compressed.begin(), compressed.end());
    return Base64Encode(packed.data(), static_cast<uint32_t>(packed.size()));
  };
  const Bytes payload(1000, 28);
  auto wrongChecksum = [](Bytes& stream) { stream.back() ^= 1; };
  auto noChecksum = [](Bytes& stream) { stream.resize(stream.size() - 4); };
  auto cutShort = [](Bytes& stream) { stream.resize(stream.size() / 2); };
  auto bytesAfterTheStream = [](Bytes& stream) { stream.insert(stream.end(), {1, 2, 3}); };
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"4 GiB stated", envelope(0xFFFFFFFFu, payload), "at most 64 MiB"},
      {"more than the ratio", envelope(64u << 20, Bytes(10, 28)), "at most 64 MiB and 1,032 times"},
      {"stated larger than inflated", envelope(1001, payload), "larger than the 1000 bytes inflated"},
      {"stated smaller than inflated", envelope(999, payload), "holds more than the stated 999 bytes"},
      {"bad base64", "AAAA$AAA", "not base64"},
      {"padding inside", "AAAA=AAA", "not base64"},
      {"a line break after a whole envelope", envelope(1000, payload) + "\n", "not base64"},
      {"padding after a whole group", envelope(1000, payload) + "AAAA==", "not base64"},
      {"no length", "AAA=", "no length"},
      {"broken stream", Base64Encode("\x10\0\0\0garbage!", 12), "zlib stream is broken"},
      {"a wrong checksum", envelope(1000, payload, wrongChecksum), "zlib stream is broken (data error)"},
      {"no checksum", envelope(1000, payload, noChecksum), "zlib stream is broken (it ends early)"},
      {"a stream cut short", envelope(1000, payload, cutShort), "the stated length 1000 is larger than the"},
  };
  for (const Case& c : cases) {
    TResult<TStoredBlob> blob = DecodeStoredEnvelope(c.text, "field 903");
    ASSERT_FALSE(blob) << c.what;
    EXPECT_NE(ErrorText(blob.Error()).find(c.message), std::string::npos) << c.what << ": " << ErrorText(blob.Error());
  }
  TResult<TStoredBlob> good = DecodeStoredEnvelope(envelope(1000, payload), "field 903");
  ASSERT_TRUE(good);
  EXPECT_EQ(Bytes(good->begin(), good->end()), payload);
  // Bytes after the end of the stream are not read.
  TResult<TStoredBlob> followed = DecodeStoredEnvelope(envelope(1000, payload, bytesAfterTheStream), "field 903");
  ASSERT_TRUE(followed);
  EXPECT_EQ(Bytes(followed->begin(), followed->end()), payload);
  // The field form: "#" first, else no stored code; failures say so.
  TResult<TStoredBlob> none = DecodeStoredCodeField("plain text", "object 7");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  TResult<TStoredBlob> broken = DecodeStoredCodeField("#AAAA$", "object 7");
  ASSERT_FALSE(broken);
  EXPECT_NE(ErrorText(broken.Error()).find("decompressing code failed"), std::string::npos);
}

}  // namespace
