/*
 * Holds back the GL calls of a frame and leaves out the drawing of a frame that repeats what is
 * already shown. Thunks in front of the gGL entries write a held call into a record for replay and
 * into a signature for comparison. A call that cannot wait sends the record to GL and makes the
 * rest of the frame live. EndFrame replays the record, without the calls that write pixels once
 * the same signature has been drawn twice running. Bindings are followed throughout, so that a
 * frame building on what earlier frames drew goes live.
 */
#include "graphicslib/subsystemGL/GLFrameRecorder.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "foundation/ProcessWide.h"
#include "graphicslib/subsystemGL/GLApi.h"

namespace {

// How a call is treated while a frame is recorded.
enum class ECall {
  kHeld,   // written into the record
  kPure,   // to GL at once: nothing held back changes its answer
  kLive,   // the held calls go first and the rest of the frame is live
};

// An entry not listed goes live, so a new entry in the GL table works without a change here. To be
// held, an entry must return void and, if it points at caller data, have a TBlock that gives the
// data's size.
constexpr ECall CallKind(int32_t entry) {
  switch (entry) {
    case kGLEntryActiveTexture:
    case kGLEntryBindBuffer:
    case kGLEntryBindFramebuffer:
    case kGLEntryBindFramebufferEXT:
    case kGLEntryBindTexture:
    case kGLEntryBlendFunc:
    case kGLEntryBlendFuncSeparate:
    case kGLEntryBufferData:
    case kGLEntryClear:
    case kGLEntryClearColor:
    case kGLEntryDisable:
    case kGLEntryDisableVertexAttribArray:
    case kGLEntryDrawArrays:
    case kGLEntryDrawElements:
    case kGLEntryEnable:
    case kGLEntryEnableVertexAttribArray:
    case kGLEntryFrontFace:
    case kGLEntryScissor:
    case kGLEntryTexParameterf:
    case kGLEntryTexParameteri:
    case kGLEntryUniform1f:
    case kGLEntryUniform1i:
    case kGLEntryUniform2f:
    case kGLEntryUniform2fv:
    case kGLEntryUniform3f:
    case kGLEntryUniform3fv:
    case kGLEntryUniform4f:
    case kGLEntryUniform4fv:
    case kGLEntryUniformMatrix3fv:
    case kGLEntryUniformMatrix4fv:
    case kGLEntryUseProgram:
    case kGLEntryVertexAttribPointer:
    case kGLEntryViewport:
      return ECall::kHeld;
    case kGLEntryGetAttribLocation:
    case kGLEntryGetProgramInfoLog:
    case kGLEntryGetProgramiv:
    case kGLEntryGetShaderInfoLog:
    case kGLEntryGetShaderiv:
    case kGLEntryGetString:
    case kGLEntryGetUniformLocation:
    case kGLEntryIsProgram:
    case kGLEntryIsShader:
      return ECall::kPure;
    default:
      return ECall::kLive;
  }
}

// Calls that write pixels: left out of a frame that is not drawn.
constexpr bool WritesPixels(int32_t entry) {
  return entry == kGLEntryClear || entry == kGLEntryDrawArrays || entry == kGLEntryDrawElements;
}

// The argument that points at a block to keep, and the block's length from
// the other arguments; -1: the pointers a call takes are offsets (vertex
// attributes, element indices in a bound buffer).
template <int32_t Entry>
struct TBlock {
  static constexpr int kArgument = -1;
};
template <int32_t Entry, int kFloats>
struct TFloatBlock {
  // (location, count, [transpose,] values): count × kFloats floats.
  static constexpr int kArgument = Entry == kGLEntryUniformMatrix3fv || Entry == kGLEntryUniformMatrix4fv ? 3 : 2;
  template <typename T>
  static size_t Bytes(const T& args) {
    // A negative count is raised to 0 first, as it would turn into a huge size_t. Two values of
    // Uniform4fv take 2 × 4 × 4 = 32 bytes, one 4×4 matrix 64.
    return size_t(std::max<GLsizei>(std::get<1>(args), 0)) * kFloats * sizeof(GLfloat);
  }
};
template <>
struct TBlock<kGLEntryUniform2fv> : TFloatBlock<kGLEntryUniform2fv, 2> {};
template <>
struct TBlock<kGLEntryUniform3fv> : TFloatBlock<kGLEntryUniform3fv, 3> {};
template <>
struct TBlock<kGLEntryUniform4fv> : TFloatBlock<kGLEntryUniform4fv, 4> {};
template <>
struct TBlock<kGLEntryUniformMatrix3fv> : TFloatBlock<kGLEntryUniformMatrix3fv, 9> {};
template <>
struct TBlock<kGLEntryUniformMatrix4fv> : TFloatBlock<kGLEntryUniformMatrix4fv, 16> {};
template <>
struct TBlock<kGLEntryBufferData> {
  // (target, size, data, usage).
  static constexpr int kArgument = 2;
  template <typename T>
  static size_t Bytes(const T& args) {
    return size_t(std::max<GLsizeiptr>(std::get<1>(args), 0));
  }
};

// A renamed vertex buffer in the signature: its place in the order of first
// use, marked so no GL name equals it.
constexpr uint32_t kRenamedBuffer = 0x80000000u;

TGLFrameRecorder* Recorder() { return TProcessWide<TGLFrameRecorder>::Get(); }

// Values are packed without padding and may lie unaligned, so they are copied in and out with
// memcpy. Nothing in the bytes tells their type: Take must ask for the same types in the same
// order.
template <typename T>
void Put(std::vector<uint8_t>& out, const T& value) {
  const size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

template <typename T>
T Take(const uint8_t*& in) {
  T value;
  std::memcpy(&value, in, sizeof(T));
  in += sizeof(T);
  return value;
}

using TReplay = const uint8_t* (*)(const uint8_t*, bool stateOnly);

}  // namespace

// The recorder's side of the thunks: a call passes through Follow first, then Hold if it is to be
// recorded. As a nested type it can reach the recorder's members whatever their access.
struct TGLFrameRecorder::TAccess {
  // What the calls leave bound, followed in every mode; true when the call
  // must turn the frame live (it is held otherwise).
  template <int32_t Entry, typename... A>
  static bool Follow(TGLFrameRecorder& r, A... args) {
    const auto t = std::make_tuple(args...);
    if constexpr (Entry == kGLEntryBindFramebuffer || Entry == kGLEntryBindFramebufferEXT) {
      const GLenum target = std::get<0>(t);
      // GL_FRAMEBUFFER sets both the draw and the read binding; a bind for reading alone leaves
      // the draw target as it is.
      if (target == GL_FRAMEBUFFER || target == GL_DRAW_FRAMEBUFFER) r.mDrawFramebuffer = std::get<1>(t);
    } else if constexpr (Entry == kGLEntryFramebufferTexture2DEXT) {
      if (std::get<1>(t) == GL_COLOR_ATTACHMENT0) {
        // One colour texture a frame buffer.
        ForgetTargetTextures(r, [&](uint32_t, uint32_t framebuffer) { return framebuffer == r.mDrawFramebuffer; });
        if (std::get<3>(t) != 0) r.mTargetTextures.push_back({std::get<3>(t), r.mDrawFramebuffer});
      }
    } else if constexpr (Entry == kGLEntryDeleteTextures || Entry == kGLEntryDeleteFramebuffersEXT) {
      // GL may hand out a deleted name again, and a pair left behind would tie the new object to
      // the old one.
      const GLsizei count = std::get<0>(t);
      const GLuint* names = std::get<1>(t);
      for (GLsizei i = 0; names && i < count; ++i) {
        ForgetTargetTextures(r, [&](uint32_t texture, uint32_t framebuffer) {
          return (Entry == kGLEntryDeleteTextures ? texture : framebuffer) == names[i];
        });
      }
    } else if constexpr (Entry == kGLEntryActiveTexture) {
      // GL_TEXTURE0 + 3 becomes unit 3. A value below GL_TEXTURE0 wraps to a large number, which
      // the kTrackedUnits test then drops.
      r.mActiveUnit = uint32_t(std::get<0>(t) - GL_TEXTURE0);
    } else if constexpr (Entry == kGLEntryBindTexture) {
      if (std::get<0>(t) == GL_TEXTURE_2D && r.mActiveUnit < kTrackedUnits) r.mUnitTextures[r.mActiveUnit] = std::get<1>(t);
    } else if constexpr (Entry == kGLEntryEnable || Entry == kGLEntryDisable) {
      if (std::get<0>(t) == GL_SCISSOR_TEST) r.mScissor = Entry == kGLEntryEnable;
    } else if constexpr (Entry == kGLEntryEnableVertexAttribArray || Entry == kGLEntryDisableVertexAttribArray) {
      const GLuint index = std::get<0>(t);
      // One bit per attribute in a 32-bit mask; shifting by 32 or more would be undefined.
      if (index < 32) {
        if constexpr (Entry == kGLEntryEnableVertexAttribArray)
          r.mEnabledArrays |= 1u << index;
        else
          r.mEnabledArrays &= ~(1u << index);
      }
    } else if constexpr (Entry == kGLEntryBindBuffer) {
      if (std::get<0>(t) == GL_ARRAY_BUFFER) {
        r.mArrayBuffer = std::get<1>(t);
        r.mArrayBufferKnown = true;
      }
    } else if constexpr (Entry == kGLEntryBufferData) {
      // Filling the buffer puts its new contents into the signature, so a pointer into it counts
      // as known even without a bind in this frame.
      if (std::get<0>(t) == GL_ARRAY_BUFFER) r.mArrayBufferKnown = true;
    } else if constexpr (Entry == kGLEntryVertexAttribPointer) {
      const GLuint index = std::get<0>(t);
      if (index < 32 && r.mArrayBufferKnown) r.mFreshArrays |= 1u << index;
    } else if constexpr (Entry == kGLEntryClear) {
      // Only a colour clear with the scissor test off covers the whole frame buffer. Another clear
      // is held too, but does not mark the frame buffer as cleared.
      if ((std::get<0>(t) & GL_COLOR_BUFFER_BIT) == 0 || r.mScissor) return false;
      // What was sampled of it before in this frame was drawn by an earlier one.
      if (Contains(r.mSampledUncleared, r.mDrawFramebuffer)) return true;
      if (!Contains(r.mClearedFramebuffers, r.mDrawFramebuffer)) r.mClearedFramebuffers.push_back(r.mDrawFramebuffer);
    } else if constexpr (Entry == kGLEntryDrawArrays || Entry == kGLEntryDrawElements) {
      // Into a frame buffer this frame has not cleared whole: what lies
      // below may be what earlier frames drew.
      if (r.mDrawFramebuffer != 0 && !Contains(r.mClearedFramebuffers, r.mDrawFramebuffer)) return true;
      // Vertices through a pointer an earlier frame set: which buffer it
      // reads is not in the signature.
      if ((r.mEnabledArrays & ~r.mFreshArrays) != 0) return true;
      // The units are checked whether or not the program reads them. Sampling a target not yet
      // cleared in this frame is only noted here; a later whole clear of that target is what turns
      // the frame live.
      for (const GLuint texture : r.mUnitTextures) {
        if (texture == 0) continue;
        for (const auto& [attached, framebuffer] : r.mTargetTextures) {
          if (attached == texture && !Contains(r.mClearedFramebuffers, framebuffer) &&
              !Contains(r.mSampledUncleared, framebuffer))
            r.mSampledUncleared.push_back(framebuffer);
        }
      }
    }
    return false;
  }

  template <typename Which>
  static void ForgetTargetTextures(TGLFrameRecorder& r, Which which) {
    std::erase_if(r.mTargetTextures, [&](const std::pair<uint32_t, uint32_t>& entry) {
      return which(entry.first, entry.second);
    });
  }

  static bool Contains(const std::vector<uint32_t>& names, uint32_t name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  // Writes the call into the record and the signature.
  template <int32_t Entry, typename... A>
  static void Hold(TGLFrameRecorder& r, TReplay replay, A... args) {
    const auto t = std::make_tuple(args...);
    const size_t recordStart = r.mRecord.size();
    // The replay function comes first because it alone knows how to read the arguments behind it.
    // Its address also tells calls apart in the signature: Enable and Disable of the same
    // capability differ by it.
    Put(r.mRecord, replay);
    [&]<size_t... I>(std::index_sequence<I...>) {
      (PutArgument<Entry, I>(r.mRecord, std::get<I>(t), t), ...);
    }(std::index_sequence_for<A...>{});
    const size_t signatureStart = r.mSignature.size();
    // The signature takes its copy before any renaming, so the record keeps the real buffer names
    // that GL needs.
    r.mSignature.insert(r.mSignature.end(), r.mRecord.begin() + ptrdiff_t(recordStart), r.mRecord.end());
    // Only the held call straight after a bind can complete its renaming, so the mark is taken and
    // cleared here whatever this call is.
    const ptrdiff_t pendingBind = r.mPendingBindAt;
    r.mPendingBindAt = -1;
    if constexpr (Entry == kGLEntryBindBuffer) {
      if (std::get<0>(t) != GL_ARRAY_BUFFER) return;
      const GLuint name = std::get<1>(t);
      // The bytes of a bind are replay pointer, target, name; with 8-byte pointers the name starts
      // 8 + 4 = 12 bytes in.
      const ptrdiff_t nameAt = ptrdiff_t(signatureStart + sizeof(TReplay) + sizeof(GLenum));
      // Once a buffer has been refilled, its contents are in the signature and its name no longer
      // matters. Using its place instead lets two frames match though they took different buffers:
      // the second one renamed is 0x80000001 in both. A buffer first bound without being filled at
      // once keeps its real name, as its contents may be from an earlier frame.
      const auto renamed = std::find(r.mRenamedBuffers.begin(), r.mRenamedBuffers.end(), name);
      if (renamed != r.mRenamedBuffers.end()) {
        const uint32_t id = kRenamedBuffer | uint32_t(renamed - r.mRenamedBuffers.begin());
        std::memcpy(r.mSignature.data() + nameAt, &id, sizeof id);
      } else if (std::find(r.mSeenBuffers.begin(), r.mSeenBuffers.end(), name) == r.mSeenBuffers.end()) {
        r.mSeenBuffers.push_back(name);
        r.mPendingBindAt = nameAt;  // renamed when the next call fills it
      }
    } else if constexpr (Entry == kGLEntryBufferData) {
      if (pendingBind < 0 || std::get<0>(t) != GL_ARRAY_BUFFER) return;
      const uint32_t id = kRenamedBuffer | uint32_t(r.mRenamedBuffers.size());
      r.mRenamedBuffers.push_back(r.mArrayBuffer);
      std::memcpy(r.mSignature.data() + pendingBind, &id, sizeof id);
    }
  }

  template <int32_t Entry, size_t I, typename V, typename T>
  static void PutArgument(std::vector<uint8_t>& out, const V& value, const T& args) {
    // The block is copied because the caller may change or free it once the call returns, long
    // before the replay. The leading byte keeps null apart from an empty block, so BufferData
    // without data is replayed with null again.
    if constexpr (int(I) == TBlock<Entry>::kArgument) {
      Put(out, uint8_t(value != nullptr));
      if (!value) return;
      const uint64_t bytes = TBlock<Entry>::Bytes(args);
      Put(out, bytes);
      const size_t at = out.size();
      out.resize(at + size_t(bytes));
      if (bytes > 0) std::memcpy(out.data() + at, value, size_t(bytes));
    } else {
      Put(out, value);
    }
  }

  template <int32_t Entry, size_t I, typename V>
  static void TakeArgument(const uint8_t*& in, V& value) {
    if constexpr (int(I) == TBlock<Entry>::kArgument) {
      if (Take<uint8_t>(in) == 0) {
        value = nullptr;
        return;
      }
      const uint64_t bytes = Take<uint64_t>(in);
      // The argument points into the record itself, so the record must not change until the GL
      // call has returned.
      value = reinterpret_cast<V>(in);
      in += bytes;
    } else {
      value = Take<V>(in);
    }
  }

  static void GoLive(TGLFrameRecorder& r) { r.GoLive(); }
};

namespace {

template <int32_t Entry, typename F>
struct TRecordingThunk;

template <int32_t Entry, typename R, typename... A>
struct TRecordingThunk<Entry, R (*)(A...)> {
  static inline R (*original)(A...) = nullptr;

  static R Call(A... args) {
    TGLFrameRecorder* r = Recorder();
    if (!r) return original(args...);
    constexpr ECall kind = CallKind(Entry);
    if constexpr (kind == ECall::kPure) {
      return original(args...);
    } else if constexpr (kind == ECall::kLive) {
      // The answer does not matter, as the frame goes live anyway, but the bindings must still be
      // followed. The held calls go out before this one, so that a ReadPixels, for example, sees
      // what they drew.
      static_cast<void>(TGLFrameRecorder::TAccess::Follow<Entry>(*r, args...));
      TGLFrameRecorder::TAccess::GoLive(*r);
      return original(args...);
    } else {
      static_assert(std::is_void_v<R>, "a held call answers nothing");
      // Follow comes before the recording test, since it may end the recording; this call then
      // goes straight to GL, after the calls held before it.
      if (TGLFrameRecorder::TAccess::Follow<Entry>(*r, args...)) TGLFrameRecorder::TAccess::GoLive(*r);
      if (!r->IsRecording()) {
        original(args...);
        return;
      }
      TGLFrameRecorder::TAccess::Hold<Entry>(*r, &Replay, args...);
    }
  }

  // The comma fold runs left to right, so the arguments are read in the order Hold wrote them. The
  // result is where the next call begins.
  static const uint8_t* Replay(const uint8_t* in, bool stateOnly) {
    std::tuple<std::decay_t<A>...> args;
    [&]<size_t... I>(std::index_sequence<I...>) {
      (TGLFrameRecorder::TAccess::TakeArgument<Entry, I>(in, std::get<I>(args)), ...);
    }(std::index_sequence_for<A...>{});
    // A call left out has still had its arguments read, or the next one would start at the wrong
    // byte. The other calls run even then, so GL ends up with the bindings, uniforms and buffer
    // contents that later frames and Follow count on.
    if (!(stateOnly && WritesPixels(Entry))) std::apply(original, args);
    return in;
  }
};

}  // namespace

TGLFrameRecorder::TGLFrameRecorder() {
  // A second recorder stays inactive and leaves the table alone; routing again would make the
  // thunks their own originals.
  if (TProcessWide<TGLFrameRecorder>::Get()) return;
  TProcessWide<TGLFrameRecorder>::Install(this);
  mActive = true;
  // The copy must be taken before the routing, as it is what the destructor puts back.
  mUnrecorded = std::make_unique<TGLApi>(gGL);
  RouteGLEntries<TRecordingThunk>();
  mRecord.reserve(64 * 1024);
  mRenamedBuffers.reserve(kTrackedUnits * 64);
  mSeenBuffers.reserve(kTrackedUnits * 64);
  mSignature.reserve(64 * 1024);
  mShown.reserve(64 * 1024);
}

TGLFrameRecorder::~TGLFrameRecorder() {
  if (!mActive) return;
  // Calls still held are sent now, or they would never reach GL.
  Replay(false);
  ClearRecord();
  // This replaces the whole table, so whatever was routed on top of the recorder must be taken off
  // before the recorder goes.
  gGL = *mUnrecorded;
  TProcessWide<TGLFrameRecorder>::UninstallIf(this);
}

// The replayed calls go to the thunks' originals and not through gGL, so they are not recorded a
// second time.
void TGLFrameRecorder::Replay(bool stateOnly) {
  const uint8_t* in = mRecord.data();
  const uint8_t* end = in + mRecord.size();
  while (in < end) {
    const TReplay replay = Take<TReplay>(in);
    in = replay(in, stateOnly);
  }
}

void TGLFrameRecorder::ClearRecord() {
  mRecord.clear();
  mSignature.clear();
  mRenamedBuffers.clear();
  mSeenBuffers.clear();
  mClearedFramebuffers.clear();
  mSampledUncleared.clear();
  mPendingBindAt = -1;
  // These marks belong to one frame, since a signature must itself name or fill the buffers it
  // draws from. The followed bindings, enabled arrays and scissor state are not reset, because GL
  // carries them into the next frame.
  mArrayBufferKnown = false;
  mFreshArrays = 0;
}

void TGLFrameRecorder::GoLive() {
  if (mLive) return;
  // Pixel writes are included, since this frame will be drawn. Setting mLive afterwards makes
  // further calls of GoLive in the frame do nothing.
  Replay(false);
  ClearRecord();
  mLive = true;
}

bool TGLFrameRecorder::EndFrame() {
  if (!mActive) return true;
  bool leftOut = false;
  if (mLive) {
    // A live frame has no complete signature to compare with, so the next recorded frame is drawn
    // as a new one.
    mShown.clear();
    mRepeats = 0;
  } else if (mRepeats > 0 && mSignature == mShown) {
    // Of equal frames the first two are drawn and the rest left out: the first sets mRepeats to 1,
    // the second finds 1 and draws, the third finds 2 and replays state only.
    leftOut = mRepeats >= 2;
    Replay(leftOut);
    ++mRepeats;
  } else {
    Replay(false);
    // Swapping keeps the memory of both vectors in use; ClearRecord below then empties the old
    // signature, so it must come after the swap.
    mShown.swap(mSignature);
    mRepeats = 1;
  }
  ClearRecord();
  mLive = false;
  if (leftOut)
    ++mLeftOut;
  else
    ++mDrawn;
  return !leftOut;
}

void TGLFrameRecorder::ShownFrameLost() {
  // With no repeats counted, the next recorded frame is replayed in full even if its calls are
  // unchanged, and two drawn frames are needed again before one is left out. Calls already held
  // for the current frame stay in the record.
  mRepeats = 0;
  mShown.clear();
}
