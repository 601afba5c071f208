// Text content and speech (TSText): parts and pause tags with the text
// speed, value tags, the speech sound through the sound interface, the
// output modes, the languages and the lip-sync keys of unpacked and packed
// games.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/TextConvert.h"
#include "storage/ComposedFile.h"
#include "storage/ComposedFileBuilder.h"
#include "storage/ComposedFileFlags.h"
#include "storage/ComposedFileKey.h"
#include "storage/Containers.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/scene/TextTestSupport.h"

namespace {

using text_test::Narrow;

// Runs one TSText at a time through its life and reads the result back from the text's own active
// object, where the shown words, the wait, the active flag and the audio flag are kept. Start
// picks the words and speech, fills in value tags and shows the first part; Update and Skip then
// move through the parts until the active flag drops. Speech goes through the fixture's recording
// sound interface, so a test sets its answers (audioReady, playing, startId) before starting a
// text and checks the logged calls afterwards. The lip-sync tests also read key files straight
// from disk or from a built container.
class TextContentTest : public text_test::TextFixture {
 protected:
  // A started text of `words` (speech allowed) in output mode `mode`.
  std::unique_ptr<TSText> Started(const std::u16string& words, const std::u16string& speech = std::u16string(),
                                  int32_t mode = TSText::kTextAndSpeech, const TPelObjRef& speaker = TPelObjRef()) {
    // The text keeps a pointer to the fixture's sound interface, so the returned object must not
    // outlive the test body.
    const TPelObjRef text = MakeText(words, speech);
    auto started = std::make_unique<TSText>(NewActiveText(text), text, &sound, true);
    started->Start(mode, 0, speaker);
    return started;
  }
  // The words of the part on screen now, empty for speech without words and after the end.
  static std::string Current(const TSText& text) { return Narrow(text.GetTextObject().GetString(fid::TextCurrentText)); }
  // Milliseconds the current part stays: -1 means no time limit, so a skip or the end of the
  // speech must move it on, and 0 is left once the text has ended.
  static int32_t Wait(const TSText& text) { return text.GetTextObject().GetInt(fid::TextTimeToWait); }
  static bool Active(const TSText& text) { return text.GetTextObject().GetBool(fid::TextActive); }
  // Set when the speech sound, not a computed time, decides how long the part stays.
  static bool WaitsForAudio(const TSText& text) { return text.GetTextObject().GetBool(fid::TextWaitForAudio); }
  // A speech file (and, with keys, its ".tsv" beside it) in the temp folder.
  std::u16string SpeechFile(const std::string& name, const std::string& keys = std::string()) {
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before a text looks for it. A speech file that does not exist takes another path, as the
    // missing.ogg case shows.
    std::ofstream(temp / name) << "OggS sound data";
    // The key file's name is the whole speech name plus ".tsv" (keys.ogg gives keys.ogg.tsv).
    // Binary mode keeps line ends such as "\r\n" exactly as the test wrote them.
    if (!keys.empty()) std::ofstream(temp / (name + ".tsv"), std::ios::binary) << keys;
    return temp.Wide(name);
  }

  // The path as the engine holds it ("\\" inside).
  static std::string Engine(const std::u16string& path) {
    // Replacing single bytes is correct in UTF-8, because '/' does not occur inside the encoding
    // of another character.
    std::string text = ToUtf8(path);
    for (char& c : text)
      if (c == '/') c = '\\';
    return text;
  }
  bool Requested(const std::string& prefix) const {
    // With start position 0, rfind can match at the beginning of the call alone, so this tests for
    // a prefix and not for text somewhere in the call.
    for (const std::string& call : seams.log.Calls())
      if (call.rfind(prefix, 0) == 0) return true;
    return false;
  }

  // Destroyed after the locals of a test body, so texts and opened containers are gone before the
  // folder object is.
  TTestTempDir temp;
};

// Closes the containers when the test's scope ends, also when an ASSERT leaves the test early;
// otherwise a later test would still see a packed game.
struct TContainersReset {
  ~TContainersReset() { ResetAllContainers(); }
};

// Each part shown, with its wait, until the text ends.
struct TPartsCase {
  const char16_t* words;
  // A percentage: 200 halves the waits, 50 doubles them, and 0 or less counts as 100.
  int32_t speed;
  // Shown words and expected wait in milliseconds for each part, in order; an empty list means the
  // text ends as soon as it starts.
  std::vector<std::pair<std::string, int32_t>> parts;
};

// A part without a duration of its own gets 130 ms a character at speed 100, so "Hello" stays 5 *
// 130 = 650 ms, and 325 ms at speed 200. Durations in a tag scale too: <p2s> gives 2000 ms at 100
// and 1000 ms at 200. A bare <p> waits for a skip, <pt> uses the computed time, and a number
// without a unit counts as seconds.
TEST_F(TextContentTest, PauseTagsCutTheWordsIntoPartsTimedByTheTextSpeed) {
  const TPartsCase cases[] = {
      {u"Hello<p2s>there<pt>you<p>", 100, {{"Hello", 2000}, {"there", 650}, {"you", -1}}},
      {u"Hello<p2s>there<pt>you<p>", 200, {{"Hello", 1000}, {"there", 325}, {"you", -1}}},
      {u"Hello<p2s>there<pt>you<p>", 0, {{"Hello", 2000}, {"there", 650}, {"you", -1}}},
      {u"Hello<p2s>there<pt>you<p>", -20, {{"Hello", 2000}, {"there", 650}, {"you", -1}}},
      {u"One<p500ms>Two", 100, {{"One", 500}, {"Two", 390}}},
      {u"One<p500ms>Two", 50, {{"One", 1000}, {"Two", 780}}},
      {u"A<p3>B", 100, {{"A", 3000}, {"B", 130}}},
      {u"A<p3s>B", 100, {{"A", 3000}, {"B", 130}}},
      // The point is not a digit: the tag is consumed, the wait before stays.
      {u"First<p2s>Second<p1.5s>Third", 100, {{"First", 2000}, {"Second", 2000}, {"Third", 650}}},
      {u"Ten chars!<pt>x", 100, {{"Ten chars!", 1300}, {"x", 130}}},
      {u"Hello", 100, {{"Hello", 650}}},
      {u"Hello", 200, {{"Hello", 325}}},
      {u"<p>After an empty first part", 100, {{"", -1}, {"After an empty first part", 25 * 130}}},
      // A duration tag without digits is refused like bad digits.
      {u"A<p2s>B<pms>C", 100, {{"A", 2000}, {"B", 2000}, {"C", 130}}},
      {u"", 100, {}},
  };
  for (const TPartsCase& c : cases) {
    SCOPED_TRACE(Narrow(c.words) + " at speed " + std::to_string(c.speed));
    // Must come before the start, because the wait of the first part is already computed there.
    SetGame(fid::GameTextSpeed, c.speed);
    std::unique_ptr<TSText> text = Started(c.words);
    for (const auto& [part, wait] : c.parts) {
      // An ASSERT, since the remaining parts would give only misleading failures once the text has
      // ended too early.
      ASSERT_TRUE(Active(*text));
      EXPECT_EQ(Current(*text), part);
      EXPECT_EQ(Wait(*text), wait);
      // Moves on without regard to the wait, so parts that wait for ever can be stepped through
      // like the timed ones.
      text->Skip();
    }
    // For the empty text the loop above did not run, so here it is the start alone that must have
    // ended it.
    EXPECT_FALSE(Active(*text));
    EXPECT_EQ(Current(*text), "");
    EXPECT_EQ(text->GetTextObject().GetString(fid::TextRemainingText), u"");
    EXPECT_EQ(Wait(*text), 0);
  }
}

TEST_F(TextContentTest, ThePartClockMovesToTheNextPartAndStandsStillWhileSuspended) {
  SetGame(fid::GameTextSpeed, 100);
  std::unique_ptr<TSText> text = Started(u"Hello<p2s>there<pt>you<p>");
  // One millisecond short of the 2000 of <p2s>, so the first part must still be there.
  text->Update(1999);
  EXPECT_EQ(Current(*text), "Hello");
  EXPECT_EQ(text->GetPartClock(), 1999);
  // A part ends when its clock reaches the wait, not after passing it: 1999 + 1 = 2000. The clock
  // then starts again from 0 for the next part.
  text->Update(1);
  EXPECT_EQ(Current(*text), "there");
  EXPECT_EQ(text->GetPartClock(), 0);
  // The computed time of "there": 5 characters * 130 ms.
  text->Update(650);
  EXPECT_EQ(Current(*text), "you");
  text->Update(1000000);  // until skipped
  EXPECT_EQ(Current(*text), "you");
  text->Skip();
  EXPECT_FALSE(Active(*text));
}

TEST_F(TextContentTest, SetTextAndStartTakesTheGamesOutputMode) {
  // SetTextAndStart has no mode parameter, so the game's field is the one place the mode can come
  // from.
  SetGame(fid::GameTextOutput, TSText::kTextOnly);
  const TPelObjRef first = MakeText(u"first");
  const TPelObjRef second = MakeText(u"second<p>");
  TSText text(NewActiveText(first), first, &sound, true);
  // Replaces the text given to the constructor, which was not started, and starts the new one in
  // the same object.
  text.SetTextAndStart(second);
  EXPECT_EQ(text.GetText(), second);
  EXPECT_EQ(Current(text), "second");
  // The text-only mode sets this even though the second text has no speech at all.
  EXPECT_TRUE(text.IsSpeechDropped());
}

TEST_F(TextContentTest, InvalidPauseTagsAreLogged) {
  SetGame(fid::GameTextSpeed, 100);
  TLogCapture log(1);
  std::unique_ptr<TSText> text = Started(u"First<p2s>Second<p1.5s>Third");
  text->Skip();
  // The message quotes what was left when the bad tag was met. "First<p2s>" had been cut off by
  // then, so it starts at "Second".
  EXPECT_EQ(log.Count("Invalid tag in text: 'Second<p1.5s>Third'"), 1);
}

// A pause tag without its ">" used to show the words before it for ever:
// the tag stayed in TextRemainingText and every skip showed them again.
TEST_F(TextContentTest, APauseTagWithoutItsClosingBracketIsShownAsPlainTextAndTheTextEnds) {
  SetGame(fid::GameTextSpeed, 100);
  TLogCapture log(1);
  std::unique_ptr<TSText> text = Started(u"Hello<p2s>Words <p2");
  EXPECT_EQ(Current(*text), "Hello");
  text->Skip();
  // The broken tag stays in the words, and nothing may remain for a later part, or the next skip
  // would not end the text.
  EXPECT_EQ(Current(*text), "Words <p2");
  EXPECT_EQ(text->GetTextObject().GetString(fid::TextRemainingText), u"");
  // The unclosed tag counts as ordinary characters: "Words " is 6 and "<p2" is 3, so 9 * 130 =
  // 1170 ms.
  EXPECT_EQ(Wait(*text), 9 * 130);
  EXPECT_EQ(log.Count("Invalid tag in text: 'Words <p2'"), 1);
  text->Skip();
  EXPECT_FALSE(Active(*text));

  // Ended by its clock as well.
  std::unique_ptr<TSText> timed = Started(u"<p");
  EXPECT_EQ(Current(*timed), "<p");
  // Two characters at 130 ms each.
  timed->Update(260);
  EXPECT_FALSE(Active(*timed));
}

// <v=...> and <vi=...> insert the number of the named value, <vs=...> its text. An unknown name
// becomes '?' and still counts as success, while a tag that is cut short, has another letter or
// lacks the "=" before its ">" makes the result false.
TEST_F(TextContentTest, ValueTagsAreFilledInFromTheValues) {
  MakeValue(u"Gold", 12, u"twelve");
  MakeValue(u"Name", -3, u"Hero");
  // The inserted text contains tags itself, and these must be expanded as well: <vs=Chain> becomes
  // "<vs=Name> has <v=Gold>" and then "Hero has 12".
  MakeValue(u"Chain", 0, u"<vs=Name> has <v=Gold>");
  struct TCase {
    const char16_t* in;
    bool ok;
    const char16_t* out;
  };
  const TCase cases[] = {
      {u"<v=Gold>", true, u"12"},
      {u"<vi=Gold> coins", true, u"12 coins"},
      {u"I am <vs=Name>.", true, u"I am Hero."},
      {u"<vi=Name>", true, u"-3"},
      {u"<v=Nobody> and <vs=Nobody>", true, u"'?' and '?'"},
      {u"<vs=Chain>!", true, u"Hero has 12!"},
      {u"a<b <v=Gold>", true, u"a<b 12"},
      {u"x", true, u"x"},
      {u"", true, u""},
      {u"<v=Gold", false, u"<v=Gold"},
      {u"<vx=Gold>", false, u"<vx=Gold>"},
      {u"<vi>Gold=", false, u"<vi>Gold="},
      {u"<vs=", false, u"<vs="},
      {u"<v=Gold> <vq=1>", false, u"12 <vq=1>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Narrow(c.in));
    std::u16string text = c.in;
    // The string is changed in place, and tags before a malformed one stay replaced even when the
    // result is false, as in "12 <vq=1>".
    EXPECT_EQ(ExpandValueTags(text, world.Game()), c.ok);
    EXPECT_EQ(Narrow(text), Narrow(c.out));
  }
}

TEST_F(TextContentTest, AMalformedValueTagIsLoggedOnStartAndTheTextShownUnchanged) {
  MakeValue(u"Gold", 12, u"");
  TLogCapture log(1);
  std::unique_ptr<TSText> text = Started(u"<v=Gold> and <v=Gold");
  // Unlike the direct call of ExpandValueTags, a started text does not show a half-expanded
  // result: the first, valid tag is left as written too.
  EXPECT_EQ(Current(*text), "<v=Gold> and <v=Gold");
  EXPECT_EQ(log.Count("Invalid tag in text: '<v=Gold> and <v=Gold'"), 1);
}

// A Value whose text names itself, directly or through another, used to
// expand for ever.
TEST_F(TextContentTest, AValueThatNamesItselfStopsExpandingWithOneLogLine) {
  // Each round adds "again " and puts the same tag back, so only a limit on the length can end it.
  MakeValue(u"Self", 0, u"again <vs=Self>");
  MakeValue(u"Ping", 0, u"<vs=Pong>");
  // Two tags for one, so the number of open tags doubles with each round trip through Ping and
  // Pong.
  MakeValue(u"Pong", 0, u"<vs=Ping><vs=Ping>");
  for (const char16_t* start : {u"<vs=Self>", u"<vs=Ping>"}) {
    SCOPED_TRACE(Narrow(start));
    TLogCapture log(1);
    std::u16string text = start;
    // Stopping at the limit counts as success, not as a malformed tag, which is why the started
    // text below logs no "Invalid tag".
    EXPECT_TRUE(ExpandValueTags(text, world.Game()));
    // The limit may be passed by the last insertion, so a small margin is allowed.
    EXPECT_LE(text.size(), kMaxExpandedTextLength + 32);
    EXPECT_EQ(log.Count("expand without end"), 1);
  }
  TLogCapture log(1);
  std::unique_ptr<TSText> text = Started(u"<vs=Self>");
  EXPECT_TRUE(Active(*text));
  EXPECT_EQ(log.Count("expand without end"), 1);
  EXPECT_EQ(log.Count("Invalid tag"), 0);
}

TEST_F(TextContentTest, ASpokenTextLastsAsLongAsItsSpeechSound) {
  // These answers must be in place before the start, which asks for the sound and decides there
  // whether the text waits for it.
  sound.audioReady = true;
  sound.playing = true;
  sound.startId = 7;
  const std::u16string speech = SpeechFile("hello.ogg");
  std::unique_ptr<TSText> text = Started(u"Hello", speech, TSText::kTextAndSpeech, world.hero);
  EXPECT_EQ(Current(*text), "Hello");
  // No computed time: "Hello" would otherwise end after 650 ms, in the middle of its speech.
  EXPECT_EQ(Wait(*text), -1);
  EXPECT_TRUE(WaitsForAudio(*text));
  EXPECT_EQ(text->GetSpeechSoundId(), 7);
  const std::string path = Engine(speech);
  // The sound is requested under the engine's form of the path and tied to the speaker's object
  // id; without a speaker the id is -1, as the output mode test shows.
  EXPECT_TRUE(seams.log.Contains("sound.PlaySoundFile " + path + " balance 0 kind 2 object " +
                                 std::to_string(world.hero.GetIdLink().objectId) + " volume 100"));
  // Far more than the computed time passes, yet the text stays while the sound interface reports
  // it as playing.
  text->Update(100000);
  EXPECT_TRUE(Active(*text));
  sound.playing = false;
  // Drops the calls made so far, so that the list compared below holds those of the last update
  // alone.
  seams.log.Clear();
  text->Update(10);
  EXPECT_FALSE(Active(*text));
  // The whole list is compared, so the order counts: ask whether the sound plays, ask whether
  // audio is ready, then stop the sound by name.
  EXPECT_EQ(seams.log.Calls(),
            (std::vector<std::string>{"sound.IsSoundPlayingByName " + path, "sound.IsAudioReady",
                                      "sound.StopSoundByName " + path}));
  EXPECT_EQ(text->GetSpeechPath(), u"");
}

TEST_F(TextContentTest, OutputModesAndDisabledSound) {
  const std::u16string speech = SpeechFile("line.ogg");
  sound.audioReady = true;
  sound.playing = true;
  {
    SCOPED_TRACE("speech only: no words, the speech decides");
    std::unique_ptr<TSText> text = Started(u"Hello", speech, TSText::kSpeechOnly);
    EXPECT_EQ(Current(*text), "");
    EXPECT_TRUE(WaitsForAudio(*text));
    EXPECT_EQ(Wait(*text), -1);
    EXPECT_TRUE(seams.log.Contains("sound.PlaySoundFile " + Engine(speech) + " balance 0 kind 2 object -1 volume 100"));
    // The speech has ended, so the next update must end the text however little time has passed.
    sound.playing = false;
    text->Update(1);
    EXPECT_FALSE(Active(*text));
    sound.playing = true;
  }
  {
    SCOPED_TRACE("text only: the speech is dropped");
    // The request made by the block before is still in the log and would make the check for no
    // request fail.
    seams.log.Clear();
    std::unique_ptr<TSText> text = Started(u"Hello", speech, TSText::kTextOnly);
    EXPECT_EQ(Wait(*text), 650);
    EXPECT_TRUE(text->IsSpeechDropped());
    EXPECT_FALSE(Requested("sound.PlaySoundFile"));
  }
  {
    SCOPED_TRACE("sound disabled: speech only is shown as text");
    // With neither words nor sound the player would get nothing, so speech-only falls back to the
    // words and their computed time. The sound stays off for the rest of this test.
    sound.SetSoundOff(true);
    seams.log.Clear();
    std::unique_ptr<TSText> text = Started(u"Hello", speech, TSText::kSpeechOnly);
    EXPECT_EQ(Current(*text), "Hello");
    EXPECT_EQ(Wait(*text), 650);
    EXPECT_FALSE(WaitsForAudio(*text));
    EXPECT_EQ(text->GetSpeechPath(), u"");
  }
  {
    SCOPED_TRACE("no sound interface: the computed times");
    const TPelObjRef data = MakeText(u"Hello", speech);
    // A null sound interface is allowed: the speech is passed over and the words run on their
    // computed time.
    TSText text(NewActiveText(data), data, nullptr, true);
    text.Start(TSText::kTextAndSpeech, 0, TPelObjRef());
    EXPECT_EQ(Wait(text), 650);
  }
}

TEST_F(TextContentTest, AudioPauseTags) {
  SetGame(fid::GameTextSpeed, 100);
  sound.audioReady = true;
  sound.playing = true;
  const std::u16string speech = SpeechFile("pause.ogg");
  {
    std::unique_ptr<TSText> text = Started(u"Listen<pa>more", speech);
    EXPECT_EQ(Current(*text), "Listen");
    // With a speech file, <pa> waits for the sound, so the part has no time limit of its own.
    EXPECT_EQ(Wait(*text), -1);
    EXPECT_TRUE(WaitsForAudio(*text));
  }
  {
    TLogCapture log(1);
    std::unique_ptr<TSText> text = Started(u"Listen<pa>more");
    // Without a speech there is nothing to wait for, so the part gets its computed time: 6
    // characters, 780 ms.
    EXPECT_EQ(Wait(*text), 6 * 130);
    EXPECT_FALSE(WaitsForAudio(*text));
    const std::string owner = Narrow(text->GetText().GetParent().GetNameWithParents(3));
    EXPECT_EQ(log.Count("text of '" + owner + "' (id: " + std::to_string(text->GetText().GetIdLink().objectId) +
                        ") has a <pa> pause tag but no speech file."),
              1);
  }
  {
    TLogCapture log(1);
    const std::u16string missing = temp.Wide("missing.ogg");
    std::unique_ptr<TSText> text = Started(u"Listen<pa2s>more", missing);
    // The number in <pa2s> serves as the wait when the speech cannot be played, here because its
    // file does not exist.
    EXPECT_EQ(Wait(*text), 2000);
    const std::string owner = Narrow(text->GetText().GetParent().GetNameWithParents(3));
    EXPECT_TRUE(log.Contains("Speech file '" + ToUtf8(missing) + "' for text of '" + owner + "' (id: "));
  }
  {
    // Dropped by the output mode: no warning.
    TLogCapture log(1);
    std::unique_ptr<TSText> text = Started(u"Listen<pa>more", speech, TSText::kTextOnly);
    EXPECT_EQ(Wait(*text), 6 * 130);
    EXPECT_FALSE(log.Contains("pause tag"));
  }
}

TEST_F(TextContentTest, TheLanguagesChooseTheWordsAndTheSpeech) {
  TPelObjRef english = world.Game().CreateObject(eLanguages, TPelObjRef(), -1, false);
  TPelObjRef german = world.Game().CreateObject(eLanguages, TPelObjRef(), -1, false);
  TPelObjRef text = MakeText(u"");
  // Each entry ties words and a speech path to one language by that language's object id.
  TTextLanguageList entries(2);
  entries[0] = {TCompactString(u"Hello"), TCompactString(u"speech/en.ogg"), english.GetIdLink().objectId};
  entries[1] = {TCompactString(u"Hallo"), TCompactString(u"speech/de.ogg"), german.GetIdLink().objectId};
  text.SetTextLanguages(fid::TextTextLanguages, entries, ENotifyMode::Never);
  SetTextLanguage(german);
  // Anything but a Language must leave the German chosen above in place.
  SetTextLanguage(world.hero);     // not a Language: nothing changes
  SetSpeechLanguage(TPelObjRef());  // empty: nothing changes
  TSText spoken(NewActiveText(text), text, &sound, true);
  spoken.Start(TSText::kTextAndSpeech, 0, TPelObjRef());
  // With no speech language set in this test, both the words and the speech come from the text
  // language.
  EXPECT_EQ(Current(spoken), "Hallo");
  EXPECT_EQ(spoken.GetSpeechPath(), u"speech\\de.ogg");
  // Words and speech can come from different languages: after the restart the words stay German
  // and the speech is the English one.
  SetSpeechLanguage(english);
  spoken.Start(TSText::kTextAndSpeech, 0, TPelObjRef());
  EXPECT_EQ(Current(spoken), "Hallo");
  EXPECT_EQ(spoken.GetSpeechPath(), u"speech\\en.ogg");
}

TEST(LipSyncKeys, LinesWithATabGiveTimeAndMouthShape) {
  std::vector<LipSyncKey> keys;
  // Six lines, four keys: the line without a tab and the one with nothing after its tab are
  // skipped. Of "Z extra" the first character alone counts.
  ParseLipSyncKeys(u"0.50\tB\r\n1.20\tX\r\nno tab here\n2\t7\n-0.25\tZ extra\n3.5\t\n", keys);
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_FLOAT_EQ(keys[0].time, 0.5f);
  EXPECT_EQ(keys[0].shape, 1);
  EXPECT_FLOAT_EQ(keys[1].time, 1.2f);
  EXPECT_EQ(keys[1].shape, 8);
  EXPECT_FLOAT_EQ(keys[2].time, 2.0f);
  EXPECT_EQ(keys[2].shape, 7);
  EXPECT_FLOAT_EQ(keys[3].time, -0.25f);
  EXPECT_EQ(keys[3].shape, 25);

  // Digits stand for themselves and letters for their distance from 'A'. X is the exception,
  // giving 8 and not 23. Lower case is not folded: 'a' - 'A' is 32.
  const std::pair<char16_t, int32_t> shapes[] = {{u'0', 0}, {u'9', 9}, {u'A', 0}, {u'W', 22},
                                                 {u'X', 8}, {u'Y', 24}, {u'Z', 25}, {u'a', 32}};
  for (const auto& [c, shape] : shapes) EXPECT_EQ(LipSyncShape(c), shape) << char(c);
}

TEST_F(TextContentTest, TheKeysOfAnUnpackedGameComeFromTheTsvBesideTheSpeech) {
  const std::u16string speech = SpeechFile("keys.ogg", "0.50\tB\r\n1.20\tX\r\n");
  std::vector<LipSyncKey> keys;
  ReadLipSyncKeys(speech, keys);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].shape, 8);
  // Read on start, into the speaker's keys.
  std::unique_ptr<TSText> text = Started(u"Hi", speech);
  EXPECT_EQ(text->GetLipSyncKeys().size(), 2u);
  // The vector still holds two keys from the read above; a speech without a key file must clear
  // it, or the old mouth shapes would be used for the new speech.
  ReadLipSyncKeys(SpeechFile("plain.ogg"), keys);
  EXPECT_TRUE(keys.empty());
}

TEST_F(TextContentTest, TheKeysOfAPackedGameFollowTheLastZeroByteOfTheSpeechEntry) {
  const std::u16string withKeys = SpeechFile("packed.ogg", "0.50\tB\n1.20\tX\n");
  const std::u16string without = SpeechFile("bare.ogg");
  // Declared before the container and the text, so it is destroyed after them and closes the
  // containers last, still before the temp folder goes.
  TContainersReset reset;
  TComposedFile container;
  container.ResetForBuild(-1, kComposedMain, true);
  PathKeyMap table(16);
  std::u16string keyed;
  std::u16string bare;
  // AddFile stores the file and gives back in its second argument the name under which the packed
  // game finds it. The companion flag takes in the ".tsv" as well; the second file is added
  // without it.
  ASSERT_TRUE(container.AddFile(withKeys, keyed, table, kEntryTsvCompanion | kEntryStartEnciphered));
  ASSERT_TRUE(container.AddFile(without, bare, table, 0));
  ASSERT_TRUE(container.BuildTo(temp.Wide("game.pel"), u"secret", nullptr, nullptr));
  // Opening the built file as the main container is what makes the game count as packed and sends
  // the key reader to the entries instead of the disk.
  ASSERT_TRUE(OpenMainContainer(temp.Wide("game.pel"), u"secret"));
  ASSERT_TRUE(IsPackedGame());

  std::vector<LipSyncKey> keys;
  // Read by the entry name from AddFile, not by the path in the temp folder.
  ReadLipSyncKeys(keyed, keys);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_FLOAT_EQ(keys[0].time, 0.5f);
  EXPECT_EQ(keys[0].shape, 1);
  EXPECT_FLOAT_EQ(keys[1].time, 1.2f);
  EXPECT_EQ(keys[1].shape, 8);
  // An entry without a companion must give no keys, and must also clear the two left from the read
  // before.
  ReadLipSyncKeys(bare, keys);
  EXPECT_TRUE(keys.empty());
  std::unique_ptr<TSText> text = Started(u"Hi", keyed);
  EXPECT_EQ(text->GetLipSyncKeys().size(), 2u);
}

}  // namespace
