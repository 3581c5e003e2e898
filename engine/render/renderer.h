#pragma once
// The renderer: draws the cameras' view of the scene (meshes lit by a
// directional light with a shadow map, sky and fog, lines, trails, particles)
// and then the interface, at the end of every frame. It needs a current GL 3.3
// context (the Window makes one); headless runs have no renderer.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/picture.h"
#include "engine/render/mesh_data.h"
#include "engine/render/ui_painter.h"
#include "engine/service.h"

namespace engine {

class Engine;
class Window;

struct RendererOptions {
  int shadowMapSize = 1024;
  float shadowDistance = 45.0f;  // metres from the camera that get shadows
  // The map for the next frame is drawn at the end of this one. With two, it
  // goes into the one not being sampled, so the rasteriser never waits for the
  // frame's own drawing to finish first; one saves its memory.
  int shadowMaps = 1;
  bool glesShaders = false;      // compile the shaders as GLSL ES 3.00
  // Every fragment shader replaced by one that writes a constant: the same
  // geometry, passes and draw calls at the least shading cost (benchmarks).
  bool floorShaders = false;
  // Shadow taps only on meshes a caster in the map can shade, fog only on those
  // reaching past its start: the same picture for less work per pixel (off
  // only to compare against).
  bool cullShaderFeatures = true;
  // The frame time the automatic render scale (Engine::renderScale 0) keeps to.
  double frameBudget = 1.0 / 60.0;
};

struct FrameStats {
  int meshes = 0;        // mesh renderers drawn (main pass)
  int drawCalls = 0;     // all passes
  long triangles = 0;    // all passes
  int uiQuads = 0;
  int particles = 0;  // drawn: those in view
  int shadowedMeshes = 0;  // drawn with shadow taps (main pass)
  int foggedMeshes = 0;    // drawn with fog (main pass)
  int splitCells = 0;      // ground cells with taps only on the part a shadow can reach
  // Made since the last frame was drawn.
  int programsBuilt = 0;
  int textureUploads = 0;
  long textureBytes = 0;
  int bufferGrows = 0;
};

class Renderer : public Service {
 public:
  // The window's context must be current. Throws std::runtime_error when the
  // shaders don't build or the font is missing.
  Renderer(Engine& engine, Window* window, const RendererOptions& options = {});
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The running engine's renderer; null in headless runs.
  static Renderer* find(Engine& engine);

  void render() override;  // draws into the back buffer
  void present();          // shows it (swaps the window)
  void finish();           // waits until the GL has drawn everything (benchmarks)
  // The picture last drawn, read back from the back buffer (call before present).
  bool readPixels(Picture& out) const;

  // Textures by name. Names not registered are asked of the source on first
  // use; a name nobody knows draws white and is logged once.
  using TextureSource = std::function<bool(std::string_view name, Picture& out)>;
  void setTextureSource(TextureSource source);
  void registerTexture(const std::string& name, const Picture& image);
  bool hasTexture(std::string_view name);  // loads it if it can
  // Textures held on the GL side (plain white included); names whose pictures
  // are alike share one.
  int textureCount() const;
  // Extra meshes by name, next to the built-in ones.
  void registerMesh(const std::string& name, const MeshData& mesh);

  // Interface layers drawn after the 3D view, in the order added.
  using InterfaceLayer = std::function<void(UiPainter&)>;
  void addInterfaceLayer(InterfaceLayer layer);

  const std::string& glRendererName() const;
  const std::string& glVersion() const;
  const FrameStats& stats() const;
  // The render scale the last frame was drawn at (Engine::renderScale, or the
  // automatic choice).
  float renderScale() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
