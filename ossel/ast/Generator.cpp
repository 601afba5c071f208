/*
 * Builds a function's word code in memory while handing out frame slots for its locals. Emitters
 * append through Place, or through the call operations, which collect parameters in buffers on a
 * stack of pending calls until EmitCall merges them. The stacks pendingCalls, parameterCounts and
 * beginPositions grow and shrink together, one entry per pending call, while hoistMarks also holds
 * statement contexts and a base entry, so begins and ends must nest strictly. Locals live in a
 * slot map that statement and scope ends release for reuse. GenerateCode checks the calls before
 * the derived class's Generate runs.
 */
#include "ossel/ast/Generator.h"

#include <utility>

#include "foundation/Log.h"
#include "ossel/ast/Type.h"
#include "ossel/ast/ValueTypes.h"

namespace {

constexpr int32_t kSlotBytes = 4;

// Rounds up to whole slots, with a minimum of one: sizes 0 to 4 take 1 slot, 8 takes 2, 9 takes 3.
int32_t SlotsFor(int32_t size) { return size <= kSlotBytes ? 1 : (size + kSlotBytes - 1) / kSlotBytes; }

void Append(WordCode& target, const WordCode& words) { target.insert(target.end(), words.begin(), words.end()); }

// A closed call's buffers in their final order: the parameters last to first
// (the back ends count parameter positions down), then the code after the
// last parameter (the callee).
void AppendParametersLastToFirst(WordCode& target, const std::vector<WordCode>& buffers) {
  // The last buffer is not a parameter, so the loop starts one below it; with a single buffer (a
  // call without parameters) it does nothing. Buffers [a, b, tail] come out as b, a, tail.
  for (size_t i = buffers.size() - 1; i-- > 0;) Append(target, buffers[i]);
  Append(target, buffers.back());
}

void AppendCallInstruction(WordCode& target, uint64_t opcode, uint64_t operand, uint64_t extra) {
  target.push_back(opcode);
  target.push_back(operand);
  if (extra != kNoExtraWord) target.push_back(extra);
}

void LogUnclosedCall(const char16_t* what) {
  PEL_LOG_ERROR(u"Ossel code generation: internal error: %s; the function's code is not handed to the back end.", what);
}

}  // namespace

GeneratorFactory::~GeneratorFactory() = default;

// The context pointer is copied once here, so a later change in the factory does not reach this
// generator. A null creator leaves it null.
Generator::Generator(GeneratorFactory* creator)
    : factory(creator), codeContext(creator ? creator->codeContext : nullptr) {}

Generator::~Generator() = default;

bool Generator::CallsAreClosed() const {
  if (!pendingCalls.empty() || callsBroken) return false;
  // Steps from instruction to instruction rather than word by word, so an operand that happens to
  // equal opBeginCall is not taken for a call. This relies on the operand counts in the opcode
  // table matching what was emitted; a word with no table entry is stepped over alone.
  for (size_t i = 0; i < code.size();) {
    const OpcodeInfo* info = FindOpcode(code[i]);
    if (!info) {
      ++i;
      continue;
    }
    if (code[i] == opBeginCall && i + 1 < code.size() && code[i + 1] == kCountPlaceholder) return false;
    i += 1 + info->operandCount;
  }
  return true;
}

void* Generator::GenerateCode() {
  if (!CallsAreClosed()) {
    LogUnclosedCall(u"the code holds an unclosed call (still pending, or its count placeholder left in the code)");
    return nullptr;
  }
  return Generate();
}

void Generator::Place(const uint64_t* words, size_t count) {
  if (pendingCalls.empty()) {
    code.insert(code.end(), words, words + count);
  } else if (hoisting && hoistMarks.back() && code.size() >= 2) {
    // While a call is pending, everything else goes to buffers, so the outermost begin and its
    // placeholder stay the last two words of the code. Inserting before them shifts the
    // placeholder by the number of words, and its recorded position has to follow.
    code.insert(code.end() - 2, words, words + count);
    beginPositions.front() += static_cast<int32_t>(count);
  } else {
    WordCode& current = pendingCalls.back().back();
    current.insert(current.end(), words, words + count);
  }
}

void Generator::Emit(uint64_t opcode, uint64_t operand) {
  // A call instruction cannot simply be placed: it has to close the pending call and merge its
  // buffers.
  if (opcode == opCallEax) {
    EmitCall(opcode, operand, kNoExtraWord);
    return;
  }
  const uint64_t words[] = {opcode, operand};
  Place(words, 2);
}

void Generator::EmitWithOperands(uint64_t opcode, uint64_t operand, uint64_t extra, uint64_t flag) {
  const uint64_t words[] = {opcode, operand, extra, flag};
  Place(words, 4);
}

void Generator::EmitCallOp(uint64_t opcode) {
  if (opcode == opBeginCall) {
    WordCode& target = pendingCalls.empty() ? code : pendingCalls.back().back();
    target.push_back(opBeginCall);
    target.push_back(kCountPlaceholder);
    // The index is relative to the buffer that received the begin, not to the whole code. Closing
    // the call must therefore resolve it against that same buffer.
    beginPositions.push_back(static_cast<int32_t>(target.size() - 1));
    parameterCounts.push_back(0);
    hoistMarks.push_back(false);
    // A new call starts with one empty buffer, so the current buffer always exists, even before
    // the first parameter.
    pendingCalls.emplace_back(1);
    return;
  }
  if ((opcode == opAddParam || opcode == opAddThisParam) && !pendingCalls.empty()) {
    std::vector<WordCode>& record = pendingCalls.back();
    record.back().push_back(opcode);
    // The receiver ends up as parameter 0.
    if (opcode == opAddThisParam && record.size() == 2) std::swap(record[0], record[1]);
    record.emplace_back();
    ++parameterCounts.back();
    return;
  }
  Place(&opcode, 1);
}

void Generator::EmitCall(uint64_t opcode, uint64_t operand, uint64_t extra) {
  if (pendingCalls.empty()) {
    // An emitter closed a call it never began: the code cannot be trusted.
    callsBroken = 1;
    LogUnclosedCall(u"a call instruction was emitted with no call begun");
    AppendCallInstruction(code, opcode, operand, extra);
    return;
  }
  if (hoisting && pendingCalls.size() >= 2) {
    HoistCall(opcode, operand, extra);
  } else {
    CloseCallInPlace(opcode, operand, extra);
  }
}

void Generator::CloseCallInPlace(uint64_t opcode, uint64_t operand, uint64_t extra) {
  // The buffers are moved out before the pop destroys them, and the target is looked up after it,
  // so that it names the enclosing buffer. For two parameters a and b the target ends up with
  // begin, 2, b, a, the tail, then the call instruction.
  std::vector<WordCode> record = std::move(pendingCalls.back());
  pendingCalls.pop_back();
  WordCode& target = pendingCalls.empty() ? code : pendingCalls.back().back();
  AppendParametersLastToFirst(target, record);
  target[static_cast<size_t>(beginPositions.back())] = static_cast<uint64_t>(parameterCounts.back());
  if (hoistMarks.size() > 1) hoistMarks.pop_back();
  beginPositions.pop_back();
  parameterCounts.pop_back();
  AppendCallInstruction(target, opcode, operand, extra);
}

void Generator::HoistCall(uint64_t opcode, uint64_t operand, uint64_t extra) {
  // The call's own mark goes first, so the top then describes what surrounds the call: true for a
  // statement context, false for a parameter of another call.
  if (hoistMarks.size() > 1) hoistMarks.pop_back();
  // Under a statement context the hoisted call stands as a statement of its
  // own; inside a parameter its result is handed over in a temporary.
  const bool throughTemporary = !hoistMarks.back();
  const int32_t temporary = throughTemporary ? AllocLocal(8, true) : -1;

  std::vector<WordCode>& record = pendingCalls.back();
  WordCode hoisted = {opBeginCall, static_cast<uint64_t>(parameterCounts.back())};
  AppendParametersLastToFirst(hoisted, record);
  AppendCallInstruction(hoisted, opcode, operand, extra);
  if (throughTemporary) {
    hoisted.push_back(opSaveLocal8);
    hoisted.push_back(static_cast<uint64_t>(temporary));
  }

  // The call began in the enclosing call's current buffer.
  WordCode& enclosing = pendingCalls[pendingCalls.size() - 2].back();
  const size_t n = enclosing.size();
  // The nested begin was written into the enclosing buffer when the call started. It is removed
  // here because the hoisted copy carries its own begin with the real count.
  if (n >= 2 && enclosing[n - 2] == opBeginCall && enclosing[n - 1] == kCountPlaceholder) {
    enclosing.resize(n - 2);
  } else {
    callsBroken = 1;
    LogUnclosedCall(u"a nested call's begin was not where the call expected it");
  }
  if (throughTemporary) {
    enclosing.push_back(opLoadLocal8);
    enclosing.push_back(static_cast<uint64_t>(temporary));
  }

  // Nested calls close innermost first and each is inserted directly before the outermost begin,
  // so they run in closing order: for f(g(h())), h comes first, then g, which loads h's temporary,
  // then f. The outermost placeholder is the last word again afterwards.
  code.insert(code.end() - 2, hoisted.begin(), hoisted.end());
  beginPositions.front() = static_cast<int32_t>(code.size() - 1);
  pendingCalls.pop_back();
  beginPositions.pop_back();
  parameterCounts.pop_back();
}

void Generator::BeginStatement() {
  // Only the base mark is present, so no statement or call is open. The group is added before the
  // emit because the operand is its index.
  if (hoistMarks.size() == 1) {
    pathGroups.emplace_back();
    Emit(opResetPath, static_cast<uint64_t>(pathGroups.size() - 1));
  }
  hoistMarks.push_back(true);
}

void Generator::EndStatement() {
  if (hoistMarks.size() > 1) hoistMarks.pop_back();
}

void Generator::StatEnd() {
  const uint64_t word = opStatEnd;
  Place(&word, 1);
  FreeScopeLocals(true);
}

int32_t Generator::CreateLabel() {
  ++lastLabel;
  Emit(opCreateLabel, static_cast<uint64_t>(lastLabel));
  return lastLabel;
}

void Generator::ScopeIn() {
  const uint64_t word = opScopeIn;
  Place(&word, 1);
  ++scopeDepth;
  scopePaths.emplace_back();
}

void Generator::ScopeOut() {
  const uint64_t word = opScopeOut;
  Place(&word, 1);
  // The depth drops before the locals are freed, since FreeScopeLocals releases those reserved
  // deeper than the current depth: leaving depth 2 frees the locals of depth 2 and keeps those of
  // depth 1.
  if (scopeDepth > 0) --scopeDepth;
  FreeScopeLocals(false);
  if (!scopePaths.empty()) scopePaths.pop_back();
}

void Generator::PathStart() {
  const uint64_t word = opPathStart;
  Place(&word, 1);
  // Path numbers are not reused after PathStop, so they stay valid as indexes into
  // pathHasReleases.
  const int32_t path = pathCounter++;
  if (pathGroups.empty()) pathGroups.emplace_back();
  pathGroups.back().push_back(path);
  openPaths.push_back(path);
  pathHasReleases.resize(static_cast<size_t>(path) + 1, false);
  if (!scopePaths.empty()) scopePaths.back().push_back(path);
}

void Generator::PathStop() {
  const uint64_t word = opPathStop;
  Place(&word, 1);
  if (!openPaths.empty()) openPaths.pop_back();
}

void Generator::MarkInnermostPath() {
  if (!openPaths.empty()) pathHasReleases[static_cast<size_t>(openPaths.back())] = true;
}

// First fit over the slot map. For 12 bytes with slots 2 to 4 free, the run reaches 3 at slot 4,
// giving start 2 and byte 8. The returned number indexes locals and localOffsets, which grow
// together and do not shrink when slots are freed.
int32_t Generator::AllocLocal(int32_t size, bool temporary) {
  const int32_t slots = SlotsFor(size);
  int32_t start = -1;
  int32_t run = 0;
  for (size_t i = 0; i < freeSlots.size(); ++i) {
    if (!freeSlots[i]) {
      run = 0;
      continue;
    }
    if (++run == slots) {
      start = static_cast<int32_t>(i) + 1 - slots;
      break;
    }
  }
  int32_t begin;
  if (start >= 0) {
    begin = start * kSlotBytes;
    for (int32_t i = 0; i < slots; ++i) freeSlots[static_cast<size_t>(start + i)] = false;
  } else {
    begin = frameSize;
    frameSize += slots * kSlotBytes;
    freeSlots.resize(static_cast<size_t>(frameSize / kSlotBytes), false);
  }
  // The end offset uses the requested size, not the rounded one: 5 bytes at byte 8 give 13, though
  // 8 bytes are reserved. FreeLocalSlots subtracts the same size to get back to 8, so the mode
  // must not change between reserving and freeing.
  const int32_t offset = mode == kEndOffsetMode ? begin + size : begin;
  const auto local = static_cast<int32_t>(locals.size());
  locals.push_back(LocalRecord{offset, size, scopeDepth, static_cast<uint8_t>(temporary ? 1 : 0)});
  localOffsets.push_back(offset);
  (temporary ? temporaries : scopeLocals).push_back(local);
  return local;
}

void Generator::FreeLocalSlots(int32_t local) {
  const LocalRecord& record = locals[static_cast<size_t>(local)];
  const int32_t begin = mode == kEndOffsetMode ? record.offset - record.size : record.offset;
  const int32_t first = begin / kSlotBytes;
  for (int32_t i = 0; i < SlotsFor(record.size); ++i) {
    const auto slot = static_cast<size_t>(first + i);
    if (slot < freeSlots.size()) freeSlots[slot] = true;
  }
}

void Generator::FreeScopeLocals(bool statementEnd) {
  if (statementEnd) {
    for (int32_t local : temporaries) FreeLocalSlots(local);
    temporaries.clear();
    return;
  }
  std::vector<int32_t> kept;
  for (int32_t local : scopeLocals) {
    if (locals[static_cast<size_t>(local)].scopeDepth > scopeDepth) {
      FreeLocalSlots(local);
    } else {
      kept.push_back(local);
    }
  }
  scopeLocals = std::move(kept);
}

int32_t Generator::AllocLocalWithRelease(int32_t size, const void* release, int32_t byPointer, bool temporary) {
  const int32_t local = AllocLocal(size, temporary);
  // Without a release routine no instruction is emitted and the path stays unmarked; the local is
  // just frame space.
  if (release) {
    MarkInnermostPath();
    EmitWithOperands(temporary ? opFuncDealloc : opDealloc, static_cast<uint64_t>(local),
                     reinterpret_cast<uint64_t>(release), static_cast<uint64_t>(byPointer));
  }
  return local;
}

int32_t Generator::AllocLocalWithDealloc(int32_t size, const void* release, int32_t byPointer) {
  return AllocLocalWithRelease(size, release, byPointer, false);
}

int32_t Generator::AllocLocalWithFuncDealloc(int32_t size, const void* release, int32_t byPointer) {
  return AllocLocalWithRelease(size, release, byPointer, true);
}

namespace {

// Decides the by-pointer flag both for the release registration and for EmitValue, so the two
// agree for a given kind.
bool HandledByPointer(ETypeKind kind) {
  return kind == ETypeKind::String || kind == ETypeKind::Struct || kind == ETypeKind::Range;
}

}  // namespace

int32_t Generator::AllocLocalForType(const bpType& type) {
  if (type.isRef) return AllocLocalWithDealloc(8, nullptr, 0);
  return AllocLocalWithDealloc(type.GetSize(), type.GetReleaseFunction(false, false),
                               HandledByPointer(type.kind) ? 1 : 0);
}

EmitValue::EmitValue(const bpType* valueType)
    : type(valueType), byPointer(valueType && HandledByPointer(valueType->kind) ? 1 : 0) {}
