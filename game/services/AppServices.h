// The shell's view of the service seams: the game control reaches every
// subsystem above it (scene runtime, actions, the Lua host, sound, the Ossel
// run time, 3D models, developer tools, the renderer with its pictures)
// through one small interface each. The interfaces live with the subsystem
// that implements them (scene/, actions/, sound/, devtools/, and
// scene/services/ for the scripting and 3D-model seams that the scene
// runtime calls too); declared here are only the shell's own seams into the
// renderer and the frame clock.
//
// Their slots are members of the engine's one services record (TServices,
// foundation/Services.h), installed in one call at start-up. Until a
// subsystem fills its seam, a neutral implementation answers as a game with
// nothing of that kind would: nothing runs, nothing is drawn, no script
// exists, every lookup finds nothing. Tests install recording fakes.
//
// Main thread only; the record is installed before the game control exists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "actions/ActionService.h"
#include "devtools/DeveloperToolsService.h"
#include "foundation/Geometry.h"
#include "scene/SceneRuntimeService.h"
#include "scene/services/LuaHostService.h"
#include "scene/services/ModelCacheService.h"
#include "scene/services/ScriptRuntimeService.h"
#include "sound/SoundInterface.h"

// A picture (pictures): loaded from a path, drawn whole or in part.
class TPicture {
 public:
  virtual ~TPicture() = default;
  // Mode 0 of the picture layer; false when the picture cannot be read.
  virtual bool LoadFromFile(const std::u16string& path) = 0;
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  virtual TPoint GetPosition() const = 0;
  virtual void SetPosition(TPoint position) = 0;
  // Identity matrix; nothing for a picture that is not loaded.
  virtual void Draw(double alpha) = 0;
  virtual void DrawPart(const TRect& part, double alpha) = 0;
};

// ---- services ----

// The 2D renderer and its picture preload queue.
class TRendererService {
 public:
  virtual ~TRendererService() = default;
  // Uploads the pictures whose background decoding finished (each inside a
  // profiler sample "create <path>" of category 1); the number uploaded.
  virtual int32_t UploadFinishedPictures() = 0;
  virtual int32_t GetSpriteCacheSize() = 0;
  virtual void TrimSpriteCache() = 0;
  // Target 0 is the main render target.
  virtual void BeginFrame(bool useBackgroundColor, int32_t target) = 0;
  virtual void EndFrame(bool present, bool composition) = 0;
  // A frame of target 0 that its caller ends composed (EndFrame(_, true)):
  // the renderer may then keep it on the back buffer whatever it draws.
  virtual void BeginComposedFrame(bool useBackgroundColor) { BeginFrame(useBackgroundColor, 0); }
  // What the frame paint and the scene changes draw besides the layers: a
  // scene transition of a kind over the frame, which also ends the frame
  // (kinds without a drawing end nothing); the screen picture kept for a
  // menu, and its release; a filled rectangle; the presentation; the
  // projection back to the whole render target; the render size. A
  // renderer without them draws nothing and answers (0, 0).
  virtual void DrawSceneTransition(int32_t /*kind*/, float /*progress*/) {}
  virtual void CaptureScreen(bool /*hold*/) {}
  virtual void ReleaseScreenCapture(bool /*force*/) {}
  virtual void FillRect(const TRect& /*rect*/, uint32_t /*color*/, float /*alpha*/) {}
  virtual void Present() {}
  virtual void ResetProjection() {}
  virtual TSize GetRenderSize() { return TSize(); }
  virtual std::unique_ptr<TPicture> CreatePicture() = 0;
  // The game's renderer settings (read by the full load).
  virtual void SetTextureFilters(int32_t minification, int32_t magnification) = 0;
  virtual void PreallocateTextures(int32_t count) = 0;
  // Megabytes, kept within 20..500 by the renderer.
  virtual void SetPictureCacheSize(int32_t megabytes) = 0;
};

// Milliseconds since start (SDL_GetTicks); tests install their own.
class TFrameClock {
 public:
  virtual ~TFrameClock() = default;
  virtual uint32_t Ticks() = 0;
};

// ---- the slots ----

// The seams live in the engine's services record (foundation/Services.h,
// members luaHost ... frameClock), filled by the subsystems that implement
// them; the scene runtime and the action service, which the game control
// calls downward, are the process-wide TProcessWide<TSceneRuntimeService>
// and TProcessWide<TActionService> the player installs (the latter with the
// game's action runtime). The game control reads them
// through this view, in which every empty slot is the neutral
// implementation.
struct TAppServices {
  TSceneRuntimeService* scene = nullptr;
  TActionService* actions = nullptr;
  TLuaHostService* lua = nullptr;
  TSoundInterface* sound = nullptr;
  TScriptRuntimeService* scripts = nullptr;
  TModelCacheService* models = nullptr;
  TDeveloperToolsService* devtools = nullptr;
  TRendererService* renderer = nullptr;
  TFrameClock* clock = nullptr;
};
// The installed seams, never with a null entry.
TAppServices AppServices();

struct TServices;
// The shell's own upward slots: the container layer's missing-file hook
// (posts "ComposedFileMissing" to the engine-event queue) and the loading
// screen the project readers repaint (the game control).
void AddAppServices(TServices& services);
