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

  // Started on first use; null with `reason` when it cannot be had.
  static TGLTestContext* Get(std::string& reason) {
    static TGLTestContext context;
    reason = context.mReason;
    return context.mContext ? &context : nullptr;
  }

  SDL_Window* Window() const { return mWindow; }

  ~TGLTestContext() {
    if (mContext) SDL_GL_DeleteContext(mContext);
    if (mWindow) SDL_DestroyWindow(mWindow);
    if (mVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    mServer.Stop();
  }

 private:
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
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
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
  bool mVideo = false;
  SDL_Window* mWindow = nullptr;
  SDL_GLContext mContext = nullptr;
  std::string mReason;
};

