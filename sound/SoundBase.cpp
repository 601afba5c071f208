// The item list and the item operations of the sound system.
#include "sound/SoundBase.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string_view>

#include "foundation/Format.h"
#include "foundation/WideString.h"
#include "sound/graph/AudioVoice.h"
#include "sound/movie/MovieSettings.h"

using soundengine::AudioVoice;

namespace {

constexpr int32_t kVoicePlaying = 2;

// Without a "#" find gives npos and substr keeps the whole name: "step#2" becomes "step", "step"
// stays as it is. The result is a view into the argument, which must outlive it.
std::u16string_view CutAtHash(std::u16string_view name) { return name.substr(0, name.find(u'#')); }

}  // namespace

// ---- items ----

TSoundItem::TSoundItem(const std::u16string& name) : mName(CutAtHash(name)) {}
TSoundItem::~TSoundItem() = default;

TFFMPEGSoundItem::TFFMPEGSoundItem(const std::u16string& name, int32_t id, int32_t kind, bool resident,
                                   const TPelObjRef& object, int32_t offsetMs)
    : TSoundItem(name), Id(id), Resident(resident), Kind(kind), Object(object), Offset(offsetMs) {}

// Taking an item out of the list is enough to silence it: its destructor stops the voice before
// letting it go.
TFFMPEGSoundItem::~TFFMPEGSoundItem() {
  if (Voice) Voice->Stop();
  Voice.reset();
}

void TFFMPEGSoundItem::Play() {
  if (Voice) Voice->Play();
}
void TFFMPEGSoundItem::Stop() {
  if (Voice) Voice->Stop();
}
// With VolumePercent 50 and FadeFactor 0.5 the gain is 50 x 0.01 x 0.5 = 0.25. The balance has no
// part in it; SetItemProperties turns that into a voice position.
void TFFMPEGSoundItem::ApplyGain() {
  Muted = false;
  if (Voice) Voice->SetGain(VolumePercent * 0.01f * FadeFactor);
}
void TFFMPEGSoundItem::Mute() {
  Muted = true;
  if (Voice) Voice->SetGain(0.0f);
}
// The factor is kept even while muted, so a fade runs on silently under the global pause and the
// next ApplyGain picks up where it has got to.
void TFFMPEGSoundItem::SetFadeFactor(float factor) {
  FadeFactor = factor;
  if (Voice && !Muted) Voice->SetGain(VolumePercent * 0.01f * factor);
}
// The fraction is cut off: -6 dB is stored as about 50.12 percent and answered as 50. The fade
// factor is left out, so this is the set volume and not the level heard during a fade.
int32_t TFFMPEGSoundItem::GetVolume() const { return static_cast<int32_t>(VolumePercent); }
int32_t TFFMPEGSoundItem::GetBalance() const { return static_cast<int32_t>(Balance * 100.0f); }
bool TFFMPEGSoundItem::IsPlaying() const { return Voice && Voice->State == kVoicePlaying; }
// The position comes from the voice; the Offset field only holds the offset last asked for.
int32_t TFFMPEGSoundItem::GetOffset() const { return Voice ? Voice->GetPosition() : -1; }
int32_t TFFMPEGSoundItem::GetDuration() const { return Voice ? Voice->GetLength() : -1; }
bool TFFMPEGSoundItem::IsLooping() const { return Voice && Voice->IsLooping(); }
void TFFMPEGSoundItem::Pause() {
  if (Voice) Voice->Pause();
}

// ---- the item list ----

TSoundBase::TSoundBase() = default;
TSoundBase::~TSoundBase() {
  TMutexLocker lock(mItemListMutex);
  mItems.clear();
}

// The counter is atomic because PlaySoundFile numbers a new item without holding the item-list
// mutex. It is shared by all sound systems of the process, so an id is not reused when one is
// replaced.
int32_t TSoundBase::NextSoundItemId() {
  static std::atomic<int32_t> next{0};
  return next.fetch_add(1);
}

// The pointer holds only as long as the caller keeps the mutex: once it is released, another
// thread may stop and destroy the item.
TFFMPEGSoundItem* TSoundBase::FindItem(int32_t id) const {
  for (const auto& item : mItems)
    if (!item->Dead && !item->Stopped && item->Id == id) return item.get();
  return nullptr;
}

// Stored names were cut when the item was made, so the wanted name is cut too: "step#3" finds an
// item started as "step#1".
TFFMPEGSoundItem* TSoundBase::FindItem(const std::u16string& name) const {
  const std::u16string_view wanted = CutAtHash(name);
  for (const auto& item : mItems)
    if (!item->Dead && !item->Stopped && CompareStringsNoCase(item->GetName(), wanted) == 0) return item.get();
  return nullptr;
}

// The reverse of FindItem: an item that has not been stopped does not match, so PlaySoundFile
// makes a second item rather than restarting one in use.
TFFMPEGSoundItem* TSoundBase::FindStoppedResident(const std::u16string& name) const {
  for (const auto& item : mItems)
    if (!item->Dead && item->Stopped && CompareStrings(item->GetName(), name) == 0) return item.get();
  return nullptr;
}

// `read` runs while the lock is held and its result is returned by value, so nothing refers to the
// item afterwards. The type of `none` fixes the result type.
template <typename TResult, typename TRead>
TResult TSoundBase::ReadItem(int32_t id, TResult none, TRead read) const {
  TMutexLocker lock(mItemListMutex);
  const TFFMPEGSoundItem* item = FindItem(id);
  return item ? read(*item) : none;
}

// There are two ways in. A reused item is already in the list, `made` is null and PlaySoundFile
// holds the item-list mutex; a new one is owned by `made`, with `item` referring to the same
// object, and is still unknown to other threads.
int32_t TSoundBase::StartItem(TFFMPEGSoundItem& item, std::unique_ptr<TFFMPEGSoundItem> made, int32_t volumeDb,
                              int32_t balance, int32_t kind, bool loop, int32_t fadeInMs, int32_t offsetMs) {
  // With any other offset SetItemProperties seeks the voice instead.
  if (offsetMs == 0) item.Voice->Kick();
  SetItemProperties(&item, volumeDb, balance, kind, loop, offsetMs);
  if (fadeInMs > 0) {
    item.FadeDuration = fadeInMs;
    item.Fading = true;
    item.RelativeFade = false;
    item.FadeElapsed = 0;
    item.FadeStartFactor = 0.0f;
    item.FadeEndFactor = 1.0f;
    item.FadeFactor = 0.0f;
    // SetItemProperties has just given the voice a gain from the item's volume, so it goes back to
    // 0 before Play; otherwise the sound would start at that level and then drop.
    item.Voice->SetGain(0.0f);
    item.Voice->Play();
  } else {
    RefreshGain(item);
    if (!made) item.Play();
  }
  item.Voice->Update();
  if (made) {
    // From here on the audio thread updates the voice, so the item joins only when its setup is
    // complete. Moving `made` passes on the ownership and leaves `item` pointing at the same
    // object.
    TMutexLocker items(mItemListMutex);
    mItems.push_back(std::move(made));
  }
  return item.Id;
}

void TSoundBase::RefreshGain(TFFMPEGSoundItem& item) const {
  if (mPaused) {
    item.Mute();
  } else {
    item.ApplyGain();
  }
}

// Group resumes also reach stopped resident items: these lose the pause flag but stay silent until
// PlaySoundFile starts them again. Under the global pause the mute comes before Play, so nothing
// is heard until SetPaused(false) restores the gain.
void TSoundBase::UnmutePlay(TFFMPEGSoundItem& item) const {
  item.Paused = false;
  if (item.Stopped) return;
  if (mPaused) item.Mute();
  item.Play();
}

void TSoundBase::PauseItem(TFFMPEGSoundItem& item) {
  item.Paused = true;
  item.Pause();
}

// The caller holds the item-list mutex and must not use `item` afterwards unless it is resident. A
// resident item keeps its voice, so FindStoppedResident can hand it out again without loading the
// file.
void TSoundBase::StopItem(TFFMPEGSoundItem* item) {
  item->Stop();
  if (item->Resident) {
    item->Stopped = true;
    return;
  }
  const auto it = std::find_if(mItems.begin(), mItems.end(), [item](const auto& p) { return p.get() == item; });
  if (it != mItems.end()) mItems.erase(it);
}

void TSoundBase::SetPaused(bool paused) {
  TMutexLocker lock(mItemListMutex);
  // The flag has to change before the loop, since RefreshGain reads it to choose between Mute and
  // ApplyGain. Voices are muted and not paused here, so each item's own Paused flag is untouched.
  mPaused = paused;
  for (const auto& item : mItems) RefreshGain(*item);
  // A playing movie's own sound follows the pause.
  MovieSettings().soundPaused = paused;
}

void TSoundBase::ResumeSound(int32_t id) {
  TMutexLocker lock(mItemListMutex);
  if (TFFMPEGSoundItem* item = FindItem(id)) UnmutePlay(*item);
}

// Items are walked directly and not through FindItem, so stopped ones are reached as well;
// UnmutePlay deals with them.
void TSoundBase::ResumeSoundsOfKind(int32_t kind) {
  TMutexLocker lock(mItemListMutex);
  for (const auto& item : mItems)
    if (item->Paused && item->Kind == kind) UnmutePlay(*item);
}

void TSoundBase::PauseSound(int32_t id) {
  TMutexLocker lock(mItemListMutex);
  if (TFFMPEGSoundItem* item = FindItem(id)) PauseItem(*item);
}

void TSoundBase::PauseSoundsOfKind(int32_t kind) {
  TMutexLocker lock(mItemListMutex);
  for (const auto& item : mItems)
    if (!item->Paused && item->Kind == kind) PauseItem(*item);
}

void TSoundBase::ResumeAllSounds() {
  // PlayBusVoices has released the voice-list mutex before the item-list mutex is taken.
  // RunAudioPass takes the item list first and the voice list inside it, so holding both here in
  // the other order could deadlock.
  PlayBusVoices();
  TMutexLocker lock(mItemListMutex);
  for (const auto& item : mItems)
    if (item->Paused) UnmutePlay(*item);
}

void TSoundBase::PauseAllSounds() {
  PauseBusVoices();
  TMutexLocker lock(mItemListMutex);
  for (const auto& item : mItems)
    if (!item->Paused) PauseItem(*item);
}

// Resident items go too, unlike in StopSound, so a later start of the same name has to load its
// file again.
void TSoundBase::RemoveAllSounds() {
  TMutexLocker lock(mItemListMutex);
  while (!mItems.empty()) {
    mItems.front()->Stop();
    mItems.erase(mItems.begin());
  }
}

bool TSoundBase::StopSound(int32_t id) {
  TMutexLocker lock(mItemListMutex);
  TFFMPEGSoundItem* item = FindItem(id);
  if (item) StopItem(item);
  // A non-resident item is already destroyed at this point; the pointer only tells whether one was
  // found.
  return item != nullptr;
}

void TSoundBase::StopSoundByName(const std::u16string& name) {
  TMutexLocker lock(mItemListMutex);
  if (TFFMPEGSoundItem* item = FindItem(name)) StopItem(item);
}

// True means that the item was found, not that it is now paused. The item's own flag decides, not
// the global pause.
bool TSoundBase::ToggleSoundPause(int32_t id) {
  TMutexLocker lock(mItemListMutex);
  TFFMPEGSoundItem* item = FindItem(id);
  if (!item) return false;
  if (item->Paused) {
    UnmutePlay(*item);
  } else {
    PauseItem(*item);
  }
  return true;
}

// An item that is found but not playing answers -1, the same as no item; GetSoundName is wider and
// also accepts a paused one.
int32_t TSoundBase::GetSoundId(const std::u16string& name) {
  TMutexLocker lock(mItemListMutex);
  const TFFMPEGSoundItem* item = FindItem(name);
  return item && item->IsPlaying() ? item->Id : -1;
}

std::u16string TSoundBase::GetSoundName(int32_t id) {
  return ReadItem(id, std::u16string(), [](const TFFMPEGSoundItem& item) {
    return item.IsPlaying() || item.Paused ? item.GetName() : std::u16string();
  });
}

bool TSoundBase::SetSoundProperties(int32_t id, int32_t volumeDb, int32_t balance, int32_t kind, bool loop,
                                    int32_t offsetMs) {
  TMutexLocker lock(mItemListMutex);
  return SetItemProperties(FindItem(id), volumeDb, balance, kind, loop, offsetMs);
}

bool TSoundBase::SetSoundPropertiesByName(const std::u16string& name, int32_t volumeDb, int32_t balance,
                                          int32_t kind, bool loop, int32_t offsetMs) {
  TMutexLocker lock(mItemListMutex);
  return SetItemProperties(FindItem(name), volumeDb, balance, kind, loop, offsetMs);
}

bool TSoundBase::IsSoundPlaying(int32_t id) {
  return ReadItem(id, false, [](const TFFMPEGSoundItem& item) { return !item.Paused && item.IsPlaying(); });
}

bool TSoundBase::IsSoundPlayingByName(const std::u16string& name) {
  TMutexLocker lock(mItemListMutex);
  const TFFMPEGSoundItem* item = FindItem(name);
  return item && !item->Paused && item->IsPlaying();
}

bool TSoundBase::IsSoundPaused(int32_t id) {
  return ReadItem(id, false, [](const TFFMPEGSoundItem& item) { return item.Paused; });
}
int32_t TSoundBase::GetSoundItemVolume(int32_t id) {
  return ReadItem(id, -1, [](const TFFMPEGSoundItem& item) { return item.GetVolume(); });
}
int32_t TSoundBase::GetSoundItemBalance(int32_t id) {
  return ReadItem(id, 0, [](const TFFMPEGSoundItem& item) { return item.GetBalance(); });
}
int32_t TSoundBase::GetSoundItemOffset(int32_t id) {
  return ReadItem(id, -1, [](const TFFMPEGSoundItem& item) { return item.GetOffset(); });
}
int32_t TSoundBase::GetSoundItemDuration(int32_t id) {
  return ReadItem(id, -1, [](const TFFMPEGSoundItem& item) { return item.GetDuration(); });
}
float TSoundBase::GetSoundItemValue(int32_t id) {
  return ReadItem(id, 0.0f, [](const TFFMPEGSoundItem& item) { return item.GetValue(); });
}
bool TSoundBase::IsSoundItemLooping(int32_t id) {
  return ReadItem(id, false, [](const TFFMPEGSoundItem& item) { return item.IsLooping(); });
}

bool TSoundBase::SetItemProperties(TFFMPEGSoundItem* item, int32_t volumeDb, int32_t balance, int32_t /*kind*/,
                                   bool loop, int32_t offsetMs) {
  if (!item) return false;
  // Values out of range are pulled in and not refused: 6 dB becomes 0, -150 becomes -100.
  const int32_t volume = std::clamp(volumeDb, -100, 0);
  item->VolumeDb = static_cast<float>(volume);
  // -20 dB gives 10 percent and -100 dB gives 0.001, so the lowest volume is close to zero but not
  // zero. Dividing by 20.0 keeps the fraction that an integer division would drop.
  item->VolumePercent = static_cast<float>(std::pow(10.0, volume / 20.0) * 100.0);
  item->Balance = static_cast<float>(std::clamp(balance, -100, 100)) / 100.0f;
  AudioVoice* voice = item->Voice.get();
  // The values are stored all the same, so an item without a voice still counts as changed.
  if (!voice) return true;
  RefreshGain(*item);
  // TAudioDevice::Open puts the listener at the origin facing -z, so the balance shifts the sound
  // left or right just in front of it.
  voice->SetPosition(item->Balance, 0.0f, -0.1f);
  if (loop != voice->IsLooping()) voice->SetLooping(loop);
  // 0 means "leave the position alone", so changing the volume of a running sound does not rewind
  // it.
  if (offsetMs != 0) {
    item->Offset = offsetMs;
    voice->Seek(offsetMs);
  }
  return true;
}

void TSoundBase::ListSounds(std::vector<std::u16string>& lines) {
  TMutexLocker lock(mItemListMutex);
  if (mItems.empty()) {
    lines.emplace_back(u"No Loaded Sounds");
    return;
  }
  lines.emplace_back(u"Loaded Sounds:");
  auto flag = [](bool value) { return value ? u"True" : u"False"; };
  for (const auto& item : mItems) {
    // A finished item waits in the list for the next UpdateSounds and is left out here.
    if (item->Dead) continue;
    lines.push_back(u"Sound File: " + item->GetName());
    lines.push_back(FormatString(u"Volume: %ld, Balance: %ld, Paused: %s, Stopped: %s",
                                 item->GetVolume(), item->GetBalance(),
                                 flag(item->Paused), flag(item->Stopped)));
    // One operand has to be a string object, since two character pointers cannot be added.
    lines.push_back(std::u16string(u"Streamed: ") + flag(!item->Resident));
    lines.emplace_back();
  }
}
