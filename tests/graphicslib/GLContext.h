// Test and benchmark helper: a private Xvfb display with an SDL window and
// an OpenGL compatibility context on Mesa's software renderer (llvmpipe).
// No gtest here, so benchmarks can use it too.
#pragma once

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/foundation/XvfbServer.h"

// The display, window and context shared by the GL tests of one process.
class TGLTestContext {
 public:
  static constexpr int32_t kWidth = 64;
  static constexpr int32_t kHeight = 64;

  // Started on first use; null with `reason` when it cannot be had. The
  // window and context are opened again when SDL video was quit under them
  // (a test of the dummy driver ends with SDL_Quit) or Release closed them.
  static TGLTestContext* Get(std::string& reason) {
    TGLTestContext& context = Instance();
    if (context.mContext && SDL_WasInit(SDL_INIT_VIDEO) == 0) context.Forget();
    if (!context.mContext && context.mServerUp && context.mReason.empty()) context.Open();
    reason = context.mReason;
    return context.mContext ? &context : nullptr;
  }

  // Closes the window and the context and gives SDL video back, so later
  // tests find SDL as they would without GL tests before them; the X server
  // stays for the next Get.
  static void Release() { Instance().Close(); }

  SDL_Window* Window() const { return mWindow; }

  ~TGLTestContext() {
    Close();
    mServer.Stop();
  }

 private:
  static TGLTestContext& Instance() {
    static TGLTestContext context;
    return context;
  }

  TGLTestContext() {
    const std::string program = TXvfbServer::FindProgram();
    if (program.empty()) {
      mReason = "Xvfb is not installed (Debian package xvfb); GL not tested";
      return;
    }
    std::string error;
    if (!mServer.Start(program, error)) {
      mReason = "no X server could be started: " + error;
      return;
    }
    mServerUp = true;
    Open();
  }

  void Close() {
    if (mVideo && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
      if (mContext) SDL_GL_DeleteContext(mContext);
      if (mWindow) SDL_DestroyWindow(mWindow);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    Forget();
  }

  // SDL_Quit destroyed the window and closed the display under the context.
  void Forget() {
    mVideo = false;
    mWindow = nullptr;
    mContext = nullptr;
  }

  // SDL video on x11 with the window and the context. The environment's
  // video driver (the tests' default is dummy) is put back once SDL has
  // read it.
  void Open() {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    int init = 0;
    {
      TVideoDriverScope x11;
      init = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    if (init != 0) {
      mReason = std::string("SDL video on x11 failed: ") + SDL_GetError();
      return;
    }
    mVideo = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    mWindow = SDL_CreateWindow("pellucine gl test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!mWindow) {
      mReason = std::string("no OpenGL window: ") + SDL_GetError();
      return;
    }
    mContext = SDL_GL_CreateContext(mWindow);
    if (!mContext) {
      mReason = std::string("no OpenGL context: ") + SDL_GetError();
      return;
    }
    SDL_GL_MakeCurrent(mWindow, mContext);
    PinLoadedLibraries();
  }

  // The driver libraries are unloaded when the display closes; the leak
  // checker runs later and could then no longer name them. Pinning keeps
  // them mapped, so the suppressions of GLTestSupport.cpp apply.
  static void PinLoadedLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
          if (info->dlpi_name && info->dlpi_name[0] != '\0') dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
          return 0;
        },
        nullptr);
  }

  TXvfbServer mServer;
  bool mServerUp = false;
  bool mVideo = false;
  SDL_Window* mWindow = nullptr;
  SDL_GLContext mContext = nullptr;
  std::string mReason;
};

