// Out-of-line handle operations of each table's module: a copy that adds a
// reference and a null handle, exactly like TPelObjRef's own copy and
// default construction. Script bindings and plug-ins call them by name.
#pragma once

class TPelObjRef;

#define PEL_TABLE_REF_OPERATIONS(Table)                 \
  TPelObjRef CopyAs##Table##Ref(const TPelObjRef& other); \
  TPelObjRef InitEmpty##Table##Ref();

#define PEL_FOR_EACH_REF_TABLE(X)                                                               \
  X(Scenes) X(Conditions) X(Actions) X(ActiveActions) X(Characters) X(ActionParts) X(Values)   \
  X(Interfaces) X(Animations) X(ActiveAnimations) X(Points) X(Dialogs) X(Buttons) X(Objects)   \
  X(InterfaceClasses) X(Fonts) X(DialogParts) X(TextLanguages) X(Languages) X(Sprites)         \
  X(Cursors) X(CommentSets) X(CommentSetEntries) X(Outfits) X(Loadings) X(Particles)           \
  X(ParticleContainers) X(AnimationFrames) X(WaySystems) X(Scripts) X(ScriptVariables)         \
  X(ActionAreas) X(AreaActions) X(Models) X(Shaders) X(AudioBusses) X(Events) X(Plugins)       \
  X(Blocks) X(BlockContainers) X(Curves) X(Components) X(Clipboard)

PEL_FOR_EACH_REF_TABLE(PEL_TABLE_REF_OPERATIONS)

// The ActionParts module's out-of-line release of a handle.
void ReleaseActionPartsRef(TPelObjRef& handle);
