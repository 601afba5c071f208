/*
 * Reads a skeleton's JSON text into SkeletonData, checking names, indices and counts on the way so
 * that posing can index without checks. SkeletonJson makes a fresh JsonReader for each text; Read
 * parses the document and then fills bones, slots, skins and animations in that order, since each
 * part looks up names in the ones before it. The attachment loader supplies the attachments, and
 * the skins own them. A failure stops the reading with its first message, while features the
 * runtime lacks are collected in a list and skipped.
 */
#include "anim3d/spine/SkeletonJson.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "anim3d/spine/Animation.h"
#include "anim3d/spine/Atlas.h"
#include "anim3d/spine/Attachment.h"
#include "anim3d/spine/Skeleton.h"

namespace spine {
namespace {

using Value = rapidjson::Value;

// A mesh's triangles index its vertices with 16 bits.
constexpr size_t kMaxMeshVertices = 65536;
// Deform and draw-order keys are held unpacked (every offset of the
// attachment, every slot of the order): a short key of a long mesh or of
// many slots costs far more than its text, so their total is bounded
// (32 MiB of floats and ints).
constexpr size_t kMaxUnpackedValues = size_t{1} << 23;

// Reads one text; the first failure stops it with its message.
class JsonReader {
 public:
  // atlasLoader is null when the caller brought a loader of its own; it serves only to fetch the
  // error text after a null attachment.
  JsonReader(AttachmentLoader& loader, AtlasAttachmentLoader* atlasLoader, float scale)
      : mLoader(loader), mAtlasLoader(atlasLoader), mScale(scale) {}

  // Meant for one call per reader: the error, the unsupported list and the unpacked total are not
  // reset.
  std::unique_ptr<SkeletonData> Read(const char* json);
  std::string error;
  std::string unsupported;

 private:
  // Counts values about to be unpacked; false once they exceed the bound.
  bool Unpack(size_t count) {
    // mUnpacked never exceeds the bound, so the subtraction cannot wrap, whereas adding count
    // first could overflow. The total runs over the whole text: a mesh with a deform length of
    // 2000 may have 4194 keys if nothing else is unpacked.
    if (count > kMaxUnpackedValues - mUnpacked) return Fail("the animations unpack to too many values");
    mUnpacked += count;
    return true;
  }
  bool Fail(const std::string& message) {
    // Keeps the first message, the one nearest the cause, and returns false so that callers can
    // fail and return in one statement.
    if (error.empty()) error = message;
    return false;
  }
  void Unsupported(const char* feature) {
    // Compares by substring, so a feature name contained in one already listed would not be added.
    if (unsupported.find(feature) != std::string::npos) return;
    if (!unsupported.empty()) unsupported += ", ";
    unsupported += feature;
  }
  static bool NonEmpty(const Value& object, const char* key) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd()) return false;
    const Value& v = it->value;
    // Absent, null, [] and {} count as empty, so an exporter's empty lists raise no report; other
    // values, even 0 or false, count as present.
    return !((v.IsArray() && v.Empty()) || (v.IsObject() && v.ObjectEmpty()) || v.IsNull());
  }

  // A number member (or `fallback` when absent), within float range.
  bool Float(const Value& object, const char* key, float fallback, float& out) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || it->value.IsNull()) {
      out = fallback;
      return true;
    }
    if (!it->value.IsNumber()) return Fail(std::string("\"") + key + "\" is not a number");
    // Clamped as a double first, because converting a value beyond float range, such as 1e300, is
    // undefined behaviour.
    out = static_cast<float>(std::clamp(it->value.GetDouble(), -double(FLT_MAX), double(FLT_MAX)));
    return true;
  }
  bool Int(const Value& object, const char* key, int fallback, int& out) {
    // Stricter than Float and String: a null member is an error here rather than absent, and so is
    // a number written as 3.0.
    auto it = object.FindMember(key);
    if (it == object.MemberEnd()) {
      out = fallback;
      return true;
    }
    if (!it->value.IsInt()) return Fail(std::string("\"") + key + "\" is not an integer");
    out = it->value.GetInt();
    return true;
  }
  bool String(const Value& object, const char* key, const std::string& fallback, std::string& out) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || it->value.IsNull()) {
      out = fallback;
      return true;
    }
    if (!it->value.IsString()) return Fail(std::string("\"") + key + "\" is not a text");
    // Copies by length, so a text with an embedded zero character is kept whole.
    out.assign(it->value.GetString(), it->value.GetStringLength());
    return true;
  }
  bool ColorOf(const Value& object, const char* key, Color& color);
  bool Floats(const Value& array, std::vector<float>& out, float scale);
  // The pointer leads into the parsed document and is good only while Read runs. A member that is
  // null in the text still gives a non-null pointer.
  static const Value* Member(const Value& object, const char* key) {
    auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
  }

  bool ReadBones(const Value& root);
  bool ReadSlots(const Value& root);
  bool ReadSkins(const Value& root);
  bool ReadSkin(const std::string& name, const Value& slots);
  bool ReadAttachment(Skin& skin, int slotIndex, const std::string& key, const Value& map);
  bool ReadVertices(const Value& map, VertexAttachment& attachment, size_t vertexCount);
  bool ReadAnimation(const std::string& name, const Value& map);
  bool ReadCurve(const Value& key, Curve& curve);
  // Times and curves of the keys; `each` reads the values of one key.
  template <typename ReadKey>
  bool ReadKeys(const Value& keys, Timeline& timeline, bool curved, ReadKey each);
  bool ReadDrawOrder(const Value& offsets, std::vector<int>& order);

  AttachmentLoader& mLoader;
  AtlasAttachmentLoader* mAtlasLoader;
  // Applied to distances (positions, lengths, sizes, translations, deform offsets), not to angles,
  // scale factors, weights or texture coordinates.
  float mScale;
  size_t mUnpacked = 0;
  // Filled step by step and handed out by Read on success; after a failure the partial data goes
  // with the reader.
  std::unique_ptr<SkeletonData> mData;
};

bool JsonReader::ColorOf(const Value& object, const char* key, Color& color) {
  std::string text;
  if (!String(object, key, "", text)) return false;
  // Without a colour the caller's value stays as it was, so its default holds.
  if (text.empty()) return true;
  if (text.size() != 8 && text.size() != 6) return Fail("bad colour " + text);
  // Alpha starts at 1 for the six-digit form. "ff8000" gives 1, 128 / 255 (about 0.5), 0 and alpha
  // 1.
  float channel[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < text.size() / 2; ++i) {
    int value = 0;
    for (size_t k = 0; k < 2; ++k) {
      const char c = text[i * 2 + k];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return Fail("bad colour " + text);
      value = value * 16 + digit;
    }
    channel[i] = static_cast<float>(value) / 255.0f;
  }
  color.set(channel[0], channel[1], channel[2], channel[3]);
  return true;
}

bool JsonReader::Floats(const Value& array, std::vector<float>& out, float scale) {
  if (!array.IsArray()) return Fail("a list of numbers is not a list");
  out.clear();
  out.reserve(array.Size());
  for (const Value& number : array.GetArray()) {
    if (!number.IsNumber()) return Fail("a list of numbers holds something else");
    // Callers pass scale 1 where the list is not made up of distances alone, as with texture
    // coordinates, curves and weighted vertices.
    out.push_back(static_cast<float>(std::clamp(number.GetDouble(), -double(FLT_MAX), double(FLT_MAX))) * scale);
  }
  return true;
}

std::unique_ptr<SkeletonData> JsonReader::Read(const char* json) {
  rapidjson::Document document;
  // The iterative parser keeps its state on the heap, so deeply nested text cannot exhaust the
  // call stack.
  document.Parse<rapidjson::kParseIterativeFlag>(json);
  if (document.HasParseError()) {
    Fail(std::string("JSON parse error at offset ") + std::to_string(document.GetErrorOffset()) + ": " +
         rapidjson::GetParseError_En(document.GetParseError()));
    return nullptr;
  }
  if (!document.IsObject()) {
    Fail("the skeleton text is not a JSON object");
    return nullptr;
  }
  mData = std::make_unique<SkeletonData>();
  // A missing header, or one that is not an object, is passed over and leaves the defaults.
  if (const Value* skeleton = Member(document, "skeleton"); skeleton && skeleton->IsObject()) {
    if (!String(*skeleton, "spine", "", mData->version) || !String(*skeleton, "hash", "", mData->hash) ||
        !Float(*skeleton, "x", 0, mData->x) || !Float(*skeleton, "y", 0, mData->y) ||
        !Float(*skeleton, "width", 0, mData->width) || !Float(*skeleton, "height", 0, mData->height))
      return nullptr;
  }
  // Slots name bones, skins name slots, and animations name all three, so this order must stay.
  if (!ReadBones(document) || !ReadSlots(document)) return nullptr;
  if (NonEmpty(document, "ik")) Unsupported("IK constraints");
  if (NonEmpty(document, "transform")) Unsupported("transform constraints");
  if (NonEmpty(document, "path")) Unsupported("path constraints");
  if (NonEmpty(document, "events")) Unsupported("events");
  if (!ReadSkins(document)) return nullptr;
  if (const Value* animations = Member(document, "animations")) {
    if (!animations->IsObject()) {
      Fail("\"animations\" is not an object");
      return nullptr;
    }
    for (const auto& animation : animations->GetObject())
      if (!ReadAnimation(animation.name.GetString(), animation.value)) return nullptr;
  }
  // The move must be written out, because mData is a member and a plain return would try to copy
  // it.
  return std::move(mData);
}

bool JsonReader::ReadBones(const Value& root) {
  const Value* bones = Member(root, "bones");
  if (!bones) return true;
  if (!bones->IsArray()) return Fail("\"bones\" is not a list");
  for (const Value& map : bones->GetArray()) {
    if (!map.IsObject()) return Fail("a bone is not an object");
    auto bone = std::make_unique<BoneData>();
    // The index is the position in the list; Skeleton uses it to find the matching bone, so
    // nothing may be inserted or reordered later.
    bone->index = static_cast<int>(mData->getBones().size());
    std::string parent, mode;
    if (!String(map, "name", "", bone->name) || !String(map, "parent", "", parent)) return false;
    if (bone->name.empty()) return Fail("a bone without a name");
    // Looking among the earlier bones alone rules out cycles and puts parents before children,
    // which Skeleton's constructor and updateWorldTransform rely on. A bone without a parent is
    // accepted only in first place, so there is one root.
    if (!parent.empty()) {
      bone->parent = mData->findBone(parent);  // only the bones before it
      if (!bone->parent) return Fail("Parent bone not found: " + parent);
    } else if (bone->index != 0) {
      return Fail("bone " + bone->name + " has no parent but is not the first");
    }
    if (!Float(map, "length", 0, bone->length) || !Float(map, "x", 0, bone->x) || !Float(map, "y", 0, bone->y) ||
        !Float(map, "rotation", 0, bone->rotation) || !Float(map, "scaleX", 1, bone->scaleX) ||
        !Float(map, "scaleY", 1, bone->scaleY) || !Float(map, "shearX", 0, bone->shearX) ||
        !Float(map, "shearY", 0, bone->shearY))
      return false;
    bone->length *= mScale;
    bone->x *= mScale;
    bone->y *= mScale;
    // The mode may stand under either key; when both are there, "inherit" is read second and wins.
    if (!String(map, "transform", "normal", mode) ||
        (Member(map, "inherit") && !String(map, "inherit", "normal", mode)))
      return false;
    if (mode == "onlyTranslation") {
      bone->transformMode = TransformMode::OnlyTranslation;
    } else if (mode != "normal") {
      // The bone keeps the Normal mode and reading goes on.
      Unsupported("bone transform modes other than normal and onlyTranslation");
    }
    mData->getBones().push_back(std::move(bone));
  }
  return true;
}

bool JsonReader::ReadSlots(const Value& root) {
  const Value* slots = Member(root, "slots");
  if (!slots) return true;
  if (!slots->IsArray()) return Fail("\"slots\" is not a list");
  for (const Value& map : slots->GetArray()) {
    if (!map.IsObject()) return Fail("a slot is not an object");
    auto slot = std::make_unique<SlotData>();
    slot->index = static_cast<int>(mData->getSlots().size());
    std::string bone;
    if (!String(map, "name", "", slot->name) || !String(map, "bone", "", bone) || !ColorOf(map, "color", slot->color) ||
        !String(map, "attachment", "", slot->attachmentName))
      return false;
    // Bones cannot have empty names, so a slot that names no bone fails here too.
    slot->boneData = mData->findBone(bone);
    if (!slot->boneData) return Fail("Slot bone not found: " + bone);
    if (NonEmpty(map, "dark")) Unsupported("two-colour slots");
    mData->getSlots().push_back(std::move(slot));
  }
  return true;
}

bool JsonReader::ReadSkins(const Value& root) {
  const Value* skins = Member(root, "skins");
  if (!skins) return true;
  if (skins->IsArray()) {  // 3.8 and 4.x
    for (const Value& skin : skins->GetArray()) {
      if (!skin.IsObject()) return Fail("a skin is not an object");
      std::string name;
      if (!String(skin, "name", "", name)) return false;
      // Stands in for missing attachments, so that a skin with a name alone is read as an empty
      // skin. It is static because ReadSkin takes a reference and the object never changes.
      static const Value kNoAttachments(rapidjson::kObjectType);
      const Value* attachments = Member(skin, "attachments");
      if (NonEmpty(skin, "bones") || NonEmpty(skin, "ik") || NonEmpty(skin, "transform") || NonEmpty(skin, "path"))
        Unsupported("skin bones and constraints");
      if (!ReadSkin(name, attachments ? *attachments : kNoAttachments)) return false;
    }
    return true;
  }
  // The other form has no list: each member's name is the skin's name and its value holds the
  // slots directly.
  if (!skins->IsObject()) return Fail("\"skins\" is neither a list nor an object");
  for (const auto& skin : skins->GetObject())
    if (!ReadSkin(skin.name.GetString(), skin.value)) return false;
  return true;
}

bool JsonReader::ReadSkin(const std::string& name, const Value& slots) {
  if (!slots.IsObject()) return Fail("the attachments of skin " + name + " are not an object");
  // Added to the data before its attachments are read, so the data already owns them if a later
  // one fails. The reference stays good when the list grows, since the list holds pointers.
  mData->getSkins().push_back(std::make_unique<Skin>(name));
  Skin& skin = *mData->getSkins().back();
  if (name == "default") mData->setDefaultSkin(&skin);
  for (const auto& slotEntry : slots.GetObject()) {
    SlotData* slot = mData->findSlot(slotEntry.name.GetString());
    if (!slot) return Fail(std::string("Skin slot not found: ") + slotEntry.name.GetString());
    if (!slotEntry.value.IsObject()) return Fail("the attachments of a slot are not an object");
    for (const auto& entry : slotEntry.value.GetObject())
      if (!ReadAttachment(skin, slot->index, entry.name.GetString(), entry.value)) return false;
  }
  return true;
}

bool JsonReader::ReadAttachment(Skin& skin, int slotIndex, const std::string& key, const Value& map) {
  if (!map.IsObject()) return Fail("attachment " + key + " is not an object");
  std::string name, type, path;
  // The defaults build on each other, so name must be read before path: an empty object under the
  // key "hat" is a region named "hat" with path "hat", and one with the name "red" also looks for
  // the path "red".
  if (!String(map, "name", key, name) || !String(map, "type", "region", type) || !String(map, "path", name, path))
    return false;
  // With the atlas loader, a missing region fails the whole read with the loader's message. With a
  // caller's loader, null means skip this attachment and go on.
  auto loaderFailed = [&]() {
    return mAtlasLoader && !mAtlasLoader->getError().empty() ? Fail(mAtlasLoader->getError()) : true;
  };
  if (type == "region") {
    RegionAttachment* region = mLoader.NewRegionAttachment(skin, name, path);
    if (!region) return loaderFailed();
    // Given to the skin at once, so the early returns below do not leak it.
    skin.setAttachment(slotIndex, key, region);
    region->path = path;
    if (!Float(map, "x", 0, region->x) || !Float(map, "y", 0, region->y) || !Float(map, "scaleX", 1, region->scaleX) ||
        !Float(map, "scaleY", 1, region->scaleY) || !Float(map, "rotation", 0, region->rotation) ||
        !Float(map, "width", 32, region->width) || !Float(map, "height", 32, region->height) ||
        !ColorOf(map, "color", region->color))
      return false;
    region->x *= mScale;
    region->y *= mScale;
    region->width *= mScale;
    region->height *= mScale;
    // Comes after the scaling, and after the loader has set the region, because the corners are
    // computed from both.
    region->updateOffset();
    mLoader.ConfigureAttachment(region);
    return true;
  }
  if (type == "mesh") {
    MeshAttachment* mesh = mLoader.NewMeshAttachment(skin, name, path);
    if (!mesh) return loaderFailed();
    skin.setAttachment(slotIndex, key, mesh);
    mesh->path = path;
    if (!ColorOf(map, "color", mesh->color) || !Float(map, "width", 0, mesh->width) ||
        !Float(map, "height", 0, mesh->height))
      return false;
    mesh->width *= mScale;
    mesh->height *= mScale;
    const Value* uvs = Member(map, "uvs");
    const Value* triangles = Member(map, "triangles");
    // ReadVertices dereferences the "vertices" member without a test, so its presence has to be
    // settled here.
    if (!uvs || !triangles || !Member(map, "vertices"))
      return Fail("mesh " + name + " lacks uvs, triangles or vertices");
    if (!Floats(*uvs, mesh->regionUVs, 1)) return false;
    if (mesh->regionUVs.size() % 2 != 0) return Fail("mesh " + name + " has an odd number of uvs");
    // The UVs decide how many vertices the mesh has; triangles, vertices and hull are checked
    // against this count.
    const size_t vertexCount = mesh->regionUVs.size() / 2;
    if (vertexCount > kMaxMeshVertices) return Fail("mesh " + name + " has too many vertices");
    if (!triangles->IsArray() || triangles->Size() % 3 != 0)
      return Fail("the triangles of mesh " + name + " are not a list of triples");
    for (const Value& index : triangles->GetArray()) {
      // With the count held to 65536, an index that passes is at most 65535 and fits the 16-bit
      // cast below.
      if (!index.IsUint() || index.GetUint() >= vertexCount)
        return Fail("a triangle of mesh " + name + " names a vertex it does not have");
      mesh->triangles.push_back(static_cast<uint16_t>(index.GetUint()));
    }
    if (!ReadVertices(map, *mesh, vertexCount)) return false;
    int hull = 0;
    if (!Int(map, "hull", 0, hull)) return false;
    if (hull < 0 || static_cast<size_t>(hull) > vertexCount) return Fail("mesh " + name + " has a bad hull");
    // The text counts hull vertices, the field counts floats: 4 vertices give 8. The check above
    // keeps the doubling within int.
    mesh->hullLength = hull * 2;
    // Needs regionUVs from the text and the region from the loader; both are in place by now.
    mesh->updateUVs();
    mLoader.ConfigureAttachment(mesh);
    return true;
  }
  // The remaining kinds take no atlas path. For boxes, paths and clipping no geometry is read, so
  // their vertices stay empty.
  Attachment* attachment = nullptr;
  if (type == "boundingbox") {
    attachment = mLoader.NewBoundingBoxAttachment(skin, name);
  } else if (type == "path") {
    attachment = mLoader.NewPathAttachment(skin, name);
  } else if (type == "clipping") {
    attachment = mLoader.NewClippingAttachment(skin, name);
  } else if (type == "point") {
    PointAttachment* point = mLoader.NewPointAttachment(skin, name);
    if (point && (!Float(map, "x", 0, point->x) || !Float(map, "y", 0, point->y) ||
                  !Float(map, "rotation", 0, point->rotation))) {
      // The skin does not own the point yet, so it must be deleted by hand on this way out.
      delete point;
      return false;
    }
    attachment = point;
  } else if (type == "linkedmesh") {
    // The skin gets no entry for the key; the rest of the text is still read.
    Unsupported("linked meshes");
    return true;
  } else {
    return Fail("Unknown attachment type: " + type);
  }
  if (!attachment) return true;
  skin.setAttachment(slotIndex, key, attachment);
  mLoader.ConfigureAttachment(attachment);
  return true;
}

bool JsonReader::ReadVertices(const Value& map, VertexAttachment& attachment, size_t vertexCount) {
  std::vector<float> values;
  // Read unscaled, because a weighted list mixes positions with counts, indices and weights; the
  // scale is applied once the layout is known.
  if (!Floats(*Member(map, "vertices"), values, 1)) return false;
  attachment.worldVerticesLength = vertexCount * 2;
  // The length tells the layouts apart: plain vertices take two floats each, a weighted one takes
  // 1 + 4n for n bones, so at least five once it has a bone.
  if (values.size() == vertexCount * 2) {
    for (float& value : values) value *= mScale;
    attachment.vertices = std::move(values);
    return true;
  }
  // Weighted: per vertex a bone count, then bone index, x, y, weight each.
  const size_t boneCount = mData->getBones().size();
  // One vertex given as {2, 0, 10, 5, 0.75, 3, -4, 5, 0.25} becomes bones {2, 0, 3} and, at scale
  // 1, vertices {10, 5, 0.75, -4, 5, 0.25}, the layout that computeWorldVertices walks.
  size_t i = 0, vertices = 0;
  while (i < values.size()) {
    const float count = values[i++];
    // Written as !(count >= 0) so that NaN fails as well. The last test keeps the inner loop
    // inside the list: with 8 values left, a count of 2 passes and 3 fails.
    if (!(count >= 0) || count != std::floor(count) || static_cast<double>(count) > double(values.size() - i) / 4)
      return Fail("a weighted vertex has a bad bone count");
    attachment.bones.push_back(static_cast<int>(count));
    for (int k = 0; k < static_cast<int>(count); ++k, i += 4) {
      const float bone = values[i];
      // computeWorldVertices uses these indices on the skeleton's bones without a check, so a bad
      // one has to be stopped here.
      if (!(bone >= 0) || bone != std::floor(bone) || static_cast<double>(bone) >= static_cast<double>(boneCount))
        return Fail("a weighted vertex names a bone the skeleton does not have");
      attachment.bones.push_back(static_cast<int>(bone));
      attachment.vertices.push_back(values[i + 1] * mScale);
      attachment.vertices.push_back(values[i + 2] * mScale);
      attachment.vertices.push_back(values[i + 3]);
    }
    ++vertices;
  }
  // worldVerticesLength was set from the UV count, so fewer vertex records would make the
  // world-position walk run off the end of bones.
  if (vertices != vertexCount) return Fail("the vertices do not match the uvs");
  return true;
}

bool JsonReader::ReadCurve(const Value& key, Curve& curve) {
  const Value* value = Member(key, "curve");
  // A missing curve and "linear" both leave this default in place.
  curve = Curve();
  if (!value) return true;
  if (value->IsString()) {
    const std::string kind = value->GetString();
    if (kind == "stepped") {
      curve.kind = Curve::Kind::Stepped;
    } else if (kind != "linear") {
      return Fail("Unknown curve: " + kind);
    }
    return true;
  }
  float control[4];
  // In this form the key itself holds the control points: "curve": 0.25 with "c3": 0.75 gives
  // 0.25, 0, 0.75, 1, the absent c2 and c4 taking their defaults.
  if (value->IsNumber()) {  // 3.8: curve, c2, c3, c4
    if (!Float(key, "curve", 0, control[0]) || !Float(key, "c2", 0, control[1]) || !Float(key, "c3", 1, control[2]) ||
        !Float(key, "c4", 1, control[3]))
      return false;
  } else if (value->IsArray()) {
    std::vector<float> values;
    if (!Floats(*value, values, 1)) return false;
    // A list of another length is reported but not fatal; the key keeps its values and the default
    // curve.
    if (values.size() != 4) {
      Unsupported("curves of more than one bezier");
      return true;
    }
    std::copy(values.begin(), values.end(), control);
  } else {
    return Fail("a curve is neither a name, a number nor a list");
  }
  curve.kind = Curve::Kind::Bezier;
  // The x controls are held to 0..1 so that time cannot run backwards along the curve. The y
  // controls stay free, which lets a value overshoot its keys.
  curve.cx1 = std::clamp(control[0], 0.0f, 1.0f);
  curve.cy1 = control[1];
  curve.cx2 = std::clamp(control[2], 0.0f, 1.0f);
  curve.cy2 = control[3];
  return true;
}

template <typename ReadKey>
bool JsonReader::ReadKeys(const Value& keys, Timeline& timeline, bool curved, ReadKey each) {
  if (!keys.IsArray()) return Fail("a timeline is not a list of keys");
  for (const Value& key : keys.GetArray()) {
    if (!key.IsObject()) return Fail("a key is not an object");
    float time = 0;
    if (!Float(key, "time", 0, time)) return false;
    // Equal times are allowed, falling ones are not: 0, 0.5, 0.5 passes, while 0.5 followed by 0.4
    // fails.
    if (!timeline.times.empty() && time < timeline.times.back()) return Fail("keys out of time order");
    Curve curve;
    if (curved && !ReadCurve(key, curve)) return false;
    // The callback must append exactly one key's worth of values, so that they stay in step with
    // times and curves. An uncurved timeline gets default curves for the same reason.
    if (!each(key)) return false;
    timeline.times.push_back(time);
    timeline.curves.push_back(curve);
  }
  return true;
}

// Expands a key's list of moved slots into the full order, where order[place] is a slot index and
// -1 marks a free place. With four slots and slot 0 moved by +2, slot 0 takes place 2 and the
// others fill up around it, giving {1, 2, 0, 3}.
bool JsonReader::ReadDrawOrder(const Value& offsets, std::vector<int>& order) {
  if (!offsets.IsArray()) return Fail("draw-order offsets are not a list");
  const int slotCount = static_cast<int>(mData->getSlots().size());
  // Charged before the allocation, so a refused key costs no memory.
  if (!Unpack(static_cast<size_t>(slotCount))) return false;
  order.assign(static_cast<size_t>(slotCount), -1);
  std::vector<int> unchanged;
  int original = 0;
  for (const Value& entry : offsets.GetArray()) {
    if (!entry.IsObject()) return Fail("a draw-order offset is not an object");
    std::string slotName;
    int offset = 0;
    if (!String(entry, "slot", "", slotName) || !Int(entry, "offset", 0, offset)) return false;
    SlotData* slot = mData->findSlot(slotName);
    if (!slot) return Fail("Slot not found: " + slotName);
    // Entries must climb by slot index, since original only moves forward; a slot listed twice
    // fails here too.
    if (slot->index < original) return Fail("draw-order offsets out of slot order");
    while (original != slot->index) unchanged.push_back(original++);
    // Added in 64 bits, because a large offset could overflow an int before the range test sees
    // it.
    const long long target = static_cast<long long>(original) + offset;
    if (target < 0 || target >= slotCount || order[static_cast<size_t>(target)] != -1)
      return Fail("a draw-order offset moves a slot outside the order");
    order[static_cast<size_t>(target)] = original++;
  }
  while (original < slotCount) unchanged.push_back(original++);
  // Fills the free places from the back with the last unmoved slot first, which keeps the unmoved
  // slots in their old relative order.
  for (size_t i = order.size(); i-- > 0;) {
    if (order[i] != -1) continue;
    if (unchanged.empty()) return Fail("a draw-order key leaves a place empty");
    order[i] = unchanged.back();
    unchanged.pop_back();
  }
  return true;
}

bool JsonReader::ReadAnimation(const std::string& name, const Value& map) {
  if (!map.IsObject()) return Fail("animation " + name + " is not an object");
  // Held locally until the whole animation has been read; a failure halfway frees them and adds no
  // animation.
  std::vector<std::unique_ptr<Timeline>> timelines;
  auto isObject = [&](const Value& value, const std::string& what) {
    return value.IsObject() ? true : Fail(what + " of animation " + name + " is not an object");
  };

  if (const Value* bones = Member(map, "bones")) {
    if (!isObject(*bones, "\"bones\"")) return false;
    for (const auto& boneEntry : bones->GetObject()) {
      BoneData* bone = mData->findBone(boneEntry.name.GetString());
      if (!bone) return Fail(std::string("Bone not found: ") + boneEntry.name.GetString());
      if (!isObject(boneEntry.value, "a bone's timelines")) return false;
      for (const auto& entry : boneEntry.value.GetObject()) {
        const std::string kind = entry.name.GetString();
        auto timeline = std::make_unique<BoneTimeline>();
        timeline->boneIndex = bone->index;
        bool ok = true;
        if (kind == "rotate") {
          timeline->property = BoneProperty::Rotate;
          ok = ReadKeys(entry.value, *timeline, true, [&](const Value& key) {
            float angle = 0;
            // Accepts both key names: "angle" is read first and serves as the fallback for
            // "value", so "value" wins where both stand.
            if (!Float(key, "angle", 0, angle) || !Float(key, "value", angle, angle)) return false;
            timeline->values.push_back(angle);
            return true;
          });
        } else if (kind == "translate" || kind == "scale" || kind == "shear") {
          timeline->property = kind == "translate" ? BoneProperty::Translate
                               : kind == "scale"   ? BoneProperty::Scale
                                                   : BoneProperty::Shear;
          // An absent scale component means unchanged size, hence 1; for translation and shear the
          // neutral value is 0.
          const float fallback = kind == "scale" ? 1.0f : 0.0f;
          const float scale = kind == "translate" ? mScale : 1.0f;
          ok = ReadKeys(entry.value, *timeline, true, [&](const Value& key) {
            float x = 0, y = 0;
            if (!Float(key, "x", fallback, x) || !Float(key, "y", fallback, y)) return false;
            timeline->values.push_back(x * scale);
            timeline->values.push_back(y * scale);
            return true;
          });
        } else {
          Unsupported("bone timelines other than rotate, translate, scale and shear");
          // Drops the timeline made above without reading its keys.
          continue;
        }
        if (!ok) return false;
        timelines.push_back(std::move(timeline));
      }
    }
  }

  if (const Value* slots = Member(map, "slots")) {
    if (!isObject(*slots, "\"slots\"")) return false;
    for (const auto& slotEntry : slots->GetObject()) {
      SlotData* slot = mData->findSlot(slotEntry.name.GetString());
      if (!slot) return Fail(std::string("Slot not found: ") + slotEntry.name.GetString());
      if (!isObject(slotEntry.value, "a slot's timelines")) return false;
      for (const auto& entry : slotEntry.value.GetObject()) {
        const std::string kind = entry.name.GetString();
        if (kind == "attachment") {
          auto timeline = std::make_unique<AttachmentTimeline>();
          timeline->slotIndex = slot->index;
          if (!ReadKeys(entry.value, *timeline, false, [&](const Value& key) {
                std::string attachment;
                // A missing or null name is stored as an empty one, so the key is kept and names
                // stays level with times.
                if (!String(key, "name", "", attachment)) return false;
                timeline->names.push_back(attachment);
                return true;
              }))
            return false;
          timelines.push_back(std::move(timeline));
        } else if (kind == "color" || kind == "rgba") {
          auto timeline = std::make_unique<ColorTimeline>();
          timeline->slotIndex = slot->index;
          if (!ReadKeys(entry.value, *timeline, true, [&](const Value& key) {
                Color color;
                if (!ColorOf(key, "color", color)) return false;
                // Four floats per key; a key without a colour adds the default Color's channels.
                timeline->values.insert(timeline->values.end(), {color.r, color.g, color.b, color.a});
                return true;
              }))
            return false;
          timelines.push_back(std::move(timeline));
        } else {
          Unsupported("slot timelines other than attachment and colour");
        }
      }
    }
  }

  if (const Value* deform = Member(map, "deform")) {
    if (!isObject(*deform, "\"deform\"")) return false;
    for (const auto& skinEntry : deform->GetObject()) {
      Skin* skin = mData->findSkin(skinEntry.name.GetString());
      if (!skin) return Fail(std::string("Deform skin not found: ") + skinEntry.name.GetString());
      if (!isObject(skinEntry.value, "a deform skin")) return false;
      for (const auto& slotEntry : skinEntry.value.GetObject()) {
        SlotData* slot = mData->findSlot(slotEntry.name.GetString());
        if (!slot) return Fail(std::string("Slot not found: ") + slotEntry.name.GetString());
        if (!isObject(slotEntry.value, "a deform slot")) return false;
        for (const auto& entry : slotEntry.value.GetObject()) {
          // Looks in the named skin alone, with no fall back to the default skin as in
          // Skeleton::getAttachment.
          Attachment* attachment = skin->getAttachment(slot->index, entry.name.GetString());
          // The static_cast below is valid only for kinds derived from VertexAttachment; a region
          // or point under that key is refused.
          if (!attachment || !attachment->getRTTI().instanceOf(VertexAttachment::rtti))
            return Fail(std::string("Deform attachment not found: ") + entry.name.GetString());
          auto timeline = std::make_unique<DeformTimeline>();
          timeline->slotIndex = slot->index;
          timeline->attachment = static_cast<VertexAttachment*>(attachment);
          const size_t length = timeline->attachment->getDeformLength();
          if (!ReadKeys(entry.value, *timeline, true, [&](const Value& key) {
                if (!Unpack(length)) return false;
                // The text gives one run of offsets, and the rest are zero. With length 8,
                // "offset" 2 and vertices {1, 1}, the key holds {0, 0, 1, 1, 0, 0, 0, 0}. The full
                // length matters because computeWorldVertices ignores a deform array of another
                // size.
                std::vector<float> offsets(length, 0.0f), given;
                int start = 0;
                if (!Int(key, "offset", 0, start)) return false;
                if (const Value* vertices = Member(key, "vertices")) {
                  if (!Floats(*vertices, given, mScale)) return false;
                }
                // start is tested first, so that length minus start cannot wrap in the second
                // test. A start equal to length passes if no values follow.
                if (start < 0 || static_cast<size_t>(start) > length ||
                    given.size() > length - static_cast<size_t>(start))
                  return Fail("deform offsets beyond the attachment's vertices");
                std::copy(given.begin(), given.end(), offsets.begin() + start);
                timeline->offsets.push_back(std::move(offsets));
                return true;
              }))
            return false;
          timelines.push_back(std::move(timeline));
        }
      }
    }
  }

  const Value* drawOrder = Member(map, "drawOrder");
  // Both spellings are accepted; "drawOrder" is preferred where both exist.
  if (!drawOrder) drawOrder = Member(map, "draworder");
  if (drawOrder) {
    auto timeline = std::make_unique<DrawOrderTimeline>();
    if (!ReadKeys(*drawOrder, *timeline, false, [&](const Value& key) {
          std::vector<int> order;
          // A key without offsets stores an empty order and is not charged to the unpacked total.
          if (const Value* offsets = Member(key, "offsets")) {
            if (!ReadDrawOrder(*offsets, order)) return false;
          }
          timeline->orders.push_back(std::move(order));
          return true;
        }))
      return false;
    timelines.push_back(std::move(timeline));
  }

  if (NonEmpty(map, "ik") || NonEmpty(map, "transform") || NonEmpty(map, "path")) Unsupported("constraint timelines");
  if (NonEmpty(map, "events")) Unsupported("events");
  if (NonEmpty(map, "attachments")) Unsupported("4.x attachment timelines");

  float duration = 0;
  // The animation lasts as long as its longest timeline; one without timelines gets 0.
  for (const auto& timeline : timelines) duration = std::max(duration, timeline->getDuration());
  mData->getAnimations().push_back(std::make_unique<Animation>(name, std::move(timelines), duration));
  return true;
}

}  // namespace

// mLoader is taken from mOwnLoader, so the class must declare mOwnLoader first, as members are
// initialised in declaration order.
SkeletonJson::SkeletonJson(Atlas* atlas)
    : mOwnLoader(std::make_unique<AtlasAttachmentLoader>(atlas)), mLoader(mOwnLoader.get()) {}

// mOwnLoader stays null, which makes the reader treat a null attachment as one to skip.
SkeletonJson::SkeletonJson(AttachmentLoader* attachmentLoader) : mLoader(attachmentLoader) {}

SkeletonJson::~SkeletonJson() = default;

SkeletonData* SkeletonJson::readSkeletonData(const char* json) {
  mError.clear();
  mUnsupported.clear();
  if (!json) {
    mError = "no skeleton text";
    return nullptr;
  }
  JsonReader reader(*mLoader, mOwnLoader.get(), mScale);
  std::unique_ptr<SkeletonData> data = reader.Read(json);
  // Copied before the failure test, so the caller also learns of the unsupported features met
  // before an error.
  mUnsupported = reader.unsupported;
  if (!data) {
    mError = reader.error.empty() ? "the skeleton text cannot be read" : reader.error;
    return nullptr;
  }
  // Ownership passes to the caller, who must delete the data, and not before the skeletons posed
  // over it are gone.
  return data.release();
}

}  // namespace spine
