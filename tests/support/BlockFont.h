// A bitmap game font for tests that measure text without drawing it: every
// letter and digit is a kBlockLetter x kBlockLine block without spacing, so a
// line of n characters (spaces included) measures n * kBlockLetter wide and
// kBlockLine high, and lines are kBlockLine apart. Header only.
#pragma once

#include <cstdint>
#include <string>

#include "database/FieldIds.h"
#include "database/FieldValue.h"
#include "database/Modes.h"
#include "database/Pellucine.h"
#include "database/TableIndex.h"

inline constexpr int32_t kBlockLetter = 10;
inline constexpr int32_t kBlockLine = 12;

// A new Fonts object of the database (no parent).
inline TPelObjRef MakeBlockFont(TPellucine& database) {
  TPelObjRef font = database.CreateObject(eFonts, TPelObjRef(), -1, false);
  const std::u16string alphabet = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  TRectList rects;
  for (size_t i = 0; i < alphabet.size(); ++i) rects.emplace_back(int32_t(i) * kBlockLetter, 0, kBlockLetter, kBlockLine);
  font.SetRectList(fid::FontLetters, rects, ENotifyMode::Always);
  font.SetString(fid::FontAlphabet, alphabet, ENotifyMode::Always);
  font.SetInt(fid::FontSpaceWidth, kBlockLetter, ENotifyMode::Always);
  font.SetInt(fid::FontLetterSpacing, 0, ENotifyMode::Always);
  font.SetInt(fid::VerticalLetterSpacing, 0, ENotifyMode::Always);
  return font;
}
