/*
 * Builds skeleton attachments and the picture records they or atlas pages carry. Without an atlas,
 * SetFolder must run before attachments are made, since the folder is read at that moment and
 * later changes leave existing records alone. Records are created with new and leave here as raw
 * pointers paired with their dispose callback.
 */
#include "anim3d/BonesAttachmentLoader.h"

#include "anim3d/spine/Atlas.h"
#include "foundation/Sprite.h"
#include "foundation/TextConvert.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "media/pictures/PictureIO.h"

// Defined here because the header only forward-declares the picture and buffer types, which
// unique_ptr must see complete to delete them.
BonesTexture::BonesTexture() = default;
BonesTexture::~BonesTexture() = default;

void DisposeBonesTexture(void* record) { delete static_cast<BonesTexture*>(record); }

BonesTexture* MakeBonesTexture(const std::u16string& picturePath) {
  auto* record = new BonesTexture;
  record->picture = std::make_unique<TPictureIO>(TSprite(picturePath));
  return record;
}

// The folder is joined as given, so it must already end with a separator, and the page name must
// bring its own extension.
void MakeAtlasPageTextures(spine::Atlas& atlas, const std::u16string& folder) {
  for (const auto& page : atlas.getPages()) {
    BonesTexture* record = MakeBonesTexture(folder + FromUtf8(page->name));
    record->picture->SetKeepWhole(true);
    page->setRendererObject(record, DisposeBonesTexture);
  }
}

VAttachmentLoader::~VAttachmentLoader() = default;

void VAttachmentLoader::SetFolder(const std::u16string& folder) {
  mFolder = folder;
  // An empty folder stays empty: adding a separator would turn "arm.png" into "\arm.png", a path
  // from the root.
  if (!mFolder.empty() && mFolder.back() != u'\\' && mFolder.back() != u'/') mFolder += u'\\';
}

template <typename T>
T* VAttachmentLoader::NewWithPicture(const std::string& name, const std::string& path) const {
  auto* attachment = new T(name);
  // The path picks the picture, not the name: folder "hero\" and path "arm" give "hero\arm.png".
  // Attachments with equal paths still get separate records, so each can free its own.
  attachment->setRendererObject(MakeBonesTexture(mFolder + FromUtf8(path) + u".png"), DisposeBonesTexture);
  attachment->path = path;
  return attachment;
}

spine::RegionAttachment* VAttachmentLoader::NewRegionAttachment(spine::Skin&, const std::string& name,
                                                                const std::string& path) {
  return NewWithPicture<spine::RegionAttachment>(name, path);
}

spine::MeshAttachment* VAttachmentLoader::NewMeshAttachment(spine::Skin&, const std::string& name,
                                                            const std::string& path) {
  return NewWithPicture<spine::MeshAttachment>(name, path);
}

spine::BoundingBoxAttachment* VAttachmentLoader::NewBoundingBoxAttachment(spine::Skin&, const std::string& name) {
  return new spine::BoundingBoxAttachment(name);
}

spine::PathAttachment* VAttachmentLoader::NewPathAttachment(spine::Skin&, const std::string& name) {
  return new spine::PathAttachment(name);
}

spine::PointAttachment* VAttachmentLoader::NewPointAttachment(spine::Skin&, const std::string& name) {
  return new spine::PointAttachment(name);
}

spine::ClippingAttachment* VAttachmentLoader::NewClippingAttachment(spine::Skin&, const std::string& name) {
  return new spine::ClippingAttachment(name);
}

void VAttachmentLoader::ConfigureAttachment(spine::Attachment*) {}

