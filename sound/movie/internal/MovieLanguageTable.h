// The language list behind MovieLanguageName: one row per ISO 639-2
// language. Read-only data, any thread.
#pragma once

struct TMovieLanguage {
  const char* name;           // English name
  const char* bibliographic;  // ISO 639-2/B
  const char* iso6391;        // two letters; null when the language has none
  const char* terminology;    // ISO 639-2/T; null where it equals the bibliographic code
};

extern const TMovieLanguage kMovieLanguages[];
extern const int kMovieLanguageCount;
