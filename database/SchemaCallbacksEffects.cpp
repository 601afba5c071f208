// Callbacks of particle containers, shaders, blocks, components and the
// active-object tables.
#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "database/internal/SchemaCallbacks.h"
#include "database/internal/SchemaData.h"
#include "foundation/TextConvert.h"

namespace pel_schema {

namespace {
// The objects filled here are still being set up, so their defaults are written without announcing
// a change.
constexpr ENotifyMode kQuiet = ENotifyMode::Never;
}  // namespace

void NewParticleContainer(TPellucineObject* container) {
  container->SetInt(fid::ParticleContainerLeadTime, 0, kQuiet);
  container->SetFloat(fid::ParticleContainerCameraZPosition, -3.0f, kQuiet);
  // Both operands are floats, so this is about 0.667; whole numbers would divide to 0.
  container->SetFloat(fid::ParticleContainerCameraZoom, 2.0f / 3.0f, kQuiet);
}

// The built-in sources are UTF-8 while string fields take UTF-16, hence the conversion. Both
// stages get a text, so a new shader never starts with just one of them.
void NewShader(TPellucineObject* shader) {
  shader->SetString(fid::ShaderFS, FromUtf8(kDefaultFragmentShaderText), kQuiet);
  shader->SetString(fid::ShaderVS, FromUtf8(kDefaultVertexShaderText), kQuiet);
}

void NewBlock(TPellucineObject* block) {
  block->SetBool(fid::BlockActive, true, kQuiet);
  block->SetInt(fid::BlockType, 0, kQuiet);
}

void NewComponent(TPellucineObject* component) { component->SetInt(fid::ComponentType, 0, kQuiet); }

void NewActiveText(TPellucineObject* text) { text->SetBool(fid::TextActive, false, kQuiet); }

// The part index starts at -1, below the first position of a zero-based list, and both started
// flags are off.
void NewActiveAction(TPellucineObject* action) {
  action->SetInt(fid::ActionActionPartIndex, -1, kQuiet);
  action->SetInt(fid::ActionContinueWaitForEndIfElse, 0, kQuiet);
  action->SetBool(fid::ActionTimerStarted, false, kQuiet);
  action->SetBool(fid::ActionActionPartStarted, false, kQuiet);
}

// TTable::CreateActiveObject writes the link to the data object only after creation, so defaults
// for active objects have to be constants and cannot be read from the linked animation.
void NewActiveAnimation(TPellucineObject* animation) {
  animation->SetBool(fid::PlayOppositeDirection, false, kQuiet);
  animation->SetInt(fid::AnimationCurrentSpriteIndex, -1, kQuiet);
  animation->SetBool(fid::AnimationPreloaded, false, kQuiet);
  animation->SetBool(fid::AnimationActive, false, kQuiet);
  animation->SetInt(fid::FrameCount, 0, kQuiet);
  animation->SetFloat(fid::AnimationSize, -1.0f, kQuiet);
  animation->SetInt(fid::AnimationWaitingTime, 0, kQuiet);
  animation->SetBool(fid::AnimationStartedByUser, false, kQuiet);
}

}  // namespace pel_schema
