// The movie benchmarks' file: 10 s of 1280x720 30 fps H.264 (lavfi testsrc)
// with a 48 kHz AAC 440 Hz tone, made once per program by Debian's ffmpeg
// before any timing starts.
#pragma once

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& BenchMoviePath() {
  static const std::string path = [] {
    av_log_set_level(AV_LOG_ERROR);
    const std::string dir = (std::filesystem::temp_directory_path() / "pel-bench-movie").string();
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/movie720.mp4";
    const std::string line =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=1280x720:rate=30:duration=10 "
        "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 -c:v libx264 -preset veryfast -pix_fmt yuv420p "
        "-c:a aac -b:a 128k '" +
        file + "'";
    if (std::system(line.c_str()) != 0) std::fprintf(stderr, "bench: %s failed\n", line.c_str());
    return file;
  }();
  return path;
}
