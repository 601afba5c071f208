// The scene systems: the per-frame update pass and the render pass over the
// records of the entity registry (scene/registry/Components.h), and their
// installation.
//
// UpdateScene runs once a frame, after the animations, texts and actions of
// the frame and before painting: the physics step, the texts, the
// characters on the scene (scale, animation sync), the draw order (the
// EParent sort, which ERenderable, EInteractionArea, RTransform and EActive
// follow), the scene scroll with the scripts' "matrix1", the transforms of
// every child (parent, parallax, own offset, rotation and scale), the alpha
// fades (written back into the data objects silently) and the particle
// systems. UpdateScrollFactors is its transform step alone.
//
// RenderEntities draws one root (a scene, an interface, the cursor's item)
// and its direct children in draw order, through the pictures, animations,
// texts, particles and movies the records point to and the renderer
// (TGraphicsInterface); DrawSnoopMarkers draws the hotspot markers after the
// current scene's pass. Colours are packed 0x00BBGGRR, as the renderer and
// the pictures take them: red in the low byte.
//
// The passes keep no state between frames and own nothing; they work on the
// process's registry (GetRegistry()) and physics world. Main thread only.
#pragma once

#include <cstdint>

#include "foundation/Geometry.h"

// Once, when the game control is created: the physics world's debug drawer
// and the destroy callbacks of the records that own something.
void InstallSceneSystems();

// The whole update pass; dt in milliseconds, the screen-shake offset of the
// frame ((0, 0) without shake).
void UpdateScene(int32_t dt, TPoint shake);
void UpdateScrollFactors();

void RenderEntities(uint32_t root);
void DrawSnoopMarkers();

// The 0x00BBGGRR colour of channels 0..1 times a brightness, each × 255
// truncated toward zero.
uint32_t PackColor(float red, float green, float blue, float brightness);
