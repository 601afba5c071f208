/*
 * Loads skeleton files with their optional atlases, plays animations on them through numbered
 * handles and measures the posed result. Every load ends in LoadFromData, which fills one position
 * of the parallel per-file lists, and then FinishLoading picks the current skeleton and makes the
 * vertex buffer. Both named starts go through StartAnimationAt, which gives out a handle; the time
 * methods then advance that handle's state and apply it to the skeleton of its file.
 * mCurrentSkeleton is shared state: starting, timing or measuring a handle moves it, and the calls
 * without a handle act on whatever it points to.
 */
#include "anim3d/BonesSystem.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "anim3d/BonesAttachmentLoader.h"
#include "anim3d/spine/Animation.h"
#include "anim3d/spine/Atlas.h"
#include "anim3d/spine/Attachment.h"
#include "anim3d/spine/Skeleton.h"
#include "anim3d/spine/SkeletonJson.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "foundation/WideString.h"
#include "storage/Containers.h"
#include "storage/MemoryFile.h"

namespace {

// The separator between skeleton text and atlas text of a joined file.
constexpr uint8_t kJoinedFileSeparator = 0x01;
// Handed to a handle that is not there.
constexpr float kNoDuration = 0.001f;
// An animation identifier is file position * 1000 + animation position, so animation 5 of file 2
// is 2005. Identifiers stay distinct while no file has more than 1000 animations.
constexpr int32_t kFileIdentifierStep = 1000;

// Works on narrow and UTF-16 text alike: "hero.json#2" gives "hero.json", and text without '#'
// comes back whole.
template <typename Text>
Text CutAtHash(const Text& text) {
  const size_t hash = text.find('#');
  return hash == Text::npos ? text : text.substr(0, hash);
}

// Truncated toward zero, within int range (NaN counts as 0).
int32_t TruncateToInt(float value) {
  // NaN is the one value unequal to itself. It would pass through the clamp, and casting it to int
  // is undefined.
  if (!(value == value)) return 0;
  // 2147483520 is the largest float below 2^31. INT_MAX itself would round up to 2^31 as a float,
  // and the cast would then be out of range.
  return static_cast<int32_t>(std::clamp(value, -2147483520.0f, 2147483520.0f));
}

}  // namespace

BonesSystem_Spine::BonesSystem_Spine() : mAttachmentLoader(std::make_unique<VAttachmentLoader>()) {}

// Users go before what they were built on: each animation state before its state data, each
// skeleton before its file's skeleton data.
BonesSystem_Spine::~BonesSystem_Spine() {
  mAttachmentLoader.reset();
  mWorldVertices.reset();
  for (HandleState& handle : mStates) {
    handle.state.reset();
    handle.data.reset();
  }
  for (size_t i = 0; i < mSkeletonFiles.size(); ++i) {
    if (i < mSkeletons.size()) mSkeletons[i].reset();
    mSkeletonFiles[i].atlas.reset();  // its pages dispose their records
    mSkeletonFiles[i].data.reset();   // its attachments dispose theirs
  }
}

// Only grows, and keeps both lists as long as each other. A file that fails to load leaves a null
// skeleton at its position, so later files keep their numbers.
void BonesSystem_Spine::ReserveFile(size_t position) {
  if (mSkeletonFiles.size() <= position) mSkeletonFiles.resize(position + 1);
  if (mSkeletons.size() <= position) mSkeletons.resize(position + 1);
}

// Null for a negative position, one past the end, or a file that did not load; callers need only
// this one test.
spine::Skeleton* BonesSystem_Spine::SkeletonAt(int32_t filePosition) const {
  return filePosition >= 0 && static_cast<size_t>(filePosition) < mSkeletons.size()
             ? mSkeletons[static_cast<size_t>(filePosition)].get()
             : nullptr;
}

spine::Skeleton* BonesSystem_Spine::GetSkeleton(int32_t handle) const {
  return IsHandle(handle) ? SkeletonAt(mHandleFiles[static_cast<size_t>(handle)]) : nullptr;
}

bool BonesSystem_Spine::LoadSplit(const uint8_t* bytes, int32_t length) {
  if (!IsPackedGame()) return LoadFromData(bytes, length, nullptr, 0);
  const uint8_t* separator =
      static_cast<const uint8_t*>(std::memchr(bytes, kJoinedFileSeparator, static_cast<size_t>(length)));
  // Raw control characters are not allowed inside JSON, so the first 0x01 cannot belong to the
  // skeleton text.
  if (!separator) return LoadFromData(bytes, length, nullptr, 0);
  // With 100 bytes and the separator at offset 60, the skeleton is bytes 0 to 59 and the atlas is
  // the 39 bytes from offset 61.
  const int32_t skeletonLength = static_cast<int32_t>(separator - bytes);
  return LoadFromData(bytes, skeletonLength, separator + 1, length - skeletonLength - 1);
}

// Replaces the file list. A file that is missing or unreadable is skipped but keeps its position,
// and the result is true when at least one file loaded.
bool BonesSystem_Spine::LoadFiles(const std::vector<std::u16string>& files) {
  mFileList = files;
  bool any = false;
  for (size_t i = 0; i < mFileList.size(); ++i) {
    // LoadFromData has no position parameter; it takes its target from here.
    mLoadingPosition = i;
    ReserveFile(i);
    std::u16string& entry = mFileList[i];
    ReplaceString(entry, u"\\", u"/", true);
    std::u16string path = entry;
    NormalizePath(path);
    // Must precede the load: LoadFromData reads the folder back from the loader for the atlas and
    // its page textures.
    mAttachmentLoader->SetFolder(GetPathDirectory(path));
    TMemoryFile file;
    if (!file.LoadFromPath(path)) {
      PEL_LOG_ERROR(u"spine: missing file %s", entry.c_str());
      continue;
    }
    if (IsPackedGame()) {
      // The load stands left of the || so that it still runs once an earlier file has succeeded.
      any = LoadSplit(file.GetData(), file.GetSize()) || any;
      continue;
    }
    std::u16string atlasPath = path;
    SetFileExtension(atlasPath, u"atlas");
    TMemoryFile atlas;
    // Without an atlas file a null pointer is passed on, which makes LoadFromData resolve
    // attachments through the attachment loader instead.
    const bool withAtlas = atlas.LoadFromPath(atlasPath) && atlas.GetData();
    any = LoadFromData(file.GetData(), file.GetSize(), withAtlas ? atlas.GetData() : nullptr,
                       withAtlas ? atlas.GetSize() : 0) ||
          any;
  }
  FinishLoading();
  return any;
}

// Appends to the file list instead of replacing it, so repeated calls build up a system of several
// files.
bool BonesSystem_Spine::LoadFromMemory(const std::u16string& fileName, const std::u16string& folder,
                                       const uint8_t* skeleton, int32_t skeletonLength, const uint8_t* atlas,
                                       int32_t atlasLength) {
  mAttachmentLoader->SetFolder(folder);
  mFileList.push_back(fileName);
  mLoadingPosition = mFileList.size() - 1;
  ReserveFile(mLoadingPosition);
  // Only skeleton bytes that come without an atlas can be joined text. A null skeleton also
  // bypasses LoadSplit, which would search the bytes, and is read as empty text.
  const bool loaded = atlas || !skeleton ? LoadFromData(skeleton, skeletonLength, atlas, atlasLength)
                                         : LoadSplit(skeleton, skeletonLength);
  FinishLoading();
  return loaded;
}

void BonesSystem_Spine::FinishLoading() {
  // Names keep their '#' part while the files are read. StartAnimationInFile cuts the name it is
  // given in the same way before comparing.
  for (std::u16string& entry : mFileList) entry = CutAtHash(entry);
  // The first file that loaded becomes current again after every load, whichever skeleton was
  // current before.
  mCurrentSkeleton = nullptr;
  mFirstSkeletonData = nullptr;
  for (auto& skeleton : mSkeletons)
    if (skeleton) {
      mCurrentSkeleton = skeleton.get();
      mFirstSkeletonData = skeleton->getData();
      break;
    }
  // This is a static switch, so it holds for every skeleton in the process and not just for this
  // system.
  spine::Bone::setYDown(true);
  // Made once and kept. Draw and GetBounds use it as scratch space and do nothing until it exists.
  if (!mWorldVertices) mWorldVertices = std::make_unique<float[]>(kWorldVertexCapacity);
}

bool BonesSystem_Spine::LoadFromData(const uint8_t* skeleton, int32_t skeletonLength, const uint8_t* atlasText,
                                     int32_t atlasLength) {
  // A direct call with no file list gets one unnamed entry, which also keeps size() - 1 below from
  // wrapping around.
  if (mFileList.empty()) mFileList.emplace_back();
  const size_t position = std::min(mLoadingPosition, mFileList.size() - 1);
  ReserveFile(position);
  const std::u16string& fileName = mFileList[position];
  const std::u16string& folder = mAttachmentLoader->GetFolder();

  std::unique_ptr<spine::Atlas> atlas;
  std::unique_ptr<spine::SkeletonJson> reader;
  if (atlasText) {
    atlas = std::make_unique<spine::Atlas>(reinterpret_cast<const char*>(atlasText), std::max(atlasLength, 0),
                                           ToUtf8(folder).c_str(), nullptr, true);
    mAtlasMode = 1;
    MakeAtlasPageTextures(*atlas, folder);
    reader = std::make_unique<spine::SkeletonJson>(atlas.get());
  } else {
    mAtlasMode = 0;
    reader = std::make_unique<spine::SkeletonJson>(mAttachmentLoader.get());
  }
  reader->setScale(1.0f);
  // The bytes come with a length and need not end in a zero, while the reader takes a C string;
  // the copy supplies the terminator.
  const std::string text = skeleton && skeletonLength > 0 ? std::string(reinterpret_cast<const char*>(skeleton),
                                                                        static_cast<size_t>(skeletonLength))
                                                          : std::string();
  // An atlas error skips the skeleton text altogether, and the atlas message is then the one
  // printed.
  std::unique_ptr<spine::SkeletonData> data(
      atlas && !atlas->getError().empty() ? nullptr : reader->readSkeletonData(text.c_str()));
  if (!reader->getUnsupported().empty())
    PEL_LOG_WARNING(u"spine: %s not supported in %s", FromUtf8(reader->getUnsupported()).c_str(), fileName.c_str());
  // Returning here leaves the skeleton, atlas and data already stored at this position as they
  // were.
  if (!data) {
    const std::string& error = atlas && !atlas->getError().empty() ? atlas->getError() : reader->getError();
    std::printf("Error: %s\n", error.c_str());
    std::fflush(stdout);
    return false;
  }
  auto posed = std::make_unique<spine::Skeleton>(data.get());
  // A skeleton without a skin of its own choice gets the first one in the file. This comes before
  // the setup pose, which looks up the slots' attachments in the skin.
  if (!posed->getSkin() && !data->getSkins().empty()) posed->setSkin(data->getSkins().front().get());
  posed->setToSetupPose();
  posed->setX(0);
  posed->setY(0);
  posed->updateWorldTransform();
  // Moving the unique_ptr does not move the SkeletonData, so the pointer given to the skeleton
  // above stays valid.
  mSkeletonFiles[position] = {std::move(atlas), std::move(data)};
  mSkeletons[position] = std::move(posed);
  return true;
}

// A file without a skeleton is skipped but keeps its range of identifiers: if file 1 failed, file
// 2 still starts at 2000.
TAnimationList BonesSystem_Spine::GetAllAnimations() const {
  TAnimationList list;
  if (!mCurrentSkeleton) return list;
  for (size_t k = 0; k < mSkeletons.size(); ++k) {
    if (!mSkeletons[k]) continue;
    const auto& animations = mSkeletons[k]->getData()->getAnimations();
    for (size_t a = 0; a < animations.size(); ++a)
      list.emplace_back(static_cast<int32_t>(k) * kFileIdentifierStep + static_cast<int32_t>(a),
                        animations[a]->getName());
  }
  return list;
}

std::vector<std::string> BonesSystem_Spine::GetAnimationNames(int32_t filePosition) const {
  std::vector<std::string> names;
  if (spine::Skeleton* skeleton = SkeletonAt(filePosition))
    for (const auto& animation : skeleton->getData()->getAnimations()) names.push_back(animation->getName());
  return names;
}

// Takes a plain position within the current skeleton's file, not an identifier from
// GetAllAnimations.
float BonesSystem_Spine::GetAnimationDurationAt(int32_t animationPosition) const {
  if (!mCurrentSkeleton || animationPosition < 0) return 0;
  const auto& animations = mCurrentSkeleton->getData()->getAnimations();
  return static_cast<size_t>(animationPosition) < animations.size()
             ? animations[static_cast<size_t>(animationPosition)]->getDuration()
             : 0.0f;
}

// Reads track 0, the only one StartAnimationAt uses. The duration is that of the animation itself,
// without mTimeScale.
float BonesSystem_Spine::GetHandleDuration(int32_t handle) const {
  if (!IsHandle(handle)) return kNoDuration;
  const spine::TrackEntry* track = mStates[static_cast<size_t>(handle)].state->getCurrent(0);
  return track ? track->getAnimation()->getDuration() : kNoDuration;
}

int32_t BonesSystem_Spine::StartAnimationAt(int32_t filePosition, int32_t animationPosition, bool loop) {
  spine::Skeleton* skeleton = SkeletonAt(filePosition);
  if (!skeleton) {
    PEL_LOG_ERROR(u"Id %d is not in container", filePosition);
    return -1;
  }
  // Set before the animation is checked, so a start that fails on the animation position has still
  // changed the current skeleton.
  mCurrentSkeleton = skeleton;
  const auto& animations = skeleton->getData()->getAnimations();
  if (animationPosition < 0 || static_cast<size_t>(animationPosition) >= animations.size()) {
    PEL_LOG_ERROR(u"Animation %d is not in spine file", animationPosition);
    return -1;
  }
  // The lowest free handle is reused. If none is free, the search ends at size(), which is the
  // index the new entries get below: with handles 0 to 2 busy, the new one is 3.
  auto freeHandle = std::find(mFreeHandles.begin(), mFreeHandles.end(), true);
  size_t handle = static_cast<size_t>(freeHandle - mFreeHandles.begin());
  if (freeHandle == mFreeHandles.end()) {
    HandleState state;
    state.data = std::make_unique<spine::AnimationStateData>(mFirstSkeletonData);
    state.state = std::make_unique<spine::AnimationState>(state.data.get());
    // These four lists grow together, so one handle indexes all of them.
    mStates.push_back(std::move(state));
    mHandleTimes.push_back(0);
    mFreeHandles.push_back(false);
    mHandleFiles.push_back(filePosition);
  }
  // Clears what an earlier animation left on the shared skeleton.
  mCurrentSkeleton->setToSetupPose();
  mStates[handle].state->setAnimation(0, animations[static_cast<size_t>(animationPosition)].get(), loop);
  // A reused handle must not keep its old clock, or the first timed step would be measured from
  // there.
  mHandleTimes[handle] = 0;
  mHandleFiles[handle] = filePosition;
  mFreeHandles[handle] = false;
  return static_cast<int32_t>(handle);
}

// Searches only the current skeleton and takes the first animation of that name. Unlike
// StartAnimationInFile, it returns -1 without a log line when there is none.
int32_t BonesSystem_Spine::StartAnimationByName(const std::string& name, bool loop) {
  if (!mCurrentSkeleton) return -1;
  const auto& animations = mCurrentSkeleton->getData()->getAnimations();
  for (size_t a = 0; a < animations.size(); ++a) {
    if (animations[a]->getName() != name) continue;
    // The file of the skeleton searched (the only one in a system of one file).
    int32_t filePosition = 0;
    for (size_t k = 0; k < mSkeletons.size(); ++k)
      if (mSkeletons[k].get() == mCurrentSkeleton) filePosition = static_cast<int32_t>(k);
    return StartAnimationAt(filePosition, static_cast<int32_t>(a), loop);
  }
  return -1;
}

int32_t BonesSystem_Spine::StartAnimationInFile(const std::string& file, const std::string& name, bool loop) {
  const std::u16string wanted = FromUtf8(CutAtHash(file));
  int32_t filePosition = -1;
  for (size_t k = 0; k < mFileList.size(); ++k)
    if (mFileList[k] == wanted) {
      filePosition = static_cast<int32_t>(k);
      // When a file is listed twice, the first one is used.
      break;
    }
  spine::Skeleton* skeleton = SkeletonAt(filePosition);
  // An unlisted name leaves the position at -1, so it ends here just like a listed file that
  // failed to load.
  if (!skeleton) {
    PEL_LOG_ERROR(u"File %s is not in container", FromUtf8(file).c_str());
    return -1;
  }
  const auto& animations = skeleton->getData()->getAnimations();
  for (size_t a = 0; a < animations.size(); ++a)
    if (animations[a]->getName() == name) return StartAnimationAt(filePosition, static_cast<int32_t>(a), loop);
  PEL_LOG_ERROR(u"Animation %s is not in spine file", FromUtf8(name).c_str());
  return -1;
}

// The time is absolute on the handle's own clock, and the state advances by the difference. With
// the clock at 1.0, a call with 1.25 and a time scale of 2 advances the state by 0.5.
void BonesSystem_Spine::SetTime(int32_t handle, float seconds, bool reset) {
  spine::Skeleton* skeleton = GetSkeleton(handle);
  if (!skeleton) return;
  mCurrentSkeleton = skeleton;
  // An animation writes only what it has keys for, so values left by another handle would show
  // through without the setup pose.
  if (handle != mLastPosedHandle || reset) {
    skeleton->setToSetupPose();
    mLastPosedHandle = handle;
  }
  const size_t h = static_cast<size_t>(handle);
  const float step = seconds - mHandleTimes[h];
  mHandleTimes[h] = seconds;
  skeleton->setTime(seconds);
  mStates[h].state->update(step * mTimeScale);
  mStates[h].state->apply(*skeleton);
}

// Applies the handle over the pose already there: no setup pose, and mLastPosedHandle stays with
// the handle underneath. That handle must be posed first, since mixing is refused unless both use
// the current skeleton.
void BonesSystem_Spine::SetMixTime(int32_t handle, float seconds) {
  spine::Skeleton* skeleton = GetSkeleton(handle);
  if (!skeleton) return;
  if (skeleton != mCurrentSkeleton) {
    PEL_LOG_ERROR(u"Cannot mix in spine animation because it's not the same skeleton");
    return;
  }
  const size_t h = static_cast<size_t>(handle);
  const float step = seconds - mHandleTimes[h];
  mHandleTimes[h] = seconds;
  mStates[h].state->update(step * mTimeScale);
  mStates[h].state->apply(*skeleton);
}

// Differs from SetTime in two ways: the skeleton's time is set to the clock before the step, and a
// handle that was not posed last steps by the full value of seconds.
void BonesSystem_Spine::UpdateTime(int32_t handle, float seconds) {
  spine::Skeleton* skeleton = GetSkeleton(handle);
  if (!skeleton) return;
  mCurrentSkeleton = skeleton;
  const size_t h = static_cast<size_t>(handle);
  float step = seconds;
  if (handle == mLastPosedHandle) {
    skeleton->setTime(mHandleTimes[h]);
    step = seconds - mHandleTimes[h];
  } else {
    skeleton->setToSetupPose();
    mLastPosedHandle = handle;
    skeleton->setTime(0);
  }
  mHandleTimes[h] = seconds;
  mStates[h].state->update(step * mTimeScale);
  mStates[h].state->apply(*skeleton);
}

void BonesSystem_Spine::SetSkin(const std::string& name) {
  if (mCurrentSkeleton) mCurrentSkeleton->setSkin(name);
}

void BonesSystem_Spine::SetAttachment(const std::string& slot, const std::string& attachment) {
  if (mCurrentSkeleton) mCurrentSkeleton->setAttachment(slot, attachment);
}

// Moves the shared skeleton, hence every handle of that file. It shows once Draw or GetBounds
// recomputes the world transforms.
void BonesSystem_Spine::SetPosition(int32_t handle, float x, float y) {
  if (spine::Skeleton* skeleton = GetSkeleton(handle)) {
    skeleton->setX(x);
    skeleton->setY(y);
  }
}

// Scales through the root bone, whose scale the setup pose restores, so it has to be set again
// after a call that resets the pose.
void BonesSystem_Spine::SetScale(int32_t handle, float sx, float sy) {
  spine::Skeleton* skeleton = GetSkeleton(handle);
  if (!skeleton || !skeleton->getRootBone()) return;
  skeleton->getRootBone()->setScaleX(sx);
  skeleton->getRootBone()->setScaleY(sy);
}

// Gives the box around the current pose in whole units. A handle of -1 gives an empty rectangle,
// while another handle without a skeleton measures the current one.
TRect BonesSystem_Spine::GetBounds(int32_t handle) {
  if (handle == -1) return TRect();
  if (spine::Skeleton* skeleton = GetSkeleton(handle)) mCurrentSkeleton = skeleton;
  if (!mCurrentSkeleton || !mWorldVertices) return TRect();
  mCurrentSkeleton->updateWorldTransform();
  bool any = false;
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  float* world = mWorldVertices.get();
  for (spine::Slot* slot : mCurrentSkeleton->getDrawOrder()) {
    spine::Attachment* attachment = slot->getAttachment();
    if (!attachment) continue;
    // Stays 0 for attachments that are neither region nor mesh, so the point loop passes over
    // them.
    size_t count = 0;
    if (attachment->getRTTI().isExactly(spine::RegionAttachment::rtti)) {
      static_cast<spine::RegionAttachment*>(attachment)->computeWorldVertices(slot->getBone(), world, 0, 2);
      // Four corners of x and y.
      count = 8;
    } else if (attachment->getRTTI().isExactly(spine::MeshAttachment::rtti)) {
      auto* mesh = static_cast<spine::MeshAttachment*>(attachment);
      if (mesh->worldVerticesLength > kWorldVertexCapacity) continue;
      mesh->computeWorldVertices(*slot, 0, mesh->worldVerticesLength, world, 0, 2);
      count = mesh->worldVerticesLength;
    }
    for (size_t i = 0; i + 1 < count; i += 2) {
      const int32_t x = TruncateToInt(world[i]), y = TruncateToInt(world[i + 1]);
      // The first point sets all four limits; starting from zero would wrongly pull the origin
      // into the box.
      if (!any) {
        minX = maxX = x;
        minY = maxY = y;
        any = true;
      }
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  if (!any) return TRect();
  // Points are cut toward zero before they are compared, so x from -3.7 to 10.9 becomes -3 to 10
  // and a width of 13.
  return TRect(minX, minY, maxX - minX, maxY - minY);
}

std::unique_ptr<BonesSystem> CreateBonesSystem(const uint8_t* bytes, int32_t length) {
  if (!bytes || length <= 0) return nullptr;
  const std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  constexpr std::string_view kSkeletonWord = "\"skeleton\"";
  constexpr size_t kWordSearchLimit = 20;
  if (text.size() >= kSkeletonWord.size()) {
    // A cheap test for the usual start of a skeleton file: in {"skeleton": the word is found at
    // offset 1, and no parse is needed.
    const size_t at = text.find(kSkeletonWord);
    if (at != std::string_view::npos && at < kWordSearchLimit) return std::make_unique<BonesSystem_Spine>();
  }
  rapidjson::Document document;
  // The iterative parser does not recurse, so deep nesting cannot use up the call stack. Joined
  // text fails here because of the bytes after the JSON, so it is recognised only by the test
  // above.
  document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
  if (!document.HasParseError() && document.IsObject() && document.HasMember("skeleton"))
    return std::make_unique<BonesSystem_Spine>();
  return nullptr;
}

