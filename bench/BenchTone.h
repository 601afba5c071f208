// The sound benchmarks' source: 12 s of a 440 Hz tone mixed with pink noise,
// mono 16-bit at 44100 Hz, written once a process by ffmpeg into a WAVE file
// under the temporary folder; its samples are kept too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct TBenchTone {
  std::string path;
  std::vector<int16_t> pcm;

  // `folder`: the benchmark's own folder under the temporary one (taken by
  // the first call of the process).
  static const TBenchTone& Get(const char* folder) {
    static const TBenchTone tone(folder);
    return tone;
  }

 private:
  explicit TBenchTone(const char* folder) {
    const std::string dir = (std::filesystem::temp_directory_path() / folder).string();
    std::filesystem::create_directories(dir);
    path = dir + "/tone.wav";
    const std::string line =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"sine=frequency=440:sample_rate=44100:"
        "duration=12\" -f lavfi -i \"anoisesrc=color=pink:amplitude=0.1:sample_rate=44100:"
        "duration=12\" -filter_complex amix=inputs=2 -ac 1 -c:a pcm_s16le '" +
        path + "'";
    if (std::system(line.c_str()) != 0) std::fprintf(stderr, "bench: %s failed\n", line.c_str());
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // ffmpeg's WAVE has a LIST chunk before "data": find it.
    for (size_t i = 12; i + 8 <= bytes.size(); ++i) {
      if (std::string(bytes.data() + i, 4) != "data") continue;
      pcm.resize((bytes.size() - i - 8) / 2);
      std::memcpy(pcm.data(), bytes.data() + i + 8, pcm.size() * 2);
      break;
    }
  }
};
