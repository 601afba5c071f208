// Texts of a game (project files are outside input) and lip-sync files: the
// input is read as a lip-sync text, and its first line becomes the text of
// two Values ("A", "B") while the rest is started as a text in every output
// mode and skipped part by part. A text must end after at most one skip per
// "<p" it holds, plus one: a part that never ends is a finding.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "database/FieldIds.h"
#include "database/FieldValue.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/TableIndex.h"
#include "foundation/TextConvert.h"
#include "fuzz/FuzzSupport.h"
#include "scene/text/SText.h"

namespace {

size_t CountOf(const std::u16string& text, std::u16string_view what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size > 4096) return 0;
  const std::u16string input = FromUtf8(fuzz::Bytes(data, size));
  std::vector<LipSyncKey> keys;
  ParseLipSyncKeys(input, keys);
  fuzz::Check(keys.size() <= CountOf(input, u"\t"), "one key per line with a tab at most");

  static TPellucineGame game;
  static TPelObjRef text = game.CreateObject(eTexts, TPelObjRef(), -1, false);
  static TPelObjRef active = game.CreateActiveObject(eActiveTexts, text);
  static TPelObjRef valueA = game.CreateObject(eValues, TPelObjRef(), -1, false);
  static TPelObjRef valueB = game.CreateObject(eValues, TPelObjRef(), -1, false);
  valueA.SetName(std::u16string(u"A"));
  valueB.SetName(std::u16string(u"B"));
  const size_t newline = input.find(u'\n');
  const std::u16string values = newline == std::u16string::npos ? std::u16string() : input.substr(0, newline);
  const std::u16string words = newline == std::u16string::npos ? input : input.substr(newline + 1);
  valueA.SetString(fid::ValueString, values, ENotifyMode::Never);
  valueB.SetString(fid::ValueString, values + values, ENotifyMode::Never);
  valueA.SetInt(fid::ValueInt, static_cast<int32_t>(size), ENotifyMode::Never);

  std::u16string expanded = words;
  ExpandValueTags(expanded, game);
  fuzz::Check(expanded.size() <= kMaxExpandedTextLength + 2 * values.size() + words.size() + 16,
              "the expansion is bounded");

  // Each part reads the rest of the text again (the state lives in the
  // ActiveText's fields), so the parts of a long text cost its length each:
  // longer texts are expanded above but not shown part by part.
  if (expanded.size() > 2000) return 0;
  TTextLanguageList entries(1);
  entries[0].text = TCompactString(words);
  text.SetTextLanguages(fid::TextTextLanguages, entries, ENotifyMode::Never);
  const std::pair<int32_t, int32_t> runs[] = {
      {TSText::kTextAndSpeech, 37}, {TSText::kSpeechOnly, 100}, {TSText::kTextOnly, 0}};
  for (const auto& [mode, speed] : runs) {
    game.GetGame().SetInt(fid::GameTextSpeed, speed, ENotifyMode::Never);
    TSText shown(active, text, nullptr, mode != TSText::kSpeechOnly);
    shown.Start(mode, 0, TPelObjRef());
    const std::u16string started = active.GetString(fid::TextRemainingText) + active.GetString(fid::TextCurrentText);
    const size_t bound = CountOf(started, u"<p") + 2;
    size_t skips = 0;
    shown.Update(1000);
    while (active.GetBool(fid::TextActive) && skips <= bound) {
      shown.Skip();
      ++skips;
    }
    fuzz::Check(!active.GetBool(fid::TextActive), "a text ends after one skip per pause tag");
    shown.Stop();
  }
  return 0;
}
