// The content side of a text the game shows or speaks (a character's line, a
// background remark, an object's caption): the words and the speech file a
// Text object gives in the current languages, the parts the pause tags cut
// the words into and how long each part stays, the value tags filled in, the
// speech sound started and stopped through the sound interface, and the
// lip-sync keys read beside the speech file.
//
// TSText keeps its whole visible state in the fields of its ActiveText object
// (table ActiveTexts), so that savegames and scripts see it; the members
// below hold only what a run needs besides (the speech path, the part clock,
// the keys). The running text on screen (speaker, hooks, layout, drawing) is
// TGText (scene/text/RunningText.h); the game control sees every text through
// this class.
//
// Ownership: the text holds handles to its ActiveText and its Text; the sound
// interface is borrowed (null when there is none). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/ObjRef.h"

class TPellucine;
class TSoundInterface;

// One lip-sync key: from `time` seconds into the speech the mouth shows
// `shape`.
struct LipSyncKey {
  float time = 0.0f;
  int32_t shape = 0;
};

// Replacements one expansion makes at most, and the longest text it builds:
// a value whose text names itself (directly or through others) stops there.
inline constexpr int32_t kMaxValueTagReplacements = 256;
inline constexpr size_t kMaxExpandedTextLength = 10000;

// Fills in the value tags "<v=Name>", "<vi=Name>" (ValueInt as decimal text)
// and "<vs=Name>" (ValueString) from the Values table; an unknown name gives
// "'?'". False for a malformed tag (the text keeps what was replaced before
// it). An expansion that reaches one of the bounds above logs one warning and
// answers true with the text as far as it got.
bool ExpandValueTags(std::u16string& text, const TPellucine& database);

// The keys of a lip-sync text: "\r" dropped, one key per line that holds a
// tab (the decimal time before it, the shape from the character after it),
// other lines skipped. `keys` is replaced.
void ParseLipSyncKeys(std::u16string_view text, std::vector<LipSyncKey>& keys);
// The mouth shape of a key character: "0".."9" 0..9, "A".."W" 0..22, "X" 8,
// "Y" 24, "Z" 25 (the rule applied to any UTF-16 code).
int32_t LipSyncShape(char16_t c);
// The keys of a speech file: in an unpacked game the file beside it with
// ".tsv" appended, in a packed game the text after the last zero byte of its
// container entry when the entry carries the companion flag. Empty when
// there is neither.
void ReadLipSyncKeys(const std::u16string& speechPath, std::vector<LipSyncKey>& keys);

// The text language and the speech language (Languages objects): an empty
// handle or another table's object changes nothing.
void SetTextLanguage(const TPelObjRef& language);
void SetSpeechLanguage(const TPelObjRef& language);

class TSText {
 public:
  // Output modes (GameTextOutput, GameObjectTextOutput).
  static constexpr int32_t kTextAndSpeech = 0;
  static constexpr int32_t kSpeechOnly = 1;
  static constexpr int32_t kTextOnly = 2;
  // Each UTF-16 unit of a part without a duration stays this long (ms).
  static constexpr int32_t kMsPerCharacter = 130;

  TSText(const TPelObjRef& activeText, const TPelObjRef& text, TSoundInterface* sound, bool speechAllowed);
  virtual ~TSText();
  TSText(const TSText&) = delete;
  TSText& operator=(const TSText&) = delete;

  // Makes it the text's Text and starts it with the game's GameTextOutput,
  // pan 0 and no speaker.
  virtual void SetTextAndStart(const TPelObjRef& text);
  // From a clean state: the words of the current language (or none in
  // speech-only mode), the first part, the lip-sync keys and the speech
  // sound (at `pan`, for the speaker object).
  virtual void Start(int32_t outputMode, int32_t pan, const TPelObjRef& speaker);
  // Stops the speech and empties the text; TextActive becomes false.
  virtual void Stop();
  // Shows the next part; after the last one the text stops itself.
  virtual void NextPart();
  // Skips the current part (the game control's skip).
  void Skip() { NextPart(); }
  // Once per frame while the text is active: the part clock and the speech.
  virtual void Update(int32_t ms);

  // The ActiveText object.
  virtual const TPelObjRef& GetTextObject() const { return mActiveText; }
  // The ActiveText's TextOwner is the object.
  virtual bool IsSpokenBy(const TPelObjRef& object) const;

  // "Invalid tag in text: '%s'" at warning level.
  static void ReportInvalidTag(const std::u16string& text);

  const TPelObjRef& GetText() const { return mText; }
  const std::u16string& GetSpeechPath() const { return mSpeechPath; }
  const std::vector<LipSyncKey>& GetLipSyncKeys() const { return mLipSyncKeys; }
  int32_t GetSpeechSoundId() const { return mSpeechSoundId; }
  int32_t GetPartClock() const { return mPartClock; }
  bool IsSuspended() const { return mSuspended; }
  bool IsSpeechDropped() const { return mSpeechDropped; }

 protected:
  // A text without an ActiveText: nothing runs (the game control's test
  // doubles).
  TSText() = default;
  // The game's GameTextSpeed, GameTextOutput ...; -1 without a game.
  int32_t GameInt(int32_t fieldId) const;
  bool SpeechFileExists() const;

  TPelObjRef mActiveText;
  std::u16string mSpeechPath;
  bool mSpeechDropped = false;
  bool mSpeechAllowed = true;
  int32_t mPartClock = 0;
  bool mSuspended = false;
  TPelObjRef mText;
  std::vector<LipSyncKey> mLipSyncKeys;
  int32_t mSpeechSoundId = -1;
  TSoundInterface* mSound = nullptr;

 private:
  // The sound interface's answer value for a request of the speech path.
  int32_t AskSound(int32_t code) const;
  // One pause tag starting at `a` of `rest`: wait, scaled and rest as the
  // tag gives them; false for a tag without its ">".
  bool ReadPauseTag(size_t a, std::u16string& rest, int32_t& wait, bool& scaled);
  void WarnAudioPauseWithoutSpeech() const;
};
