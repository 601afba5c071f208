// TPlayerMovie: the movie of the movie player (the TMovie every sound
// interface makes unless it plays movies its own way). Open and Close run in
// a fixed order: the movie settings first, then the file (a part file of the
// game package read through its deciphered start, never written), then the
// player's threads; Close stops them, frees the video surface, gives back
// the SDL event states Open changed and may paint one black frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sound/Movie.h"

struct TMoviePlayer;

class TPlayerMovie final : public TMovie {
 public:
  TPlayerMovie() = default;
  ~TPlayerMovie() override;

  bool Init(bool withAudio) override;
  bool Open(const std::u16string& path, const TMovieOpenOptions& options) override;
  void SetBlendMode(int32_t mode) override;
  void SetLoop(bool loop) override;
  int32_t GetWidth() const override;
  int32_t GetHeight() const override;
  bool Draw(float x, float y, float width, float height) override;
  bool Update() override;
  bool HandleEvent(const SDL_Event& event) override;
  void Close() override;
  void Pause() override;
  void Resume() override;
  void Seek(float seconds) override;
  float GetTime() const override;
  float GetDuration() const override;
  void SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
  const uint8_t* GetColor() const override;
  bool GetBlendFlag() const override;
  bool IsLooping() const override;

  // The player state while one exists (tests and tools).
  TMoviePlayer* Player() const { return mPlayer.get(); }

 private:
  bool Pass(bool draw);
  void Release();

  std::unique_ptr<TMoviePlayer> mPlayer;
  bool mBlackScreenAfter = false;
  bool mEventStatesChanged = false;  // one of MovieSettings().eventStateHolders
  std::function<void()> mOnEnd;
};
