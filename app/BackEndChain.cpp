/*
 * Picks a graphics back end, opens the SDL window for it and brings the device up, stepping down
 * to another back end when one fails. ChooseBackEnd installs a subsystem and returns its kind,
 * which OpenGameWindow needs to decide on a GL context. InitDeviceWithFallback then runs the
 * caller's renderer setup and may replace both subsystem and window. The subsystem is process-wide
 * state, while the window and context live in the caller's TGameWindow.
 */
#include "app/BackEndChain.h"

#include "foundation/Log.h"
#include "foundation/Services.h"
#include "foundation/TextConvert.h"
#include "graphicslib/MainWindow.h"
#include "graphicslib/subsystemGL/GraphicsSubSystemGL.h"

namespace {
TBackEndMakers& Makers() { return TProcessWide<TBackEndMakers>::Instance(); }

std::unique_ptr<TGraphicsSubSystem> MakeGL() {
  if (Makers().gl) return Makers().gl();
  return std::make_unique<TGraphicsSubSystemGL>();
}

}  // namespace

// The returned kind can differ from the request: DX9 without a dx9 maker, for example, logs the
// fallback, leaves kind at GL and installs the GL subsystem.
BackEndKind ChooseBackEnd(GraphicsDevice device) {
  if (device == GraphicsDevice::Metal) {
    PEL_LOG_WARNING(u"There is no Metal back end; the device is chosen automatically.");
    device = GraphicsDevice::Automatic;
  }
  BackEndKind kind = BackEndKind::GL;
  switch (device) {
    case GraphicsDevice::OpenGL:
      PEL_LOG_INFO(u"Using GL Subsystem");
      break;
    case GraphicsDevice::DX9:
      PEL_LOG_INFO(u"Using DX9 Subsystem");
      if (Makers().dx9) {
        kind = BackEndKind::DX9;
      } else {
        PEL_LOG_INFO(u"DX9 failed to initialize, trying GL");
      }
      break;
    case GraphicsDevice::DX11:
      PEL_LOG_INFO(u"Using DX11 Subsystem");
      if (Makers().dx11) {
        kind = BackEndKind::DX11;
      } else {
        PEL_LOG_INFO(u"Cant load DX11, falling back to GL");
      }
      break;
    default:
      if (Makers().dx11) {
        PEL_LOG_INFO(u"Using DX11 Subsystem");
        kind = BackEndKind::DX11;
      } else {
        PEL_LOG_INFO(u"Using GL Subsystem as fallback");
      }
      break;
  }
  switch (kind) {
    case BackEndKind::DX11: TProcessWide<TGraphicsSubSystem>::Install(Makers().dx11()); break;
    case BackEndKind::DX9: TProcessWide<TGraphicsSubSystem>::Install(Makers().dx9()); break;
    case BackEndKind::GL: TProcessWide<TGraphicsSubSystem>::Install(MakeGL()); break;
  }
  return kind;
}

bool OpenGameWindow(TGameWindow& w, uint32_t flags, BackEndKind kind) {
  w.window = SDL_CreateWindow(w.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w.size.width,
                              w.size.height, flags);
  if (!w.window) {
    const std::u16string error = FromUtf8(SDL_GetError());
    PEL_LOG_ERROR(u"problem with SDL_SetVideoMode (%d, %d): %s. Make sure your screen color depth is set to 32 bit.",
                  w.size.width, w.size.height, error.c_str());
    return false;
  }
  if (kind == BackEndKind::GL && !w.glContext) w.glContext = SDL_GL_CreateContext(w.window);
  SetMainWindow(w.window);
  return true;
}

// The context goes before its window, and both are nulled so that a repeated call does nothing to
// them and a later OpenGameWindow can create a fresh context.
void CloseGameWindow(TGameWindow& w) {
  if (w.glContext) SDL_GL_DeleteContext(w.glContext);
  w.glContext = nullptr;
  if (w.window) SDL_DestroyWindow(w.window);
  w.window = nullptr;
  SetMainWindow(nullptr);
}

TSize WindowPixelSize(SDL_Window* window) {
  if (!window) return TSize();
  if (Makers().pixelSize) return Makers().pixelSize(window);
  TSize size;
  SDL_GetWindowSizeInPixels(window, &size.width, &size.height);
  return size;
}

// Only a start on DX11 walks the chain DX11, DX9, GL; a failed DX9 or GL start goes straight to
// the error. On return kind names the last back end tried, so callers must not keep their old
// copy.
bool InitDeviceWithFallback(TGameWindow& w, BackEndKind& kind, const std::function<bool(TSize)>& initRenderer) {
  const bool chained = kind == BackEndKind::DX11;
  bool ok = GetGraphicsSubSystem() && initRenderer(WindowPixelSize(w.window));
  if (!ok && chained) {
    PEL_LOG_INFO(u"DX11 failed to initialize, trying DX9");
    TProcessWide<TGraphicsSubSystem>::Install(Makers().dx9 ? Makers().dx9() : nullptr);
    kind = BackEndKind::DX9;
    ok = GetGraphicsSubSystem() && initRenderer(WindowPixelSize(w.window));
    if (!ok) {
      PEL_LOG_INFO(u"DX9 failed to initialize, trying GL");
      // The subsystem is removed before its window closes. The window is rebuilt because SDL needs
      // SDL_WINDOW_OPENGL at creation; w.flags itself stays unchanged.
      TProcessWide<TGraphicsSubSystem>::Uninstall();
      CloseGameWindow(w);
      kind = BackEndKind::GL;
      if (!OpenGameWindow(w, w.flags | SDL_WINDOW_OPENGL, kind)) return false;
      TProcessWide<TGraphicsSubSystem>::Install(MakeGL());
      ok = initRenderer(WindowPixelSize(w.window));
    }
  }
  if (!ok) {
    const std::u16string error = FromUtf8(SDL_GetError());
    PEL_LOG_ERROR(u"problem with initialization of graphics interface: %s", error.c_str());
    PEL_LOG_ERROR(u"Make sure graphics driver is up-to-date.");
    return false;
  }
  if (kind == BackEndKind::GL) {
    if (!w.glContext) w.glContext = SDL_GL_CreateContext(w.window);
    // Applies to the current context, so one must exist by now; 1 syncs buffer swaps to the
    // display's refresh.
    SDL_GL_SetSwapInterval(1);
  }
  // A still scene keeps its picture without drawing it again.
  GetGraphicsSubSystem()->LeaveOutStillFrames(true);
  return true;
}
