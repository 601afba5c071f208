/*
 * Samples keyed node animations and turns them into skinning matrices. Building ties the meshes'
 * bones to scene nodes once; switching the animation then rebuilds a mirror of the node hierarchy
 * and resets the key cursors. An evaluation writes one local matrix per channel into a scratch
 * list, and a walk from the root combines these into global transforms. Skinning matrices are made
 * from those globals, so they are asked for after the evaluation, and they overwrite the same
 * scratch list.
 */
#include "anim3d/ModelAnimator.h"

#include <assimp/anim.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstring>

namespace {

bool SameName(const aiString& a, const aiString& b) {
  return a.length == b.length && std::memcmp(a.data, b.data, a.length) == 0;
}

// The value of a key list at `time`: `cursor` advances over the keys whose
// times T has reached (from 0 when time went back); the value moves towards
// the next key (the first one after the last, over the gap to the end) with
// `blend`, or is the cursor's key when the gap is 0.
template <typename Key, typename Value, typename Blend>
Value SampleKeys(const Key* keys, uint32_t count, double time, double lastTime, double duration, uint32_t& cursor,
                 Blend blend) {
  // Going back covers the wrap at the duration too: a time of 29 followed by 1 restarts the search
  // at key 0.
  uint32_t k = time >= lastTime && cursor < count ? cursor : 0;
  while (k + 1 < count && time >= keys[k + 1].mTime) ++k;
  cursor = k;
  // After the last key this is key 0; with a single key it is the key itself, which makes the gap
  // 0.
  const uint32_t next = (k + 1) % count;
  double gap = keys[next].mTime - keys[k].mTime;
  // Across the wrap the difference is negative. With a duration of 30, a last key at 25 and a
  // first key at 0, the gap is -25 + 30 = 5, so time 28 blends by 3 / 5 = 0.6.
  if (gap < 0.0) gap += duration;
  // The negated test also catches a NaN gap, which would otherwise reach the division.
  if (!(gap > 0.0)) return keys[k].mValue;
  return blend(keys[k].mValue, keys[next].mValue, float((time - keys[k].mTime) / gap));
}

}  // namespace

std::unique_ptr<TModelAnimator> BuildModelAnimator(const aiScene* scene, int32_t index) {
  auto animator = std::make_unique<TModelAnimator>(scene);
  if (scene && scene->mRootNode && scene->mMeshes) {
    for (uint32_t m = 0; m < scene->mNumMeshes; ++m) {
      const aiMesh* mesh = scene->mMeshes[m];
      if (!mesh || !mesh->mBones) continue;
      for (uint32_t b = 0; b < mesh->mNumBones; ++b) {
        const aiBone* bone = mesh->mBones[b];
        // The search by name runs once here. The map holds Assimp nodes, not animation nodes, so
        // it stays valid when a switch rebuilds the tree. A bone whose name matches no node maps
        // to null and later takes an identity global transform.
        if (bone) animator->mBoneNodes.emplace(bone, scene->mRootNode->FindNode(bone->mName));
      }
    }
  }
  // A new animator has index -1, so another index builds the tree here, while -1 returns at once
  // and leaves it without one.
  animator->SetAnimationIndex(index);
  return animator;
}

// The node map points into the tree, so both are dropped together. The index and the animation
// must be set before the new tree is made, because CreateNodeTree reads them to assign channels.
void TModelAnimator::SetAnimationIndex(int32_t index) {
  if (index == mIndex) return;
  mNodes.clear();
  mRoot.reset();
  mCursors.clear();
  mIndex = index;
  mAnimation = nullptr;
  if (mScene && mScene->mAnimations && mScene->mNumAnimations > 0) {
    const bool inRange = index >= 0 && uint32_t(index) < mScene->mNumAnimations;
    mAnimation = mScene->mAnimations[inRange ? index : 0];
  }
  mLastTime = 0.0;
  if (mScene && mScene->mRootNode) mRoot = CreateNodeTree(mScene->mRootNode, nullptr);
  if (mAnimation) mCursors.assign(mAnimation->mNumChannels, {0, 0, 0});
}

// Mirrors a node and its descendants, the parent's global transform being ready before its
// children need it. The raw pointers in the map and to parents stay valid while child lists grow,
// since the nodes are held by unique pointers.
std::unique_ptr<TModelAnimNode> TModelAnimator::CreateNodeTree(const aiNode* node, TModelAnimNode* parent) {
  auto animNode = std::make_unique<TModelAnimNode>();
  animNode->name.assign(node->mName.data, node->mName.length);
  animNode->parent = parent;
  mNodes[node] = animNode.get();
  animNode->localTransform = node->mTransformation;
  animNode->globalTransform = parent ? parent->globalTransform * animNode->localTransform : animNode->localTransform;
  const bool inRange = mScene->mAnimations && mIndex >= 0 && uint32_t(mIndex) < mScene->mNumAnimations;
  if (inRange && mAnimation && mAnimation->mChannels) {
    // The first channel with the node's name wins; without one the index stays -1 and the node
    // keeps its file transform.
    for (uint32_t c = 0; c < mAnimation->mNumChannels; ++c) {
      if (mAnimation->mChannels[c] && SameName(mAnimation->mChannels[c]->mNodeName, node->mName)) {
        animNode->channelIndex = int32_t(c);
        break;
      }
    }
  }
  for (uint32_t c = 0; node->mChildren && c < node->mNumChildren; ++c)
    if (node->mChildren[c]) animNode->children.push_back(CreateNodeTree(node->mChildren[c], animNode.get()));
  return animNode;
}

// Parents come before children, since a child's global transform multiplies its parent's new one.
void TModelAnimator::UpdateTransforms(TModelAnimNode& node) {
  if (node.channelIndex != -1 && size_t(node.channelIndex) < mScratch.size())
    node.localTransform = mScratch[size_t(node.channelIndex)];
  node.globalTransform = node.parent ? node.parent->globalTransform * node.localTransform : node.localTransform;
  for (auto& child : node.children) UpdateTransforms(*child);
}

const TModelAnimNode* TModelAnimator::FindNode(const aiNode* node) const {
  const auto found = mNodes.find(node);
  return found == mNodes.end() ? nullptr : found->second;
}

int32_t EvaluateModelAnimation(TModelAnimator& animator, double ms, float speed) {
  const aiAnimation* animation = animator.mAnimation;
  if (!animation || !(animation->mDuration > 0.0) || animator.mIndex < 0) return 0;
  const double duration = animation->mDuration;
  const double ticksPerSecond = speed == 0.0f ? 15.0 : double(speed);
  // For example, 2500 ms at 15 ticks per second is 37.5 ticks, which a duration of 30 wraps to
  // 7.5.
  const double time = std::fmod(ms / 1000.0 * ticksPerSecond, duration);
  const uint32_t channels = animation->mChannels ? animation->mNumChannels : 0;
  // GetBoneMatrices leaves this list sized to a mesh's bones, so it is brought back to one entry
  // per channel.
  if (animator.mScratch.size() != channels) animator.mScratch.resize(channels);
  if (animator.mCursors.size() != channels) animator.mCursors.assign(channels, {0, 0, 0});

  const auto lerp = [](const aiVector3D& from, const aiVector3D& to, float f) { return from + (to - from) * f; };
  const auto slerp = [](const aiQuaternion& from, const aiQuaternion& to, float f) {
    aiQuaternion out;
    aiQuaternion::Interpolate(out, from, to, f);
    return out;
  };
  // Scaling takes the key at the cursor, without interpolation.
  const auto hold = [](const aiVector3D& from, const aiVector3D&, float) { return from; };
  // The channels compare with the same former time; mLastTime moves on only after the loop.
  const double last = animator.mLastTime;
  int32_t lastCursor = 0;
  for (uint32_t i = 0; i < channels; ++i) {
    const aiNodeAnim* channel = animation->mChannels[i];
    std::array<uint32_t, 3>& cursor = animator.mCursors[i];
    aiVector3D position(0.0f, 0.0f, 0.0f);
    aiQuaternion rotation;
    aiVector3D scaling(1.0f, 1.0f, 1.0f);
    if (channel && channel->mPositionKeys && channel->mNumPositionKeys > 0) {
      position = SampleKeys<aiVectorKey, aiVector3D>(channel->mPositionKeys, channel->mNumPositionKeys, time, last,
                                                     duration, cursor[0], lerp);
      lastCursor = int32_t(cursor[0]);
    }
    if (channel && channel->mRotationKeys && channel->mNumRotationKeys > 0) {
      rotation = SampleKeys<aiQuatKey, aiQuaternion>(channel->mRotationKeys, channel->mNumRotationKeys, time, last,
                                                     duration, cursor[1], slerp);
      lastCursor = int32_t(cursor[1]);
    }
    if (channel && channel->mScalingKeys && channel->mNumScalingKeys > 0) {
      scaling = SampleKeys<aiVectorKey, aiVector3D>(channel->mScalingKeys, channel->mNumScalingKeys, time, last,
                                                    duration, cursor[2], hold);
      lastCursor = int32_t(cursor[2]);
    }
    // The rotation's columns times the scaling, the position as translation.
    const aiMatrix3x3 r = rotation.GetMatrix();
    animator.mScratch[i] = aiMatrix4x4(r.a1 * scaling.x, r.a2 * scaling.y, r.a3 * scaling.z, position.x,  //
                                       r.b1 * scaling.x, r.b2 * scaling.y, r.b3 * scaling.z, position.y,  //
                                       r.c1 * scaling.x, r.c2 * scaling.y, r.c3 * scaling.z, position.z,  //
                                       0.0f, 0.0f, 0.0f, 1.0f);
  }
  animator.mLastTime = time;
  if (animator.mRoot) animator.UpdateTransforms(*animator.mRoot);
  return lastCursor;
}

const std::vector<aiMatrix4x4>& TModelAnimator::GetBoneMatrices(const aiNode* node, uint32_t k) {
  if (!node || !mScene || k >= node->mNumMeshes || !node->mMeshes || node->mMeshes[k] >= mScene->mNumMeshes)
    return mScratch;
  const aiMesh* mesh = mScene->mMeshes[node->mMeshes[k]];
  // Entries kept by the resize are reset and added ones start as identity, so a null bone leaves
  // an identity matrix.
  for (aiMatrix4x4& m : mScratch) m = aiMatrix4x4();
  const uint32_t bones = mesh && mesh->mBones ? mesh->mNumBones : 0;
  mScratch.resize(bones);
  const TModelAnimNode* own = FindNode(node);
  aiMatrix4x4 inverse = own ? own->globalTransform : aiMatrix4x4();
  inverse.Inverse();
  for (uint32_t a = 0; a < bones; ++a) {
    const aiBone* bone = mesh->mBones[a];
    if (!bone) continue;
    const auto mapped = mBoneNodes.find(bone);
    const TModelAnimNode* boneNode = mapped == mBoneNodes.end() ? nullptr : FindNode(mapped->second);
    const aiMatrix4x4 global = boneNode ? boneNode->globalTransform : aiMatrix4x4();
    // Read from the right: the offset takes a vertex into the bone's space, the global transform
    // poses it in the scene, and the inverse brings it back into the mesh node's space.
    mScratch[a] = inverse * global * bone->mOffsetMatrix;
  }
  return mScratch;
}
