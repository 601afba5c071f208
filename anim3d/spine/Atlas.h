// spine::Atlas: the pages and regions of atlas text, read from memory.
// Pages own their renderer objects (the host's texture records); regions
// point at their page. The atlas owns both.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "anim3d/spine/SpineCommon.h"

namespace spine {

class AtlasPage : public HasRendererObject {
 public:
  std::string name;  // the file name of the page picture
  int width = 0, height = 0;
  bool pma = false;
};

class AtlasRegion {
 public:
  AtlasPage* page = nullptr;
  std::string name;
  // Place on the page in pixels and the size as drawn (a rotated region
  // occupies height x width on the page).
  int x = 0, y = 0, width = 0, height = 0;
  float u = 0, v = 0, u2 = 0, v2 = 0;
  // Whitespace stripped left and below, and the size before stripping.
  float offsetX = 0, offsetY = 0;
  int originalWidth = 0, originalHeight = 0;
  int degrees = 0;  // 0 or 90
  bool rotate = false;
  int index = -1;
};

// Unused by the host: pages get their renderer objects after reading.
class TextureLoader;

class Atlas {
 public:
  // Reads the text; a malformed text leaves an empty atlas with the error.
  Atlas(const char* data, int length, const char* dir, TextureLoader* textureLoader, bool createTexture = true);
  Atlas(const Atlas&) = delete;
  Atlas& operator=(const Atlas&) = delete;
  ~Atlas();

  std::vector<std::unique_ptr<AtlasPage>>& getPages() { return mPages; }
  std::vector<std::unique_ptr<AtlasRegion>>& getRegions() { return mRegions; }
  // The first region of the name; null when none.
  AtlasRegion* findRegion(const std::string& name) const;
  const std::string& getDirectory() const { return mDirectory; }
  // Empty when the text was read.
  const std::string& getError() const { return mError; }

 private:
  bool read(const char* data, int length);

  std::string mDirectory;
  std::vector<std::unique_ptr<AtlasPage>> mPages;
  std::vector<std::unique_ptr<AtlasRegion>> mRegions;
  std::string mError;
};

}  // namespace spine
