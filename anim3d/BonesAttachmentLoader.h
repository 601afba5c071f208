// The attachment loader of every skeleton system and the texture records of
// skeleton pictures.
//
// VAttachmentLoader serves skeleton files that come without an atlas: each
// region and mesh gets a picture of its own, "<folder><path>.png", in a
// BonesTexture handed to the runtime as the attachment's renderer object with
// DisposeBonesTexture, so the skeleton data frees it with the attachment.
// With an atlas each page gets such a record (MakeAtlasPageTextures) and the
// atlas frees it with the page. Nothing loads until drawing asks for the
// picture's texture. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "anim3d/spine/Attachment.h"

class TBuffer;
class TPictureIO;

namespace spine {
class Atlas;
}

// The picture of one attachment or atlas page and the two GPU buffers that
// drawing makes at the first mesh drawn with it.
struct BonesTexture {
  std::unique_ptr<TPictureIO> picture;
  std::unique_ptr<TBuffer> vertexBuffer;
  std::unique_ptr<TBuffer> indexBuffer;
  BonesTexture();
  ~BonesTexture();
};

// The runtime's dispose callback of a BonesTexture; null does nothing.
void DisposeBonesTexture(void* record);

// A record whose picture has the path (not loaded yet).
BonesTexture* MakeBonesTexture(const std::u16string& picturePath);

// Gives every page of the atlas a record for "<folder><page name>", its
// picture kept whole (no trimming of its transparent border).
void MakeAtlasPageTextures(spine::Atlas& atlas, const std::u16string& folder);

class VAttachmentLoader : public spine::AttachmentLoader {
 public:
  VAttachmentLoader() = default;
  ~VAttachmentLoader() override;

  spine::RegionAttachment* NewRegionAttachment(spine::Skin& skin, const std::string& name,
                                               const std::string& path) override;
  spine::MeshAttachment* NewMeshAttachment(spine::Skin& skin, const std::string& name,
                                           const std::string& path) override;
  spine::BoundingBoxAttachment* NewBoundingBoxAttachment(spine::Skin& skin, const std::string& name) override;
  spine::PathAttachment* NewPathAttachment(spine::Skin& skin, const std::string& name) override;
  spine::PointAttachment* NewPointAttachment(spine::Skin& skin, const std::string& name) override;
  spine::ClippingAttachment* NewClippingAttachment(spine::Skin& skin, const std::string& name) override;
  // Does nothing.
  void ConfigureAttachment(spine::Attachment* attachment) override;

  // The folder of the skeleton file being read, ending with a separator.
  void SetFolder(const std::u16string& folder);
  const std::u16string& GetFolder() const { return mFolder; }

 private:
  // A region or mesh with its own picture "<folder><path>.png".
  template <typename T>
  T* NewWithPicture(const std::string& name, const std::string& path) const;

  std::u16string mFolder;
};

