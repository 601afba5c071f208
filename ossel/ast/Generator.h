// Generator: the word-code generator of one function. A class keeps the
// generators of its functions (ClassDef::generators) and frees them with
// itself; the emission operations come with the tree layer's compile support.
#pragma once

class Generator {
 public:
  Generator() = default;
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;
  virtual ~Generator();
};
