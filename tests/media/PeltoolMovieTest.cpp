// peltool movie: the stream choice on a movie with three tagged audio tracks
// and a subtitle track, made by ffmpeg, and a file that is no movie.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/foundation/FileTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

namespace {

using storage_test::Quoted;

int RunMovie(const std::string& arguments, std::string& out, std::string& err) {
  return storage_test::RunCommand(Quoted(PEL_PELTOOL) + " movie " + arguments, out, err);
}

class PeltoolMovie : public ::testing::Test {
 protected:
  // The -map options fix the stream numbers that the tests expect: video 0, the German, French and
  // English audio tracks 1 to 3, and the subtitles 4.
  void SetUp() override {
    const std::string srt = dir / "text.srt";
    WriteBytes(srt, "1\n00:00:00,100 --> 00:00:00,600\nHello\n\n");
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=1 "
        "-f lavfi -i sine=frequency=300:duration=1 -f lavfi -i sine=frequency=500:duration=1 "
        "-f lavfi -i sine=frequency=700:duration=1 -i " +
        Quoted(srt) +
        " -map 0 -map 1 -map 2 -map 3 -map 4 -c:v mpeg4 -c:a pcm_s16le -c:s ass "
        "-metadata:s:a:0 language=ger -metadata:s:a:1 language=fre -metadata:s:a:2 language=eng "
        "-metadata:s:s:0 language=eng " +
        Quoted(movie) + " >/dev/null 2>&1";
    // A fatal failure in SetUp keeps the test body from running without a movie.
    ASSERT_EQ(std::system(command.c_str()), 0) << "ffmpeg could not make the movie";
  }
  // Has to stay above movie, whose initialiser uses it: members are initialised in the order of
  // declaration.
  TTestTempDir dir;
  std::string movie = dir / "three.mkv";
};

TEST_F(PeltoolMovie, ChoosesTheTracksOfTheLanguageSettings) {
  // "deu" must find the track tagged "ger", the other three-letter code for German, and "en" must
  // find "eng". Without a subtitle language none is chosen, shown as -1. Without --frames one
  // picture is decoded, and asking for 100 stops at the 25 that one second holds.
  struct Case {
    std::string options;
    std::string expected;
  } cases[] = {
      {"--audio-language deu --frames 3", "video 0\naudio 1 ger\nsubtitle -1 -\nduration 1.000\npictures 3 320x240\n"},
      {"--audio-language en --subtitle-language eng",
       "video 0\naudio 3 eng\nsubtitle 4 eng\nduration 1.000\npictures 1 320x240\n"},
      {"--frames 100", "video 0\naudio 1 ger\nsubtitle -1 -\nduration 1.000\npictures 25 320x240\n"},
  };
  for (const Case& c : cases) {
    std::string out, err;
    ASSERT_EQ(RunMovie(Quoted(movie) + " " + c.options, out, err), 0) << err;
    EXPECT_EQ(out, c.expected) << c.options;
  }
}

TEST_F(PeltoolMovie, NoMovieExitsWithTheReason) {
  // The subtitle text exists but holds no video, while the second file is missing, so the two runs
  // must give different reasons.
  std::string out, err;
  EXPECT_EQ(RunMovie(Quoted(dir / "text.srt"), out, err), 1);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("Could not open video file"), std::string::npos) << err;
  EXPECT_EQ(RunMovie(Quoted(dir / "missing.mkv"), out, err), 1);
  EXPECT_NE(err.find("Could not open file"), std::string::npos) << err;
}

}  // namespace
