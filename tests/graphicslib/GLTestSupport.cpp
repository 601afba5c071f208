// LeakSanitizer suppressions of the graphics test program: SDL's video start
// opens the session bus (libdbus keeps a few blocks until a shutdown this SDL
// never calls), and the X, GLX and Mesa driver libraries keep caches for the
// life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libX11.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libGLX.so\n"
         "leak:libGL.so\n"
         "leak:swrast_dri.so\n"
         "leak:libgallium\n"
         "leak:libLLVM\n"
         "leak:libglapi.so\n";
}
