// Script sample generators: the objects of script classes derived from
// AudioSource, which a GeneratorBus asks for its samples. The Ossel bindings
// fill the scriptAudio slot of the services record (foundation/Services.h)
// with the factory; without it no generator has a script object, renders
// nothing and still counts as endless.
//
// Main thread only: objects are made when graphs are built or cloned, and
// FillBuffer runs the script, which only the main thread may do (the graphs
// holding a generator are rendered by the main loop).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace soundengine {

// One script object of a class derived from AudioSource.
class IScriptAudioSource {
 public:
  virtual ~IScriptAudioSource() = default;
  // AudioSource::FillBuffer(values, count) in a protected call; a trap
  // leaves the values as they were.
  virtual void FillBuffer(float* values, int32_t count) = 0;
};

}  // namespace soundengine

// The seam: makes script objects by class name.
class TScriptAudioService {
 public:
  virtual ~TScriptAudioService() = default;
  // A new object of the class through a protected call of its first
  // constructor; null when there is no such class, no constructor, no
  // compiled code, or the call traps.
  virtual std::unique_ptr<soundengine::IScriptAudioSource> CreateSource(const std::string& className) = 0;
};
