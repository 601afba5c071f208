// spine::SkeletonJson: reads skeleton data from skeleton JSON text through an
// attachment loader (its own over an atlas, or the caller's, not owned).
// Every count and index of the text is checked; a bad text gives null and
// the error text. The y-down switch lives in Bone (Skeleton.h).
#pragma once

#include <memory>
#include <string>

namespace spine {

class Atlas;
class AttachmentLoader;
class AtlasAttachmentLoader;
class SkeletonData;

class SkeletonJson {
 public:
  explicit SkeletonJson(Atlas* atlas);
  explicit SkeletonJson(AttachmentLoader* attachmentLoader);
  SkeletonJson(const SkeletonJson&) = delete;
  SkeletonJson& operator=(const SkeletonJson&) = delete;
  ~SkeletonJson();

  void setScale(float scale) { mScale = scale; }
  // From NUL-terminated text; the caller owns the result. Null on failure,
  // with getError telling why.
  SkeletonData* readSkeletonData(const char* json);
  const std::string& getError() const { return mError; }
  // The features of the last text that were read past ("IK constraints,
  // events"); empty when there were none.
  const std::string& getUnsupported() const { return mUnsupported; }

 private:
  std::unique_ptr<AtlasAttachmentLoader> mOwnLoader;
  AttachmentLoader* mLoader;
  float mScale = 1;
  std::string mError;
  std::string mUnsupported;
};

}  // namespace spine
