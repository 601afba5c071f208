// The concrete sound system: device, audio thread, playback, fades, routing.
#include "sound/SoundFFMPEG.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioMixer.h"
#include "sound/graph/AudioVoice.h"
#include "sound/graph/DatabaseBusAdapter.h"
#include "sound/graph/GraphBuild.h"
#include "sound/graph/RenderBuffers.h"
#include "sound/graph/RuntimeMixers.h"
#include "sound/graph/SoundDataCache.h"
#include "storage/Stopwatch.h"

using soundengine::AudioMixer;
using soundengine::AudioSourceBus;
using soundengine::AudioVoice;

namespace {

constexpr int32_t kOpenAttempts = 3;
// SetActiveBuses uses this time for both directions, so a leaving bus and its successor cross
// over.
constexpr int32_t kBusFadeMs = 400;
// A finished fade that ends at or below this factor removes its item. An exact test for 0 would
// miss a fade to -100 dB, which is 0.001 percent and gives a factor of 0.00001 for an item at 100
// percent.
constexpr float kSilentFactor = 0.0001f;
constexpr int32_t kTableCharacters = 0;
constexpr int32_t kTableAudioBusses = 37;
constexpr int32_t kBusTypeMixer = 1;

// 0 dB gives 100 and -20 dB gives 10. Nothing is clamped here, unlike in SetItemProperties.
float PercentOfDb(float db) { return std::pow(10.0f, db / 20.0f) * 100.0f; }

// A category volume in dB: 10 x ln(v / 100), silence at 0.
float CategoryDb(int32_t volume) { return 10.0f * std::log(static_cast<float>(volume) / 100.0f); }

}  // namespace

// ---- the device ----

TAudioDevice::~TAudioDevice() {
  // A borrowed device and context are not this object's to close.
  if (mBorrowed) return;
  if (mContext) {
    // OpenAL wants a context to be no longer current when it is destroyed, and its contexts gone
    // before the device is closed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(mContext);
  }
  if (mDevice) alcCloseDevice(mDevice);
}

void TAudioDevice::Ensure() {
  // The quick way out after the first call. The acquire load pairs with the release store below,
  // so a thread that sees true also sees the handles that Open wrote.
  if (mOpened.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(mOpenMutex);
  // Another thread may have opened the device while this one waited for the mutex.
  if (mOpened.load(std::memory_order_relaxed)) return;
  Open();
  // Set even when no attempt succeeded, so later calls return at once and do not go through the
  // retries again; IsAudioDeviceReady tells whether there is a device.
  mOpened.store(true, std::memory_order_release);
}

void TAudioDevice::Open() {
  // The mixer sends and an effect mixer's own slot.
  const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, soundengine::kWantedAuxiliarySends, 0};
  // Success leaves the loop with both handles set. A failed attempt undoes what it had opened,
  // clears both handles and pauses before the next.
  for (int32_t attempt = 0; attempt < kOpenAttempts; ++attempt) {
    mDevice = alcOpenDevice(nullptr);
    if (!mDevice) {
      PEL_LOG_ERROR(u"Failed to create the audio device");
    } else {
      mContext = alcCreateContext(mDevice, attributes);
      if (!mContext) {
        PEL_LOG_ERROR(u"Failed to create the audio context");
        alcCloseDevice(mDevice);
      } else if (alcMakeContextCurrent(mContext)) {
        break;
      } else {
        alcDestroyContext(mContext);
        PEL_LOG_ERROR(u"Failed to make context current");
        alcCloseDevice(mDevice);
      }
    }
    // Both handles may have been released just above; cleared, they keep the destructor from
    // closing them a second time.
    mDevice = nullptr;
    mContext = nullptr;
    SleepMs(RetryPauseMs);
  }
  // The listener calls below need a current context.
  if (!mContext) return;

  alListenerf(AL_GAIN, 1.0f);
  alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
  // The first three values are the direction faced (-z), the last three the up direction (+y).
  const ALfloat orientation[] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
  alListenerfv(AL_ORIENTATION, orientation);

  // HRTF: listed, and left to the library's choice (binaural filtering only
  // where it fits the output, such as headphones).
  ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
  static_cast<void>(alcIsExtensionPresent(device, "ALC_SOFT_HRTF"));
  // Extension functions have to be looked up at run time and may be missing; the branch below
  // needs both of them as well as at least one HRTF.
  auto getStringi = reinterpret_cast<LPALCGETSTRINGISOFT>(alcGetProcAddress(device, "alcGetStringiSOFT"));
  auto reset = reinterpret_cast<LPALCRESETDEVICESOFT>(alcGetProcAddress(device, "alcResetDeviceSOFT"));
  ALCint count = 0;
  alcGetIntegerv(device, ALC_NUM_HRTF_SPECIFIERS_SOFT, 1, &count);
  if (count > 0 && getStringi && reset) {
    std::printf("Available HRTFs:\n");
    for (ALCint i = 0; i < count; ++i)
      std::printf("    %d: %s\n", i, getStringi(device, ALC_HRTF_SPECIFIER_SOFT, i));
    std::printf("Selecting HRTF %d...\n", 0);
    // The reset takes a fresh attribute list, so the auxiliary sends asked for at creation are
    // named again.
    const ALCint hrtf[] = {ALC_HRTF_SOFT, ALC_DONT_CARE_SOFT, ALC_HRTF_ID_SOFT, 0,
                           ALC_MAX_AUXILIARY_SENDS, soundengine::kWantedAuxiliarySends, 0};
    // A failed reset is only reported; the device stays in use.
    if (!reset(device, hrtf)) std::printf("Failed to reset device: %s\n", alcGetString(device, alcGetError(device)));
  } else {
    std::printf("No HRTFs found\n");
  }
  ALCint enabled = 0;
  // The choice was left to the library, so the outcome has to be read back.
  alcGetIntegerv(device, ALC_HRTF_SOFT, 1, &enabled);
  if (enabled) {
    std::printf("HRTF enabled, using %s\n", alcGetString(device, ALC_HRTF_SPECIFIER_SOFT));
  } else {
    std::printf("HRTF not enabled!\n");
  }
  std::fflush(stdout);
}

void EnsureAudioDevice() { TProcessWide<TAudioDevice>::Instance().Ensure(); }

// A missing device object counts as not ready, so this can be asked before EnsureAudioDevice.
bool IsAudioDeviceReady() {
  const TAudioDevice* device = TProcessWide<TAudioDevice>::Get();
  return device && device->IsReady();
}

void CheckALError(const char* where, int32_t line) {
  // Reading the error also clears it, and OpenAL keeps the first one until then, so a check placed
  // late may report an earlier call's failure under the wrong name.
  const ALenum error = alGetError();
  if (error == AL_NO_ERROR) return;
  struct TName {
    ALenum code;
    const char16_t* name;
    const char16_t* text;
  };
  static constexpr TName kNames[] = {
      {AL_INVALID_NAME, u"AL_INVALID_NAME", u"an unacceptable name has been specified"},
      {AL_INVALID_ENUM, u"AL_INVALID_ENUM", u"an unacceptable value has been specified for an enumerated argument"},
      {AL_INVALID_VALUE, u"AL_INVALID_VALUE", u"a numeric argument is out of range"},
      {AL_INVALID_OPERATION, u"AL_INVALID_OPERATION", u"the specified operation is not allowed in the current state"},
      {AL_OUT_OF_MEMORY, u"AL_OUT_OF_MEMORY", u"there is not enough memory left to execute the command"},
  };
  // A code that is not in the table is still logged, with an empty name and text.
  const char16_t* name = u"";
  const char16_t* text = u"";
  for (const TName& entry : kNames) {
    if (entry.code == error) {
      name = entry.name;
      text = entry.text;
    }
  }
  PEL_LOG_ERROR(u"An internal OpenAL call failed in %s (%d) %s , %s", FromUtf8(where ? where : "").c_str(), line,
                name, text);
}

// ---- construction, the audio thread ----

TSoundFFMPEG::TSoundFFMPEG(bool startThread) {
  // The device comes before the thread, whose first pass may update voices straight away.
  EnsureAudioDevice();
  static_cast<void>(soundengine::GetSoundDataCache());
  // Without the thread, passes happen only when RunAudioPass is called from outside.
  if (!startThread) return;
  // Set before the thread starts; ThreadMain could otherwise read false and end at once.
  mRunning.store(true);
  mThread = std::thread([this] { ThreadMain(); });
}

// The order matters. The thread is joined first, so no pass runs during the teardown; then voices
// and items go, since they hold plain pointers to mixers; the mixers follow, and last the graph is
// withdrawn from the runtime mixers before the member itself is destroyed.
TSoundFFMPEG::~TSoundFFMPEG() {
  if (mThread.joinable()) {
    mRunning.store(false);
    mThread.join();
  }
  {
    TMutexLocker voices(mVoiceListMutex);
    mVoices.clear();
  }
  {
    TMutexLocker deleted(mDeleteListMutex);
    mDeleteList.clear();
  }
  RemoveAllSounds();
  mMusicMixer = mSoundMixer = mSpeechMixer = nullptr;
  mMixers.clear();
  if (mGraph) soundengine::SetRuntimeMixerDatabase(nullptr);
}

void TSoundFFMPEG::ThreadMain() {
  // The name is cut to the 15 characters a thread name may have.
  pthread_setname_np(pthread_self(), "Pel Audio Threa");
  soundengine::PrepareMixer();
  while (mRunning.load()) {
    RunAudioPass();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The bus voices end on this thread once the loop is over. The destructor clears the list again,
  // which matters when no thread was started.
  TMutexLocker voices(mVoiceListMutex);
  mVoices.clear();
}

// One step of the audio thread. The mutexes are taken in the order item list, voice list, delete
// list, as in SetGame; code that needs more than one has to keep that order to avoid a deadlock.
void TSoundFFMPEG::RunAudioPass() {
  TMutexLocker items(mItemListMutex);
  for (const auto& item : mItems) {
    // Update runs for any item with a voice; IsPlaying is asked only when Update answers false,
    // and a voice that is not playing then gets a kick.
    if (item->Voice && !item->Voice->Update() && !item->Voice->IsPlaying()) item->Voice->Kick();
  }
  TMutexLocker voices(mVoiceListMutex);
  // Endless voices are left out here; SweepVoices handles those.
  PumpBusVoices(false);
}

// Updates the voices whose IsEndless matches `endless` and takes out those whose Update answers
// false. The caller holds the voice-list mutex.
void TSoundFFMPEG::PumpBusVoices(bool endless) {
  for (size_t i = 0; i < mVoices.size();) {
    AudioVoice& voice = *mVoices[i];
    // The order of the test keeps Update from being called on voices of the other sort.
    if (voice.IsEndless() != endless || voice.Update()) {
      ++i;
      continue;
    }
    // An ended voice is parked in the delete list and not destroyed here, so its destruction waits
    // for UpdateBuses. The index stays, because the next voice slides into the gap.
    std::unique_ptr<AudioVoice> ended = std::move(mVoices[i]);
    mVoices.erase(mVoices.begin() + static_cast<std::ptrdiff_t>(i));
    TMutexLocker deleted(mDeleteListMutex);
    mDeleteList.push_back(std::move(ended));
  }
}

void TSoundFFMPEG::SweepVoices() {
  TMutexLocker voices(mVoiceListMutex);
  PumpBusVoices(true);
}

bool TSoundFFMPEG::IsAudioReady() { return IsAudioDeviceReady(); }

void TSoundFFMPEG::ApplyVolumes(int32_t /*music*/, int32_t /*sound*/, int32_t /*speech*/, int32_t /*movie*/,
                                int32_t global) {
  TMutexLocker items(mItemListMutex);
  // -1 keeps the global volume from before, which is then applied again below.
  if (global != -1) mAppliedGlobalVolume = static_cast<float>(global);
  // During the global pause the volume is only remembered; it reaches the listener with the next
  // call made while not paused.
  if (mPaused) return;
  EnsureAudioDevice();
  // A global volume of 80 gives a listener gain of 0.8. The category volumes take another way:
  // UpdateSounds writes them into the category mixers.
  if (IsAudioDeviceReady()) alListenerf(AL_GAIN, mAppliedGlobalVolume * 0.01f);
}

void TSoundFFMPEG::PlayBusVoices() {
  TMutexLocker voices(mVoiceListMutex);
  for (const auto& voice : mVoices) voice->Play();
}

void TSoundFFMPEG::PauseBusVoices() {
  TMutexLocker voices(mVoiceListMutex);
  for (const auto& voice : mVoices) voice->Pause();
}

// The list is a snapshot and the voices stay owned by this object, so a pointer is good only until
// its voice has ended and been freed.
std::vector<AudioVoice*> TSoundFFMPEG::GetBusVoices() {
  TMutexLocker voices(mVoiceListMutex);
  std::vector<AudioVoice*> out;
  for (const auto& voice : mVoices) out.push_back(voice.get());
  return out;
}

size_t TSoundFFMPEG::GetDeleteListSize() {
  TMutexLocker deleted(mDeleteListMutex);
  return mDeleteList.size();
}

// Unlike FindItem, this also finds dead and stopped items.
TFFMPEGSoundItem* TSoundFFMPEG::GetItem(int32_t id) const {
  TMutexLocker items(mItemListMutex);
  for (const auto& item : mItems)
    if (item->Id == id) return item.get();
  return nullptr;
}

// ---- playback ----

int32_t TSoundFFMPEG::PlaySoundFile(const std::u16string& name, const TPelObjRef& object, int32_t volumeDb,
                                    int32_t balance, bool loop, bool resident, int32_t fadeInMs, int32_t kind,
                                    int32_t offsetMs) {
  // A reused item is prepared under the item-list mutex (the audio thread
  // updates its voice); a new one, file loading included, outside it until
  // it is appended.
  TFFMPEGSoundItem* item = nullptr;
  std::unique_ptr<TFFMPEGSoundItem> made;
  // Once filled, the lock lasts until the method returns and so covers StartItem too.
  std::optional<TMutexLocker> reuse;
  if (resident) {
    reuse.emplace(mItemListMutex);
    item = FindStoppedResident(name);
    // Nothing to reuse: the lock is given up so that loading the file does not hold up the audio
    // thread.
    if (!item) reuse.reset();
  }
  if (!item) {
    // The id stays -1 until the source has opened, so a file that fails uses up no number.
    made = std::make_unique<TFFMPEGSoundItem>(name, -1, kind, resident, object, offsetMs);
    item = made.get();
  }
  // A reused item comes in with Stopped set; while that stays, FindItem would not see it.
  item->Paused = item->Stopped = item->Dead = item->Fading = false;
  item->Resident = resident;
  item->VolumeDb = static_cast<float>(volumeDb);
  item->VolumePercent = PercentOfDb(item->VolumeDb);
  item->Balance = static_cast<float>(balance) / 100.0f;
  // The kind has to be stored here, since SetItemProperties ignores the one it is given.
  item->Kind = kind;
  item->Offset = offsetMs;
  item->Object = object;
  item->Mixer = ResolveMixer(object, kind);

  if (made) {
    auto bus = std::make_unique<AudioSourceBus>();
    bus->SetSource(ToUtf8(name));
    if (bus->DataSource) {
      made->Id = NextSoundItemId();
      bus->Looping = loop;
      bus->Loops = 0;
      bus->StandAlone = true;
      // Read before the bus moves into the voice on the next line.
      made->SoundData = bus->SourceData;
      made->Voice = std::make_unique<AudioVoice>(std::move(bus));
      made->Voice->ItemVoice = true;
      made->Voice->SetMixer(item->Mixer);
    }
  }
  // A new item without a voice was never listed; it is destroyed with `made` on return.
  if (!item->Voice) {
    PEL_LOG_ERROR(u"Failed to open soundfile '%s'. Audio format is probably not supported or file is corrupt.",
                  item->GetName().c_str());
    return -1;
  }
  return StartItem(*item, std::move(made), volumeDb, balance, kind, loop, fadeInMs, offsetMs);
}

// Searches depth first with a stack of its own. Mixers and children are pushed in reverse so that
// the first comes off first: with A (child A1) and B the order is A, A1, B, and the first match
// wins. Null means that no mixer has the id.
AudioMixer* TSoundFFMPEG::FindMixer(int32_t objectId) const {
  std::vector<AudioMixer*> stack;
  for (auto it = mMixers.rbegin(); it != mMixers.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    AudioMixer* mixer = stack.back();
    stack.pop_back();
    if (mixer->ObjectId == objectId) return mixer;
    for (auto it = mixer->Children.rbegin(); it != mixer->Children.rend(); ++it) stack.push_back(it->get());
  }
  return nullptr;
}

// Tries the object's own bus first, then the game's default bus, and last the category mixer of
// the kind. For example, a character's walk sound (kind 3) without a bus of its own tries the
// game's walk-sound bus; if no mixer has that id, it ends in mSoundMixer.
AudioMixer* TSoundFFMPEG::ResolveMixer(const TPelObjRef& object, int32_t kind) const {
  if (!mDatabase) return nullptr;
  const TPelObjRef game = mDatabase->GetGame();
  TPelObjRef target = object;
  // Without an object the kind picks the game's bus. Kind 2 has none here and falls through to the
  // speech mixer below.
  if (object.IsEmpty()) {
    if (kind == 0) target = game.GetLinkedObject(fid::GameDefaultMusicBus);
    if (kind == 1) target = game.GetLinkedObject(fid::GameDefaultSoundBus);
    if (kind == 3) target = game.GetLinkedObject(fid::GameWalksoundBus);
  }
  if (!target.IsEmpty() && target.GetIdLink().objectId != -1) {
    const int32_t table = target.GetIdLink().tableIndex;
    if (table == kTableCharacters) {
      TPelObjRef bus = target.GetLinkedObject(fid::CharacterAudioBus);
      // A character's walk sounds without a bus of their own play into the
      // walk-sound bus, everything else it says into the speech bus.
      if (bus.IsEmpty()) bus = game.GetLinkedObject(kind == 3 ? fid::GameWalksoundBus : fid::GameDefaultSpeechBus);
      target = bus;
    }
    if (!target.IsEmpty()) {
      if (AudioMixer* mixer = FindMixer(target.GetIdLink().objectId)) return mixer;
    }
  }
  // Reached when there is no target or no mixer was built for it. Kinds other than 0 to 3 play
  // without a mixer.
  switch (kind) {
    case 0: return mMusicMixer;
    case 1:
    case 3: return mSoundMixer;
    case 2: return mSpeechMixer;
    default: return nullptr;
  }
}

void TSoundFFMPEG::SetGame(TPellucine* database) {
  TMutexLocker items(mItemListMutex);
  // Nothing may play into the old game's mixers once they go: the bus
  // voices end, the items play on without a mixer until they are re-routed.
  {
    // Destroying the voices, including ended ones still waiting in the delete list, comes before
    // the mixers are freed, as voices hold plain pointers to them.
    TMutexLocker voices(mVoiceListMutex);
    TMutexLocker deleted(mDeleteListMutex);
    mVoices.clear();
    mDeleteList.clear();
  }
  for (const auto& item : mItems) {
    item->Mixer = nullptr;
    if (item->Voice) item->Voice->SetMixer(nullptr);
  }
  // These three point into the trees owned by mMixers, so they are cleared together with them.
  mMusicMixer = mSoundMixer = mSpeechMixer = nullptr;
  mMixers.clear();
  mDatabase = database;
  mGraph = database ? std::make_unique<soundengine::DatabaseGraph>(*database) : nullptr;
  // The runtime mixers get a plain pointer, while mGraph keeps the ownership; a null database
  // withdraws it.
  soundengine::SetRuntimeMixerDatabase(mGraph.get());
  // With no game the items play on without mixers and there is nothing to build.
  if (!database) return;

  TPellucineObjectList linked;
  mDatabase->GetGame().GetLinks(fid::GameAudioMixLinks, true, linked);
  for (TPellucineObject* object : linked) {
    const TPelObjRef ref = TPelObjRef::FromObject(object);
    // The game's links hold buses of other types as well; only mixers are built here.
    if (ref.GetInt(fid::AudioBusType) != kBusTypeMixer) continue;
    soundengine::DatabaseBusObject bus(object, mGraph.get());
    if (auto mixer = soundengine::BuildMixerFromObject(bus)) mMixers.push_back(std::move(mixer));
  }
  // The category mixers may sit at any depth, so the whole tree is walked. There is no early exit:
  // if a name occurs twice, the one visited last is taken.
  std::vector<AudioMixer*> stack;
  for (const auto& mixer : mMixers) stack.push_back(mixer.get());
  while (!stack.empty()) {
    AudioMixer* mixer = stack.back();
    stack.pop_back();
    for (const auto& child : mixer->Children) stack.push_back(child.get());
    if (mixer->Name == "eMusicVolume") mMusicMixer = mixer;
    if (mixer->Name == "eSoundVolume") mSoundMixer = mixer;
    if (mixer->Name == "eSpeechVolume") mSpeechMixer = mixer;
  }
  // Items kept their object and kind through the change, which is enough to route them again.
  // RebindMixers takes the item-list mutex, which is already held here, so TMutex has to let one
  // thread lock it twice.
  RebindMixers();
}

void TSoundFFMPEG::RebindMixers() {
  TMutexLocker items(mItemListMutex);
  for (const auto& item : mItems) {
    AudioMixer* mixer = ResolveMixer(item->Object, item->Kind);
    // A voice whose mixer stays the same is left alone.
    if (mixer == item->Mixer) continue;
    item->Mixer = mixer;
    if (item->Voice) item->Voice->SetMixer(mixer);
  }
}

void TSoundFFMPEG::UpdateSounds() {
  TMutexLocker items(mItemListMutex);
  // Items found finished at the last call go now.
  std::erase_if(mItems, [](const std::unique_ptr<TFFMPEGSoundItem>& item) { return item->Dead; });
  // Finished items are only marked now and leave at the next call; until then FindItem passes over
  // them. Resident items are not marked, so they stay for reuse.
  for (const auto& item : mItems) {
    if (item->Voice && !item->Resident && item->Voice->IsFinished()) item->Dead = true;
  }
  if (mDatabase) {
    // 100 gives 0 dB, 50 about -6.93 dB, and 0 gives minus infinity, which is silence. The volumes
    // go in before the mixers are evaluated, so a change counts in the same update.
    if (mMusicMixer) mMusicMixer->Volume = CategoryDb(mMusicVolume);
    if (mSoundMixer) mSoundMixer->Volume = CategoryDb(mSoundVolume);
    if (mSpeechMixer) mSpeechMixer->Volume = CategoryDb(mSpeechVolume);
    for (const auto& mixer : mMixers) {
      mixer->UpdateValues();
      mixer->Evaluate();
    }
    soundengine::DeleteIdleSlots();
  }
  // A value of 0 or more in mNextUpdateElapsed replaces the measured time for this one update; it
  // then goes back to -1. The stopwatch restarts in both cases, so the next measurement begins
  // here.
  const int32_t elapsed =
      mNextUpdateElapsed >= 0 ? mNextUpdateElapsed : static_cast<int32_t>(mUpdateStopwatch.ElapsedMs());
  mNextUpdateElapsed = -1;
  mUpdateStopwatch.Restart();
  for (size_t i = 0; i < mItems.size();) {
    TFFMPEGSoundItem& item = *mItems[i];
    if (!item.Voice) {
      ++i;
      continue;
    }
    // The filter values are copied after the mixers were evaluated above, so the bus gets this
    // update's values.
    if (item.Mixer && item.Voice->Bus) {
      item.Voice->Bus->Lpf = item.Mixer->EffectiveLpf;
      item.Voice->Bus->Hpf = item.Mixer->EffectiveHpf;
    }
    if (item.Fading) {
      item.FadeElapsed += elapsed;
      // A duration of 0 goes straight to the end branch, so the division below does not meet a
      // zero.
      if (item.FadeElapsed < item.FadeDuration) {
        const float t = static_cast<float>(item.FadeElapsed) / static_cast<float>(item.FadeDuration);
        // A straight line between the two factors: 250 ms into a 1000 ms fade from 1 to 0.2 gives
        // 1 - 0.8 x 0.25 = 0.8.
        item.SetFadeFactor(item.FadeStartFactor + (item.FadeEndFactor - item.FadeStartFactor) * t);
      } else {
        item.SetFadeFactor(item.FadeEndFactor);
        // A relative fade is folded into the volume: 50 percent with an end factor of 0.2 becomes
        // 10 percent at factor 1. The level heard is the same, but GetVolume now reports it.
        if (item.RelativeFade) {
          item.VolumePercent *= item.FadeEndFactor;
          item.FadeFactor = 1.0f;
        }
        item.Fading = false;
        // An item faded to silence is removed, a resident one included. It is moved out of the
        // list first so that it can still be stopped, and the index stays for the item that slides
        // into its place.
        if (item.FadeEndFactor <= kSilentFactor) {
          std::unique_ptr<TFFMPEGSoundItem> gone = std::move(mItems[i]);
          mItems.erase(mItems.begin() + static_cast<std::ptrdiff_t>(i));
          gone->Stop();
          continue;
        }
        RefreshGain(item);
      }
    } else {
      // Repeated at each update, so a gain follows changes to the volume or the pause flag made in
      // between.
      RefreshGain(item);
    }
    ++i;
  }
}

// ---- fades ----

void TSoundFFMPEG::FadeSoundVolume(int32_t id, int32_t durationMs, int32_t targetDb, bool relative) {
  for (const auto& item : mItems) {
    if (item->Id != id) continue;
    item->Fading = true;
    item->FadeElapsed = 0;
    item->FadeDuration = durationMs;
    item->RelativeFade = relative;
    // `d` is the target and `e` the item's present volume, both in percent; the fade factor is not
    // part of `e`.
    const float d = PercentOfDb(static_cast<float>(targetDb));
    const float e = static_cast<float>(item->GetVolume());
    if (relative) {
      // Fading up: the volume jumps to the target and the factor makes up for it. From 10 percent
      // to 0 dB the volume becomes 100 and the factor runs from 0.1 to 1.
      if (d > e) {
        item->VolumePercent = d;
        item->FadeStartFactor = d > 0.0f ? e / d : 1.0f;
        item->FadeEndFactor = 1.0f;
      } else {
        // Fading down: the volume stays and the factor falls. From 50 percent to -20 dB, which is
        // 10 percent, it runs from 1 to 0.2.
        item->VolumePercent = e;
        item->FadeStartFactor = 1.0f;
        item->FadeEndFactor = e > 0.0f ? d / e : 0.0f;
      }
    } else {
      // From the level heard now to the target's: the gain already holds
      // the volume, so the factor ends at target / volume.
      item->FadeStartFactor = item->FadeFactor;
      // With a volume of 50 and a target of -20 dB the factor ends at 10 / 50 = 0.2, a gain of
      // 0.1. A volume of 0 would divide by zero and takes 0 instead.
      item->FadeEndFactor = item->VolumePercent > 0.0f ? d / item->VolumePercent : 0.0f;
    }
  }
}

void TSoundFFMPEG::FadeAllSounds(int32_t durationMs, int32_t targetPercent) {
  for (const auto& item : mItems) {
    // Kind 0, the music, is passed over, and a fade already running keeps its own target.
    if (item->Fading || item->Kind == 0) continue;
    item->Fading = true;
    item->RelativeFade = false;
    item->FadeElapsed = 0;
    item->FadeDuration = durationMs;
    // Continuous as FadeSoundVolume: from the factor now to target / volume.
    item->FadeStartFactor = item->FadeFactor;
    // The target is in percent here, not in dB: 30 for an item at 60 gives 0.5. A target of 0
    // makes UpdateSounds remove the items when the fade ends.
    item->FadeEndFactor =
        item->VolumePercent > 0.0f ? static_cast<float>(targetPercent) / item->VolumePercent : 0.0f;
  }
}

// ---- bus voices ----

std::unique_ptr<AudioVoice> TSoundFFMPEG::MakeBusVoice(const TPelObjRef& object, int32_t curve, int32_t fadeMs) {
  // Without a game or a live object there is nothing to build from; the callers treat null as "no
  // voice".
  if (!mGraph || !object.Get()) return nullptr;
  soundengine::DatabaseBusObject busObject(object.Get(), mGraph.get());
  std::unique_ptr<soundengine::AudioBus> bus = soundengine::BuildBusFromObject(busObject);
  if (!bus) return nullptr;
  auto voice = std::make_unique<AudioVoice>(std::move(bus));
  const TPelObjRef output = object.GetLinkedObject(fid::AudioBusOutputBus);
  // No output bus, or one without a built mixer, leaves the voice without a mixer.
  voice->SetMixer(output.IsEmpty() ? nullptr : FindMixer(output.GetIdLink().objectId));
  // StartBus, StopBus and SetActiveBuses recognise a running voice by this object.
  voice->PlayedObject = object;
  voice->BusVoice = true;
  // The voice is not listed yet, so the fade can be set up without the voice-list mutex.
  voice->StartFadeIn(fadeMs, curve);
  return voice;
}

void TSoundFFMPEG::StartBus(const TPelObjRef& object, int32_t curve, int32_t fadeMs) {
  {
    // An object that already has a voice is not started a second time. The lock ends with this
    // block, so building the bus does not hold up the audio thread.
    TMutexLocker voices(mVoiceListMutex);
    for (const auto& voice : mVoices)
      if (voice->PlayedObject == object) return;
  }
  std::unique_ptr<AudioVoice> voice = MakeBusVoice(object, curve, fadeMs);
  if (!voice) return;
  TMutexLocker voices(mVoiceListMutex);
  mVoices.push_back(std::move(voice));
}

void TSoundFFMPEG::StopBus(const TPelObjRef& object, int32_t curve, int32_t fadeMs) {
  TMutexLocker voices(mVoiceListMutex);
  for (const auto& voice : mVoices) {
    if (voice->PlayedObject == object) {
      // Only the fade starts here; the voice stays listed until PumpBusVoices finds that its
      // Update answers false.
      voice->StartFadeOut(fadeMs, curve);
      return;
    }
  }
}

void TSoundFFMPEG::SetActiveBuses(const std::vector<TPelObjRef>& buses) {
  // The wanted buses not yet accounted for. Running voices cross theirs off, and what is left gets
  // a new voice: with A and B playing and B and C wanted, A fades out, B plays on untouched and C
  // fades in.
  std::vector<TPelObjRef> left = buses;
  {
    TMutexLocker voices(mVoiceListMutex);
    for (const auto& voice : mVoices) {
      const auto listed = std::find(left.begin(), left.end(), voice->PlayedObject);
      if (listed != left.end()) {
        left.erase(listed);
      } else if (voice->BusVoice) {
        voice->StartFadeOut(kBusFadeMs, 0);
      }
    }
  }
  // The new voices are built between the two locks and joined in one go, so the audio thread waits
  // only for the short list work.
  std::vector<std::unique_ptr<AudioVoice>> made;
  for (const TPelObjRef& object : left) {
    if (auto voice = MakeBusVoice(object, 0, kBusFadeMs)) made.push_back(std::move(voice));
  }
  TMutexLocker voices(mVoiceListMutex);
  for (auto& voice : made) mVoices.push_back(std::move(voice));
}

void TSoundFFMPEG::UpdateBuses() {
  soundengine::DeleteIdleSlots();
  {
    TMutexLocker voices(mVoiceListMutex);
    for (const auto& voice : mVoices)
      if (voice->Bus) voice->Bus->UpdateValues();
  }
  TMutexLocker deleted(mDeleteListMutex);
  // Voices that PumpBusVoices has parked are destroyed here, after the voice-list mutex has been
  // released.
  mDeleteList.clear();
}
