#!/usr/bin/env bash
# Installs every Debian package the player, its tools and its tests need.
# Safe to run again: it installs only what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache python3 pkg-config
  # the linker of ossel-check, which puts the functions a run calls side by
  # side, and the counter that lists them (scripts/ossel-tool-order.sh)
  lld valgrind
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libx11-dev zlib1g-dev librapidxml-dev rapidjson-dev
  # stored Ossel code, binary project data: whole-buffer inflation (zlib1g-dev tells a broken stream's fault)
  libdeflate-dev
  xvfb xauth x11-apps
  # the player's message boxes (SDL shows them through zenity when its own X11
  # box has no fonts) and its folder chooser
  zenity
  # the desktop opener of web addresses (xdg-open) for startDefaultBrowser
  xdg-utils
  # renderer: GLEW and Mesa's software OpenGL under Xvfb
  libglew-dev libgl1-mesa-dri libglx-mesa0 mesa-utils xdotool
  # pictures and fonts
  libpng-dev libwebp-dev libturbojpeg0-dev libjpeg62-turbo-dev libgif-dev
  librsvg2-dev libswscale-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  # Ossel lexer and parser: the ANTLR tool (Java) and its C++ runtime
  antlr4 default-jre-headless libantlr4-runtime-dev
  # fuzzing and the reference of the script benchmarks
  clang libclang-rt-14-dev lua5.3
  # reference of the walkable-area triangulation in its tests and benchmark only
  libcgal-dev
  # 2D physics of the scene runtime
  libbox2d-dev
  # the speed reference of the sprite and empty-frame benchmarks (run, never linked)
  love
  # Lua host: Debian's Lua 5.3 built as C++ (liblua5.3-c++), so a Lua error unwinds our frames
  liblua5.3-dev
  # its LuaSocket cores, linked from their static archives, and Lua modules, built in
  lua-socket-dev
  # library modules of the script commands: lfs and rex_pcre2 (static archives) and our curl module
  lua-filesystem-dev lua-rex-pcre2-dev libpcre2-dev libcurl4-openssl-dev
  # the tags of script functions in savegames (HMAC-SHA-256) and their per-user key
  libssl-dev
  # sound and movies: OpenAL Soft, Vorbis, Opus and FFmpeg 5.1
  libopenal-dev libvorbis-dev libopusfile-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  # sound fixtures made at test time (oggenc, opusenc, ffmpeg) and measured (sox)
  vorbis-tools opus-tools ffmpeg sox
  # 3D models
  libassimp-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
