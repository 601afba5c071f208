// The scripts' `graphics` table and the engine libraries opened with it.
//
// OpenGraphicsLibrary, the second step of the script start: in
// network-file mode first the redirection of game files
// (lua/objects/GameFileAccess.h); then GraphicsFunctionTable (1024 chains
// of the one-at-a-time hash) filled from the registration rows, the globals
// `sha1` and `md5`, the metatable "Pellucine.TGraphics" with the same rows
// over the empty global table `graphics`, then `system`, `steam` and
// `galaxy` (lua/system/SystemLibrary.h) and the global `setDelay`.
//
// Reading a field of `graphics` serves the functions by name (string keys
// only); writing one sets the properties ("matrix1", "textMatrix",
// "fontShader", "fontShaderIndizes", "clipboard", "font"), which live in
// TGraphicsProperties for the whole process. The drawing functions draw
// through the graphics interface (graphicslib/GraphicsInterface.h) and are
// meant for the frame's draw hooks (addDrawFunc; game/FramePaint.h).
//
// Main thread, on the global Lua state, once per state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;
struct luaL_Reg;
class TPelObjRef;
class TPictureIO;
class TFramebuffer;
class TMovie;
class TShader;
class TTexture;
class TLuaTextScrollPane;

inline constexpr const char* kGraphicsMetatableName = "Pellucine.TGraphics";
// The scripts' own pictures (GraphicsPictures.cpp): one TPictureIO each.
inline constexpr const char* kPictureMetatableName = "Pellucine.Sprite";
// Frame buffers and buffers of scripts (GraphicsBuffers.cpp).
inline constexpr const char* kFramebufferMetatableName = "Pellucine.TFramebuffer";
inline constexpr const char* kBufferMetatableName = "Pellucine.TBuffer";
// The scripts' movies (GraphicsMovies.cpp): one TMovie each.
inline constexpr const char* kMovieMetatableName = "Pellucine.TMovie";

// The properties scripts write (never saved).
struct TGraphicsProperties {
  // Nine numbers: a column-major 2D transform multiplied into every view.
  std::vector<float> matrix1;
  // Nine numbers: drawn text positions are kept inside the render area.
  std::vector<float> textMatrix;
  // 1-based script shader of TrueType text; 0: the built-in one.
  int32_t fontShader = 0;
  std::vector<int32_t> fontShaderIndizes;
};
TGraphicsProperties& GraphicsProperties();

void OpenGraphicsLibrary(lua_State* L);

// matrix1 when it holds nine numbers; false otherwise (the Lua host's
// GetGraphicsMatrix).
bool GetGraphicsMatrix(float (&matrix)[9]);

// The drawing and font functions of the table (GraphicsDrawing.cpp).
int DrawFontFunction(lua_State* L);
int DrawBoxFunction(lua_State* L);
int DrawGradientFunction(lua_State* L);
int DrawLineFunction(lua_State* L);
int PerformLinebreaksFunction(lua_State* L);
int FontDimensionFunction(lua_State* L);
int FontLineHeightFunction(lua_State* L);
int FontColorFunction(lua_State* L);
// Pushes the function of the row called `name` (a userdata's methods, read
// before its fields); false, with nothing pushed, when no row has the name.
bool PushMethodRow(lua_State* L, const luaL_Reg* rows, std::string_view name);
// The scripts' pictures (GraphicsPictures.cpp). A Sprite's methods are
// `new` and `clear`; it reads position, width and height and takes blend,
// path and position.
void RegisterPictureMetatable(lua_State* L);
// The picture of the Sprite at `index`; the argument error "'Sprite'
// expected" for any other value.
TPictureIO& CheckPictureArg(lua_State* L, int index);
int LoadFromFileFunction(lua_State* L);
int LoadMemoryPngFunction(lua_State* L);
int LoadMemoryWebpFunction(lua_State* L);
int LoadMemoryJpgFunction(lua_State* L);
int DrawSpriteFunction(lua_State* L);
int DrawSpriteWithNineRectFunction(lua_State* L);
// Script frame buffers (`bind`) and buffers (`bind`, `update`), each
// owning one back-end object (GraphicsBuffers.cpp).
void RegisterBufferMetatables(lua_State* L);
// The frame buffer of the userdata at `index` (null once collected); the
// standard argument error for any other value.
TFramebuffer* CheckFramebufferArg(lua_State* L, int index);
int CreateFramebufferFunction(lua_State* L);
int BindFramebufferFunction(lua_State* L);
int CreateBufferFunction(lua_State* L);
int CreateIndexBufferFunction(lua_State* L);
int OrthogonalFunction(lua_State* L);
// The script shaders (GraphicsShaders.cpp).
int ShaderUniformFunction(lua_State* L);
int ShaderAddressHandlingFunction(lua_State* L);
int ShaderUseFunction(lua_State* L);
int ShaderAttribFunction(lua_State* L);
int ShaderDrawCallbackFunction(lua_State* L);
int ShaderCallbackFunction(lua_State* L);
int BindCurrentTextureFunction(lua_State* L);
int SetupOffsetsFunction(lua_State* L);
int DrawIndexedFunction(lua_State* L);
int TransferModeFunction(lua_State* L);
int ClearFunction(lua_State* L);
// The uniform of a number list by its length (2, 3, 4: vectors; 9, 16:
// matrices); other lengths set nothing. A name longer than "_t_" that
// begins with it binds the picture at `path` (a leading "pelpath:"
// dropped) to the sampler of the rest of the name; other names set nothing.
void SetShaderUniformList(TShader& shader, const char* name, const std::vector<float>& values);
void SetShaderTexture(TShader& shader, std::string_view name, std::string_view path);
// The renderer's quad callback (TRendererHooks::shaderDrawCallback): the
// global `name` called with one reused table of the quad's 16 numbers and
// the texture's size; the texture is current for bindCurrentTexture.
void RunShaderDrawCallback(const char* name, const float* quad, float width, float height, TTexture* texture);
// The loaded script program of a 1-based number, else null; before an
// entity is drawn with it, its shader callback gets the entity's object.
TShader* GetScriptShader(int32_t number);
void RunShaderCallback(int32_t number, const TPelObjRef& object);
// The scripts' movies (GraphicsMovies.cpp). A TMovie's methods are `draw`,
// `finish`, `seek`, `getDuration`, `getTime`, `pause` and `resume`; it reads
// width and height and takes loop, blend and color.
void RegisterMovieMetatable(lua_State* L);
// The movie of the TMovie at `index`, null once finished; the standard
// argument error for any other value.
TMovie* CheckMovieArg(lua_State* L, int index);
int MovieOpenFunction(lua_State* L);
int PlayObjectMovieFunction(lua_State* L);
int OpenedVideosFunction(lua_State* L);
// Running animations and characters (GraphicsAnimations.cpp).
int InstantiateAnimationFunction(lua_State* L);
int DrawAnimationFunction(lua_State* L);
int GetCurrentSpritePathFunction(lua_State* L);
int GetAnimationSizeFunction(lua_State* L);
int GetAnimationInnerSizeFunction(lua_State* L);
int GetCurrentAnimationFunction(lua_State* L);
int GetCharacterTextPositionFunction(lua_State* L);
int SetSpineTimeFunction(lua_State* L);
int SetSpineSlotFunction(lua_State* L);
// The particle system of a scene object, borrowed (GraphicsParticles.cpp).
int GetParticlesFunction(lua_State* L);
// The draw functions of the frame and the render hooks (GraphicsHooks.cpp).
int AddDrawFuncFunction(lua_State* L);
int RemoveDrawFuncFunction(lua_State* L);
int LightmapCallbackFunction(lua_State* L);
int RegisterRenderHookFunction(lua_State* L);

// ---- text scroll panes (GraphicsScrollPanes.cpp, TextScrollPanes.h) ----
// "Pellucine.TextScrollPane": one pane each, made by createTextScrollPane.
inline constexpr const char* kTextScrollPaneMetatableName = "Pellucine.TextScrollPane";
void RegisterTextScrollPaneMetatable(lua_State* L);
int CreateTextScrollPaneFunction(lua_State* L);
// The pane of the userdata at `index`; null for any other value and once
// the pane is destroyed.
TLuaTextScrollPane* ToTextScrollPane(lua_State* L, int index);
