/*
 * Plays a text part by part. Start fetches the words and the speech file, expands the value tags
 * and calls NextPart, which cuts the words at the next "<p" tag and decides how long the part
 * stands. Update runs the part's clock, or asks whether the speech still plays, and calls NextPart
 * again until nothing is left and Stop ends the text. The progress is kept in the fields of the
 * ActiveText object, while the clock, the speech path and the lip-sync keys belong to the TSText.
 * Speech is started, stopped and queried by signals to the sound interface.
 */
#include "scene/text/SText.h"

#include <algorithm>
#include <limits>

#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "database/Texts.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "foundation/WideString.h"
#include "sound/SoundInterface.h"
#include "storage/ComposedFile.h"
#include "storage/ComposedFileFlags.h"
#include "storage/Containers.h"
#include "storage/EntryTransforms.h"
#include "storage/MemoryFile.h"

namespace {

constexpr ENotifyMode kNotify = ENotifyMode::IfChanged;

int32_t ClampToInt(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int32_t LengthWait(size_t units) {
  // Counts UTF-16 units, so a surrogate pair counts twice. The cap of 2^40 leaves room for the
  // multiplication in 64 bits before the result is clamped.
  return ClampToInt(static_cast<int64_t>(std::min<size_t>(units, size_t(1) << 40)) * TSText::kMsPerCharacter);
}

// A duration body: digits with "ms", digits with "s" or digits alone
// (seconds). False for anything else, digits missing included.
bool ReadDuration(std::u16string_view body, int32_t& wait) {
  // "250ms" gives 250, while "2s" and "2" both give 2000. On failure `wait` keeps its old value,
  // which the callers rely on.
  int64_t factor = 1000;
  // This test has to precede the one for "s": "250ms" ends in "s" too and would be left as "250m",
  // which is no number.
  if (body.size() >= 2 && body.substr(body.size() - 2) == u"ms") {
    body.remove_suffix(2);
    factor = 1;
  } else if (!body.empty() && body.back() == u's') {
    body.remove_suffix(1);
  } else if (body.empty() || body.back() < u'0' || body.back() > u'9') {
    return false;
  }
  if (body.empty()) return false;
  int64_t value = 0;
  for (char16_t c : body) {
    if (c < u'0' || c > u'9') return false;
    // Capping after each digit keeps value * 10 far from overflow however many digits follow.
    // 3000000 seconds would be 3000000000 ms and ends up as 2147483647.
    value = std::min<int64_t>(value * 10 + (c - u'0'), std::numeric_limits<int32_t>::max());
  }
  wait = ClampToInt(value * factor);
  return true;
}

}  // namespace

// ---- value tags ----

bool ExpandValueTags(std::u16string& text, const TPellucine& database) {
  // "<v=Name>" and "<vi=Name>" insert the ValueInt of the named Value, "<vs=Name>" its
  // ValueString. With a ValueInt of 12, "You have <v=Gold> coins" becomes "You have 12 coins".
  // False means a malformed tag; earlier tags may be replaced by then, so the caller must go back
  // to its own copy.
  if (text.size() < 2) return true;
  int32_t replacements = 0;
  std::u16string original;  // for the log line, taken before the first replacement
  for (;;) {
    // The search starts from the front each time, so tags inside an inserted ValueString are
    // expanded as well.
    const size_t f = text.find(u"<v");
    if (f == std::u16string::npos) return true;
    const size_t end = text.find(u'>', f + 1);
    if (end == std::u16string::npos) return false;
    const char16_t form = f + 2 < text.size() ? text[f + 2] : u'\0';
    size_t nameStart = 0;
    if (form == u'=') {
      nameStart = f + 3;
    } else if (form == u'i' || form == u's') {
      if (text.size() - f < 6 || text[f + 3] != u'=') return false;
      nameStart = f + 4;
    } else {
      return false;
    }
    if (end < nameStart) return false;
    const std::u16string name = text.substr(nameStart, end - nameStart);
    TPelObjRef value;
    // An unknown name does not fail the text: the tag is replaced by '?', quotes included.
    std::u16string replacement = u"'?'";
    if (database.FindObjectByName(name, eValues, value)) {
      replacement = form == u's' ? value.GetString(fid::ValueString) : Int64ToString(value.GetInt(fid::ValueInt));
    }
    if (replacements == 0) original = text.substr(0, 80);
    text.replace(f, end - f + 1, replacement);
    // A Value that names itself brings a new tag with each pass. The count stops a text that keeps
    // its size, the length one that grows. True is returned so that the caller keeps the partial
    // result.
    if (++replacements >= kMaxValueTagReplacements || text.size() > kMaxExpandedTextLength) {
      PEL_LOG_WARNING(u"Value tags in the text '%s' expand without end (%d replacements): a Value's text names "
                      u"itself, directly or through other Values. Check the ValueString of the Values it names; the "
                      u"text is shown as far as it was expanded.",
                      original.c_str(), replacements);
      return true;
    }
  }
}

// ---- lip-sync keys ----

int32_t LipSyncShape(char16_t c) {
  // Letters count from "A" and digits from "0": "B" gives 1, and "5" (53) gives 53 - 48 = 5. "X"
  // comes to 23 and is mapped to 8, the same shape as "I".
  int32_t shape = c < 65 ? c : c - 65;
  if (shape > 47) shape -= 48;
  if (shape == 23) shape = 8;
  return shape;
}

void ParseLipSyncKeys(std::u16string_view text, std::vector<LipSyncKey>& keys) {
  keys.clear();
  std::u16string line;
  size_t start = 0;
  // A last line without a line break is still read, as `stop` then falls on the end of the text. A
  // final line break only adds an empty line, which has no tab and is skipped.
  while (start <= text.size()) {
    size_t stop = text.find(u'\n', start);
    if (stop == std::u16string_view::npos) stop = text.size();
    line.clear();
    for (size_t i = start; i < stop; ++i)
      if (text[i] != u'\r') line.push_back(text[i]);
    start = stop + 1;
    const size_t tab = line.find(u'\t');
    // A line needs a tab with something after it, and only the first character after the tab picks
    // the shape: "0.25", tab, "B" makes a key of shape 1. Carriage returns are already gone, so
    // they cannot pass for a shape.
    if (tab == std::u16string::npos || tab + 1 >= line.size()) continue;
    keys.push_back(LipSyncKey{ParseFloatText(line.c_str()), LipSyncShape(line[tab + 1])});
  }
}

void ReadLipSyncKeys(const std::u16string& speechPath, std::vector<LipSyncKey>& keys) {
  keys.clear();
  if (speechPath.empty()) return;
  // Declared outside the branches because `text` points into its data until the keys are parsed.
  // Each early return leaves `keys` empty.
  TMemoryFile file;
  const uint8_t* text = nullptr;
  size_t size = 0;
  if (!IsPackedGame()) {
    std::u16string path = speechPath + u".tsv";
    NormalizePath(path);
    if (!PelFileExists(path) || !file.LoadFromPath(path) || file.GetSize() <= 0) return;
    text = file.GetData();
    size = static_cast<size_t>(file.GetSize());
  } else {
    std::u16string key;
    AssignNormalizedPath(key, speechPath);
    const ComposedFileEntry* entry = GetEntryForKey(key);
    // In a packed game the keys sit behind the sound data in the sound's own entry, from `offset`
    // to its end; loose files have them in a separate file with ".tsv" appended to the full speech
    // path.
    if (!entry || !(entry->flags & kEntryTsvCompanion)) return;
    if (!file.LoadFromPath(key) || file.GetSize() <= 0) return;
    size_t soundSize = 0;
    size_t offset = 0;
    if (!FindTsvCompanion(file.GetData(), static_cast<size_t>(file.GetSize()), soundSize, offset)) return;
    text = file.GetData() + offset;
    size = static_cast<size_t>(file.GetSize()) - offset;
  }
  if (size == 0) return;
  ParseLipSyncKeys(FromUtf8(std::string_view(reinterpret_cast<const char*>(text), size)), keys);
}

void SetTextLanguage(const TPelObjRef& language) { SetCurrentTextLanguage(language.Get()); }
void SetSpeechLanguage(const TPelObjRef& language) { SetSpeechLanguage(language.Get()); }

// ---- TSText ----

TSText::TSText(const TPelObjRef& activeText, const TPelObjRef& text, TSoundInterface* sound, bool speechAllowed)
    : mActiveText(activeText), mSpeechAllowed(speechAllowed), mText(text), mSound(sound) {}

TSText::~TSText() = default;

int32_t TSText::GameInt(int32_t fieldId) const {
  TPellucine* database = mActiveText.GetDatabase();
  return database ? database->GetGame().GetInt(fieldId) : -1;
}

bool TSText::SpeechFileExists() const { return !mSpeechPath.empty() && PelFileExists(mSpeechPath); }

int32_t TSText::AskSound(int32_t code) const {
  if (!mSound) return 0;
  TSignal request;
  request.code = code;
  request.name = mSpeechPath;
  TSignal reply;
  mSound->HandleSignal(request, reply);
  // The reply counts only when it carries the code of the request; otherwise, as without a sound
  // interface, the answer is 0.
  return reply.code == code ? reply.value1 : 0;
}

bool TSText::IsSpokenBy(const TPelObjRef& object) const {
  // An empty object matches nothing, so a text without owner is not taken for one owned by
  // "nobody".
  return !object.IsEmpty() && !mActiveText.IsEmpty() && mActiveText.GetLinkedObject(fid::TextOwner) == object;
}

void TSText::ReportInvalidTag(const std::u16string& text) {
  PEL_LOG_WARNING(u"Invalid tag in text: '%s'", text.c_str());
}

void TSText::SetTextAndStart(const TPelObjRef& text) {
  mText = text;
  Start(GameInt(fid::GameTextOutput), 0, TPelObjRef());
}

void TSText::Start(int32_t outputMode, int32_t pan, const TPelObjRef& speaker) {
  // Stopping first silences the earlier speech while mSpeechPath still names it; the path is
  // overwritten below.
  Stop();
  if (mActiveText.IsEmpty()) return;
  // Set before NextPart runs, because NextPart may stop a text without words at once, and a later
  // write would make it active again.
  mActiveText.SetBool(fid::TextActive, true, kNotify);
  std::u16string words;
  GetTextAndSpeechFile(mText.Get(), words, mSpeechPath);
  const bool soundDisabled = AskSound(kSignalSoundOff) != 0;
  // With the sound off even speech-only mode shows the words, as nothing would be left of the text
  // otherwise.
  if (outputMode == kSpeechOnly && !soundDisabled) {
    // No words: the text lasts as long as its speech.
    mActiveText.SetString(fid::TextRemainingText, std::u16string(), kNotify);
    mActiveText.SetString(fid::TextCurrentText, std::u16string(), kNotify);
    mActiveText.SetBool(fid::TextWaitForAudio, true, kNotify);
    // -1 rules out a timed end. Once no sound plays, Update calls NextPart, which finds no words
    // and stops the text.
    mActiveText.SetInt(fid::TextTimeToWait, -1, kNotify);
  } else {
    if (outputMode == kTextOnly || soundDisabled) {
      mSpeechPath.clear();
      // Remembers that the speech was left out on purpose, so a "<pa" tag does not warn about a
      // missing file.
      mSpeechDropped = true;
    }
    std::u16string expanded = words;
    TPellucine* database = mActiveText.GetDatabase();
    if (database && !ExpandValueTags(expanded, *database)) {
      ReportInvalidTag(words);
      expanded = words;
    }
    mActiveText.SetString(fid::TextRemainingText, expanded, kNotify);
    NextPart();
  }
  // Comes after NextPart: if that ended the text, Stop has cleared the path of an existing speech
  // file, and neither keys nor sound are loaded for it.
  ReadLipSyncKeys(mSpeechPath, mLipSyncKeys);
  if (SpeechFileExists() && mSound) {
    TSignal request;
    request.code = kSignalStartSound;
    request.name = mSpeechPath;
    request.value1 = 100;  // volume
    request.value2 = pan;  // balance
    request.value3 = 0;    // no loop
    request.value4 = 2;    // speech
    request.object = speaker.Get();
    TSignal reply;
    mSound->HandleSignal(request, reply);
    mSpeechSoundId = reply.value1;
  }
}

void TSText::WarnAudioPauseWithoutSpeech() const {
  const std::u16string name = mText.GetParent().GetNameWithParents(3);
  const int32_t id = mText.GetIdLink().objectId;
  if (GetFileNameFromPath(mSpeechPath).empty()) {
    PEL_LOG_WARNING(u"text of '%s' (id: %d) has a <pa> pause tag but no speech file.", name.c_str(), id);
  } else {
    const std::u16string shown = ShownPath(mSpeechPath);
    PEL_LOG_WARNING(u"Speech file '%s' for text of '%s' (id: %d) does not exist.", shown.c_str(), name.c_str(), id);
  }
}

// `a` is the tag's position and so also the length of the part before it, which is what
// LengthWait(a) measures. In "Hi<p500ms>there", a is 2, the body is "500ms" and `rest` becomes
// "there". `scaled` marks a wait that follows the text speed. False means only that ">" is
// missing, with `rest` untouched.
bool TSText::ReadPauseTag(size_t a, std::u16string& rest, int32_t& wait, bool& scaled) {
  const size_t g = rest.find(u'>', a + 2);
  if (g == std::u16string::npos) return false;
  const std::u16string_view body = std::u16string_view(rest).substr(a + 2, g - a - 2);
  if (body == u"t") {
    wait = LengthWait(a);
    scaled = true;
  } else if (body.empty()) {
    // A bare "<p>" has neither a time nor audio to wait for, so Update does not move on; the part
    // stands until NextPart is called from elsewhere.
    wait = -1;
  } else if (body[0] == u'a') {
    wait = -1;
    if (SpeechFileExists()) {
      mActiveText.SetBool(fid::TextWaitForAudio, true, kNotify);
    } else {
      if (!mSpeechDropped) WarnAudioPauseWithoutSpeech();
      // Without a speech file "<pa>" falls back on the part's length and "<pa2s>" on the given two
      // seconds. An unreadable duration leaves -1.
      if (body.size() == 1) {
        wait = LengthWait(a);
      } else if (ReadDuration(body.substr(1), wait)) {
        scaled = true;
      } else {
        ReportInvalidTag(rest);
      }
    }
  } else if (ReadDuration(body, wait)) {
    scaled = true;
  } else {
    ReportInvalidTag(rest);
  }
  // The tag is removed even when its body was invalid; otherwise NextPart would find the same tag
  // again each time.
  rest.erase(0, g + 1);
  return true;
}

void TSText::NextPart() {
  if (mActiveText.IsEmpty()) return;
  std::u16string rest = mActiveText.GetString(fid::TextRemainingText);
  // Starts with the wait of the previous part, which remains in force when a plain duration tag
  // cannot be read.
  int32_t wait = mActiveText.GetInt(fid::TextTimeToWait);
  bool scaled = false;
  mActiveText.SetBool(fid::TextWaitForAudio, false, kNotify);
  std::u16string part;
  const size_t a = rest.find(u"<p");
  bool plain = a == std::u16string::npos;
  if (!plain) {
    part = rest.substr(0, a);
    if (!ReadPauseTag(a, rest, wait, scaled)) {
      // Without its ">" the tag could never be passed (and no later tag can
      // be whole): the rest is shown as plain text, the text ends after it.
      ReportInvalidTag(rest);
      plain = true;
    }
  }
  if (plain) {
    part = std::move(rest);
    rest.clear();
    wait = -1;
    if (mSpeechAllowed) {
      if (SpeechFileExists() && AskSound(kSignalAudioReady) != 0) {
        // An empty last part does not wait for the audio. After "Hello<pa>" the next call finds no
        // words and goes straight to Stop below.
        if (!part.empty()) mActiveText.SetBool(fid::TextWaitForAudio, true, kNotify);
      } else {
        wait = LengthWait(part.size());
        scaled = true;
      }
    }
  }
  mPartClock = 0;
  const int32_t speed = GameInt(fid::GameTextSpeed);
  // Speed is a percentage: at 200 a wait of 1000 becomes 500, at 50 it becomes 2000. Values below
  // 1, including the -1 of GameInt without a database, leave the wait as it is.
  if (scaled && speed != 100 && speed >= 1) wait = ClampToInt(static_cast<int64_t>((100.0 / speed) * wait));
  mActiveText.SetString(fid::TextRemainingText, rest, kNotify);
  mActiveText.SetString(fid::TextCurrentText, part, kNotify);
  mActiveText.SetInt(fid::TextTimeToWait, wait, kNotify);
  // Both must be empty: in "<p><p>x" the first part is empty too, but words remain and the text
  // goes on.
  if (part.empty() && rest.empty() && !mActiveText.GetBool(fid::TextWaitForAudio)) Stop();
}

void TSText::Update(int32_t ms) {
  if (mActiveText.IsEmpty() || !mActiveText.GetBool(fid::TextActive)) return;
  // Suspension halts only the clock; the tests below still run, so a part waiting for audio can
  // end meanwhile. NextPart resets the clock, so at most one part is passed per call and surplus
  // time is dropped.
  if (!mSuspended) mPartClock = ClampToInt(static_cast<int64_t>(mPartClock) + ms);
  const int32_t wait = mActiveText.GetInt(fid::TextTimeToWait);
  if (wait >= 0 && mPartClock >= wait) {
    NextPart();
  } else if (mActiveText.GetBool(fid::TextWaitForAudio) && mSound) {
    if (AskSound(kSignalSoundPlaying) == 0) NextPart();
  }
}

void TSText::Stop() {
  if (SpeechFileExists() && mSound) {
    // The signal names the sound by mSpeechPath, so the path may be cleared only afterwards. This
    // happens even when the ActiveText is empty, so the speech does not outlast it.
    AskSound(kSignalStopSound);
    mSpeechPath.clear();
  }
  mSpeechDropped = false;
  if (mActiveText.IsEmpty()) return;
  mActiveText.SetString(fid::TextRemainingText, std::u16string(), kNotify);
  mActiveText.SetString(fid::TextCurrentText, std::u16string(), kNotify);
  mActiveText.SetInt(fid::TextTimeToWait, 0, kNotify);
  mActiveText.SetBool(fid::TextWaitForAudio, false, kNotify);
  // Written last, so whoever is notified of the end finds the other fields already reset.
  mActiveText.SetBool(fid::TextActive, false, kNotify);
}
