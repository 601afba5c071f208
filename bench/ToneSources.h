// The OpenAL reference of the sound benchmarks: looping sources of the tone
// at the engine's pitch through one low-pass filter, on the context current
// at Start and at Release.
#pragma once

#include <AL/al.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <cstdint>
#include <vector>

#include "bench/BenchTone.h"

struct TToneSources {
  void Start(const TBenchTone& tone, int32_t count, ALsizei rate) {
    auto genFilters = reinterpret_cast<LPALGENFILTERS>(alGetProcAddress("alGenFilters"));
    auto filteri = reinterpret_cast<LPALFILTERI>(alGetProcAddress("alFilteri"));
    auto filterf = reinterpret_cast<LPALFILTERF>(alGetProcAddress("alFilterf"));
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, tone.pcm.data(), static_cast<ALsizei>(tone.pcm.size() * 2), rate);
    genFilters(1, &filter);
    filteri(filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    filterf(filter, AL_LOWPASS_GAIN, 1.0f);
    filterf(filter, AL_LOWPASS_GAINHF, 0.45f);
    sources.resize(count);
    alGenSources(count, sources.data());
    for (ALuint source : sources) {
      alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
      alSourcei(source, AL_LOOPING, AL_TRUE);
      alSourcef(source, AL_PITCH, 1.1892f);
      alSourcei(source, AL_DIRECT_FILTER, static_cast<ALint>(filter));
      alSourcePlay(source);
    }
  }
  void Release() {
    alDeleteSources(static_cast<ALsizei>(sources.size()), sources.data());
    alDeleteBuffers(1, &buffer);
    reinterpret_cast<LPALDELETEFILTERS>(alGetProcAddress("alDeleteFilters"))(1, &filter);
  }

  ALuint buffer = 0, filter = 0;
  std::vector<ALuint> sources;
};
