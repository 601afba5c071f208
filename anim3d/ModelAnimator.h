// The bone animation of a 3D model: a tree of animation nodes built from the
// Assimp node hierarchy, the evaluation of the current animation's keys at a
// time, and the skinning matrices of each mesh.
//
// Ownership: the animator reads the model's Assimp scene (not owned: the
// model keeps it for as long as the animator lives) and owns its node tree,
// which it builds anew at each animation switch.
//
// Time: milliseconds since the animation started come in; the keys count in
// the file's ticks, converted with the ticks per second the engine animation
// gives (15 when it gives 0). Key cursors make evaluation incremental: each
// search starts where the last one stopped and restarts from the first key
// only when time goes back.
//
// Thread: main thread.
#pragma once

#include <assimp/matrix4x4.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct aiAnimation;
struct aiBone;
struct aiNode;
struct aiScene;

// One node of the animated tree, named as its Assimp node.
struct TModelAnimNode {
  std::string name;
  TModelAnimNode* parent = nullptr;
  std::vector<std::unique_ptr<TModelAnimNode>> children;
  aiMatrix4x4 localTransform;   // the node's, or its channel's while animated
  aiMatrix4x4 globalTransform;  // ancestors' locals times the local
  int32_t channelIndex = -1;    // the current animation's channel of this node
};

class TModelAnimator {
 public:
  explicit TModelAnimator(const aiScene* scene) : mScene(scene) {}
  TModelAnimator(const TModelAnimator&) = delete;
  TModelAnimator& operator=(const TModelAnimator&) = delete;

  // Switches to animation i (animation 0 of the scene when i is out of its
  // range, and then no node takes a channel); nothing for the current index.
  void SetAnimationIndex(int32_t index);

  // The skinning matrices (row-major, Assimp's layout) of the k-th mesh the
  // node lists: the inverse of the node's global transform times each
  // bone's global transform times its offset. The list is the animator's
  // scratch space, valid until the next call.
  const std::vector<aiMatrix4x4>& GetBoneMatrices(const aiNode* node, uint32_t k);

  int32_t GetAnimationIndex() const { return mIndex; }
  const aiAnimation* GetAnimation() const { return mAnimation; }
  // The time of the last evaluation, in ticks.
  double GetLastTime() const { return mLastTime; }
  // The animation node of an Assimp node of the scene; null when none.
  const TModelAnimNode* FindNode(const aiNode* node) const;

 private:
  friend std::unique_ptr<TModelAnimator> BuildModelAnimator(const aiScene* scene, int32_t index);
  friend int32_t EvaluateModelAnimation(TModelAnimator& animator, double ms, float speed);

  std::unique_ptr<TModelAnimNode> CreateNodeTree(const aiNode* node, TModelAnimNode* parent);
  void UpdateTransforms(TModelAnimNode& node);

  const aiScene* mScene = nullptr;
  std::unordered_map<const aiNode*, TModelAnimNode*> mNodes;
  std::unordered_map<const aiBone*, const aiNode*> mBoneNodes;
  std::unique_ptr<TModelAnimNode> mRoot;
  int32_t mIndex = -1;
  const aiAnimation* mAnimation = nullptr;
  double mLastTime = 0.0;
  std::vector<std::array<uint32_t, 3>> mCursors;  // position, rotation, scaling key per channel
  std::vector<aiMatrix4x4> mScratch;
};

// An animator of the scene, switched to animation `index`. The model builds
// its animator with index 0 when the scene has animations.
std::unique_ptr<TModelAnimator> BuildModelAnimator(const aiScene* scene, int32_t index);

// Poses the tree at `ms` milliseconds with `speed` ticks per second (15 when
// 0), the time wrapping at the animation's duration. Returns the key cursor
// stored last (channels in order; position, rotation, scaling within one),
// 0 when nothing was evaluated.
int32_t EvaluateModelAnimation(TModelAnimator& animator, double ms, float speed);
