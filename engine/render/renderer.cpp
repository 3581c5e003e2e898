#include "engine/render/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/font.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/render/cell_grid.h"
#include "engine/render/gl.h"
#include "engine/render/shaders.h"
#include "engine/render/ui_batch.h"
#include "engine/render/window.h"
#include "engine/render_components.h"
#include "engine/ui.h"

namespace engine {
namespace {

// With is_transparent and std::equal_to<>, a map keyed by std::string can be searched with a
// string_view without building a string for every lookup.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using NameMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

// A mesh's buffers with what culling and batching need to know about it. lowDetail is an index
// into the same mesh list, or -1 for none.
struct GpuMesh {
  gl::VertexArray vao;
  gl::Buffer vertices, indices;
  GLsizei indexCount = 0;
  glm::vec3 boundsMin{0}, boundsMax{0};
  bool twoSided = false;
  bool flat = false;  // every triangle's normals alike: lit per vertex
  int lowDetail = -1;  // a coarser mesh for objects small on screen
  int gridCells = 0;   // the built-in plane: cells per side, a row of cells after another
};

// Sent to the GPU as it stands: six vec4s, 96 bytes, read by vertex attributes 3 to 8. A change
// here must be matched in addMesh and bindInstances.
struct Instance {
  glm::mat4 model;
  glm::vec4 color;
  glm::vec4 params;  // tiling, unlit, receives shadows
};

// What gets sorted in place of the much larger Instance. instance indexes both the instances and
// the spheres list; depth is filled in for blended items and holds a squared distance.
struct MeshItem {
  std::uint64_t key;
  float depth;
  std::uint32_t instance;
};

struct Sphere {
  glm::vec3 centre;
  float radius;
};

// The six planes of a view-projection (GL clip space), normals pointing in.
struct Frustum {
  // xyz is the unit normal and w the offset, so dot(xyz, point) + w is the signed distance,
  // positive inside.
  glm::vec4 planes[6];
  explicit Frustum(const glm::mat4& m) {
    // glm stores columns, so m[column][row]: these gather the matrix's four rows.
    glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]), r1(m[0][1], m[1][1], m[2][1], m[3][1]);
    glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]), r3(m[0][3], m[1][3], m[2][3], m[3][3]);
    // A point is inside when -w <= x <= w in clip space. Written as w + x >= 0 and w - x >= 0 this
    // gives row 3 plus and minus row 0, and likewise for y and z.
    glm::vec4 p[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < 6; ++i) planes[i] = p[i] / glm::length(glm::vec3(p[i]));
  }
  // The test is conservative: a sphere just outside a corner may pass, but one that reaches into
  // the view isn't refused.
  bool sees(const Sphere& s) const {
    for (const glm::vec4& p : planes)
      if (glm::dot(glm::vec3(p), s.centre) + p.w < -s.radius) return false;
    return true;
  }
};

struct DrawnParticle {
  glm::vec4 posSize;
  glm::vec4 color;
  glm::vec4 extra;
};

// A particle's corners carry its data, four for a square and three for a round
// one: the software rasteriser's geometry stage runs an instanced draw once per
// instance, over a thousand instructions each, where one plain draw shades all
// the corners in batches.
struct ParticleVertex {
  glm::vec2 corner;
  DrawnParticle particle;
};

struct RibbonVertex {
  glm::vec3 pos;
  glm::vec2 uv;
  glm::vec4 color;
};

// One ribbon's stretch of the shared vertex list, with the texture to draw it with.
struct RibbonDraw {
  std::uint32_t texture;
  GLint first;
  GLsizei count;
};

glm::mat4 localMatrix(const Transform& t) {
  glm::mat4 m = glm::mat4_cast(t.localRotation());
  glm::vec3 s = t.localScale();
  // Scaling the rotation's columns gives rotation times scale without a matrix product; the
  // position then goes into the fourth column.
  m[0] *= s.x;
  m[1] *= s.y;
  m[2] *= s.z;
  m[3] = glm::vec4(t.localPosition(), 1);
  return m;
}

// Gives -1 for a uniform the linked program doesn't have, and GL ignores a value set at -1.
GLint uniform(const gl::Program& p, const char* name) {
  return glGetUniformLocation(p.id(), name);
}

}  // namespace

struct Renderer::Impl {
  Engine& engine;
  Window* window;
  RendererOptions options;
  gl::Dialect dialect;
  std::string rendererName, version;
  FrameStats stats;

  gl::Program depth, sky, particle, ribbonProgram;

  // The lit shader per combination of what a draw uses, built on first use.
  enum LitFeature : unsigned {
    kLit = 1,
    kShadowed = 2,
    kFog = 4,
    kTextured = 8,
    kCutout = 16,
    kFlat = 32,
    kTwoSided = 64
  };
  struct LitProgram {
    gl::Program program;
    GLint viewProj = -1, lightViewProj = -1, normalBias = -1, cameraPos = -1, lightDir = -1,
          lightColor = -1, ambient = -1, shadowStrength = -1, alphaCut = -1, fog = -1,
          fogColor = -1;
    std::uint64_t stamp = 0;  // the camera pass its uniforms were last set for
  };
  LitProgram litPrograms[128];
  // What every lit program is given in one camera pass.
  struct LitFrame {
    glm::mat4 viewProj{1.0f}, lightViewProj{1.0f};
    glm::vec3 lightDir{0, -1, 0}, lightColor{0}, ambient{1}, cameraPos{0}, fog{0}, fogColor{0};
    float shadowStrength = 0, normalBias = 0;
    bool shadows = false;
  } litFrame;
  // Counts camera passes and is raised before a pass draws, so a fresh program's stamp of 0 can't
  // match and its uniforms get set.
  std::uint64_t litStamp = 0;
  // The feature bits of the lit program now bound, or -1 when something else may be. Code that
  // binds another program between lit draws has to reset it.
  int litCurrent = -1;
  gl::VertexArray emptyVao;
  gl::Buffer instanceBuffer;
  // In bytes, not instances, like the two capacities for particles and ribbons.
  std::size_t instanceCapacity = 0;

  // Each frame draws with the shadow map made at the end of the last frame
  // (shadows trail the scene by one frame) and then makes the next: into the
  // same map, or with RendererOptions::shadowMaps 2 into the other in turn.
  struct ShadowMap {
    gl::Texture texture;
    gl::Framebuffer fbo;
    glm::mat4 lightViewProj{1.0f};
    CellGrid casters;  // where the casters drawn into it lie
  };
  ShadowMap shadowMaps[2];
  int shadowMapCount = 1;
  int shadowCurrent = 0;
  // True when the current map was made at the end of the last frame and can be sampled in this
  // one.
  bool shadowReady = false;
  glm::mat4 lightViewProj{1.0f};  // of the map being drawn into or sampled

  // Positions here are the mesh ids used in batch keys, so entries are replaced in place and not
  // removed.
  std::vector<GpuMesh> meshes;
  NameMap<std::uint32_t> meshIds;
  // Names already warned about, so a missing mesh is logged once instead of every frame.
  NameMap<std::uint32_t> missingMeshes;

  struct Tex {
    gl::Texture texture;
    bool hasAlpha = false;
    bool shared = false;  // a source's picture, drawn for every name whose picture it is
    std::uint64_t spriteRevision = 0;  // of the registry's picture it was made from
  };
  std::vector<Tex> textures;  // 0 is plain white
  // The source's pictures by content: one texture for names that give the same
  // picture (an old short name and the registry's), not a copy for each.
  struct PictureKey {
    // The sizes are part of the key because a 2x8 and a 4x4 picture can have the same bytes. The
    // defaulted comparison gives std::map its order.
    int width, height;
    std::uint64_t hash[2];
    auto operator<=>(const PictureKey&) const = default;
  };
  std::map<PictureKey, std::uint32_t> sharedTextures;
  struct TexName {
    std::uint32_t id = 0;  // 0: not found (drawn white)
    double retryAt = 0;    // real time to look again for a missing one
    bool fromSprite = false;
  };
  NameMap<TexName> textureIds;
  TextureSource source;

  // Per-frame lists, reused.
  std::vector<Instance> instances, sorted;
  std::vector<MeshItem> opaque, transparent;      // everything gathered
  std::vector<MeshItem> drawOpaque, drawBlended;  // what one camera sees
  std::vector<Sphere> spheres;                    // per instance
  float lodPixels = 0;                            // screen pixels per metre at 1 m, main camera
  glm::vec3 lodEye{0};
  std::vector<Camera*> cameras;
  std::vector<DrawnParticle> particles;
  std::vector<ParticleVertex> particleVertices;
  std::vector<std::uint32_t> particleIndexList;
  std::vector<RibbonVertex> ribbon;
  std::vector<RibbonDraw> ribbonDraws;
  std::vector<const ParticleSystem*> particleSystems;
  std::vector<LineRenderer*> lines;
  std::vector<TrailRenderer*> trails;
  const Light* light = nullptr;
  const Sky* skyComp = nullptr;
  // The box round this frame's casters in world space, meaningful only while anyCaster is set.
  glm::vec3 casterMin{0}, casterMax{0};
  bool anyCaster = false;

  gl::VertexArray particleVao, ribbonVao;
  gl::Buffer particleBuffer, particleIndices, ribbonBuffer;
  std::size_t particleCapacity = 0, particleIndexCapacity = 0, ribbonCapacity = 0;

  std::unique_ptr<UiBatch> ui;
  std::vector<InterfaceLayer> layers;

  // Below scale 1 the cameras draw into this target, scaled up onto the screen
  // before the interface.
  struct SceneTarget {
    gl::Texture color;
    gl::Renderbuffer depth;
    gl::Framebuffer fbo;
    glm::ivec2 size{0};
  } target;
  float scale = 1.0f;      // as drawn in the last frame
  float autoScale = 1.0f;  // the automatic choice
  // The last frames' times for the automatic scale, and how many are in.
  std::array<float, 60> frameTimes{};
  // The slot the next time goes into; the scale is judged when it reaches the array's size.
  std::size_t frameTimeCount = 0;

  Impl(Engine& e, Window* w, const RendererOptions& o)
      : engine(e),
        window(w),
        options(o),
        dialect(o.glesShaders ? gl::Dialect::Es300 : gl::Dialect::Desktop330) {}

  // ---------------------------------------------------------------- resources

  void init() {
    rendererName = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Asked only of a stencil there is: the size of a missing one is an error.
    GLint stencilType = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &stencilType);
    if (stencilType != GL_NONE)
      glGetFramebufferAttachmentParameteriv(
          GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &windowStencilBits);
    auto frag = [&](const char* f) { return options.floorShaders ? shaders::kFloorFragment : f; };
    depth = gl::buildProgram(dialect, "depth", shaders::kDepthVertex, shaders::kDepthFragment);
    sky = gl::buildProgram(dialect, "sky", shaders::kSkyVertex, frag(shaders::kSkyFragment));
    particle = gl::buildProgram(dialect, "particle", shaders::kParticleVertex,
                                frag(shaders::kParticleFragment));
    ribbonProgram =
        gl::buildProgram(dialect, "ribbon", shaders::kRibbonVertex, frag(shaders::kRibbonFragment));
    emptyVao = gl::makeVertexArray();
    instanceBuffer = gl::makeBuffer();

    Picture white{1, 1, {255, 255, 255, 255}};
    textures.push_back({});
    upload(textures[0], white);

    // Shadow maps with hardware comparison (bilinear PCF where the driver has it).
    shadowMapCount = std::clamp(options.shadowMaps, 1, 2);
    for (int i = 0; i < shadowMapCount; ++i) {
      ShadowMap& sm = shadowMaps[i];
      sm.texture = gl::makeTexture();
      glBindTexture(GL_TEXTURE_2D, sm.texture.id());
      // 16 bits resolve a couple of millimetres across the light's range, far
      // finer than a shadow texel, at half the memory of 24.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, options.shadowMapSize,
                   options.shadowMapSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
      glBindTexture(GL_TEXTURE_2D, 0);
      sm.fbo = gl::makeFramebuffer();
      glBindFramebuffer(GL_FRAMEBUFFER, sm.fbo.id());
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, sm.texture.id(),
                             0);
      GLenum none = GL_NONE;
      glDrawBuffers(1, &none);
      glReadBuffer(GL_NONE);
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error("renderer: shadow framebuffer incomplete");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    for (const char* name : {"box", "sphere", "capsule", "cylinder", "plane", "cone", "quad"})
      addMesh(name, makeBuiltinMesh(name));
    meshIds.emplace("cube", meshIds.at("box"));
    meshes[meshIds.at("plane")].gridCells = kPlaneCells;
    // Coarse versions of the round meshes for figures far away or small.
    addMesh("sphere@low", makeSphereMesh(10, 6));
    addMesh("capsule@low", makeCapsuleMesh(10, 2));
    addMesh("cylinder@low", makeCylinderMesh(10));
    addMesh("cone@low", makeConeMesh(10));
    for (const char* name : {"sphere", "capsule", "cylinder", "cone"})
      meshes[meshIds.at(name)].lowDetail = int(meshIds.at(std::string(name) + "@low"));

    // Particles: their corners, each carrying its particle, and the triangles' indices.
    particleVao = gl::makeVertexArray();
    particleBuffer = gl::makeBuffer();
    particleIndices = gl::makeBuffer();
    glBindVertexArray(particleVao.id());
    glBindBuffer(GL_ARRAY_BUFFER, particleBuffer.id());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), nullptr);
    for (GLuint i = 0; i < 3; ++i) {
      glEnableVertexAttribArray(1 + i);
      glVertexAttribPointer(
          1 + i, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
          reinterpret_cast<void*>(offsetof(ParticleVertex, particle) + sizeof(glm::vec4) * i));
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, particleIndices.id());
    ribbonVao = gl::makeVertexArray();
    ribbonBuffer = gl::makeBuffer();
    glBindVertexArray(ribbonVao.id());
    glBindBuffer(GL_ARRAY_BUFFER, ribbonBuffer.id());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(RibbonVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(RibbonVertex),
                          reinterpret_cast<void*>(offsetof(RibbonVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(RibbonVertex),
                          reinterpret_cast<void*>(offsetof(RibbonVertex, color)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    UISystem::get(engine).setFontMetrics(makeFontMetrics(FontAtlas::shared()));
    ui = std::make_unique<UiBatch>(dialect, options.floorShaders, FontAtlas::shared(),
                                   [this](std::string_view name) { return textureFor(name); });
    instances.reserve(1024);
    sorted.reserve(1024);
    opaque.reserve(1024);
    drawOpaque.reserve(1024);
    drawBlended.reserve(256);
    spheres.reserve(1024);
    transparent.reserve(256);
  }

  // Fills or refills a texture. An existing GL texture is kept, so ids and cached entries that
  // lead to it stay valid.
  static void upload(Tex& t, const Picture& img) {
    if (!t.texture) t.texture = gl::makeTexture();
    t.hasAlpha = false;
    // Looks at the alpha bytes and stops at the first clear one. From 250 up counts as opaque, so
    // slight noise doesn't turn a mesh into a cutout.
    for (std::size_t i = 3; i < img.rgba.size(); i += 4)
      if (img.rgba[i] < 250) {
        t.hasAlpha = true;
        break;
      }
    glBindTexture(GL_TEXTURE_2D, t.texture.id());
    gl::uploadMipmapped(GL_RGBA8, GL_RGBA, 4, img.width, img.height, img.rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    GL_LINEAR_MIPMAP_NEAREST);  // bilinear from one level: half the fetches of
                                                // trilinear on a software rasteriser
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
  }

  // Null when there is no registry, no such sprite, or a sprite without a size yet, so callers
  // have one case to handle.
  const Sprite* spriteNamed(std::string_view name) const {
    auto* reg = engine.service<SpriteRegistry>();
    const Sprite* sp = reg ? reg->find(name) : nullptr;
    return sp && sp->width > 0 && sp->height > 0 ? sp : nullptr;
  }

  static Picture pictureOf(const Sprite& sp) { return {sp.width, sp.height, sp.rgba}; }

  // A registered texture, a sprite of the UI registry (made again when its
  // pixels are replaced, as a downloaded picture is), or one from the source.
  // A name nobody has is logged once and looked for again each second.
  std::uint32_t textureId(std::string_view name) {
    // No name means plain white without a warning; this is the way untextured materials go.
    if (name.empty()) return 0;
    auto it = textureIds.find(name);
    if (it != textureIds.end()) {
      TexName& t = it->second;
      // Textures from the source or registered directly don't change by themselves, so they need
      // no further check.
      if (t.id != 0 && !t.fromSprite) return t.id;
      if (t.id != 0) {
        const Sprite* sp = spriteNamed(name);
        // The revision shows that the pixels were replaced. If the sprite has gone, the texture
        // keeps its last picture.
        if (sp && sp->revision != textures[t.id].spriteRevision) {
          upload(textures[t.id], pictureOf(*sp));
          textures[t.id].spriteRevision = sp->revision;
        }
        return t.id;
      }
      // A name that failed at 3.0 s gives white until 4.0 s, so the source isn't asked for it on
      // each draw.
      if (engine.realtimeSinceStartup() < t.retryAt) return 0;
      // Set before loading, so a repeated failure waits another second.
      t.retryAt = engine.realtimeSinceStartup() + 1.0;
      return (t.id = load(name, t));
    }
    TexName fresh;
    fresh.retryAt = engine.realtimeSinceStartup() + 1.0;
    fresh.id = load(name, fresh);
    if (fresh.id == 0)
      Log::warning("renderer: no texture named \"" + std::string(name) + "\"; drawing it white");
    // Failures are stored too: later lookups then take the quiet retry path above instead of
    // logging again.
    textureIds.emplace(std::string(name), fresh);
    return fresh.id;
  }

  // Two independent 64-bit hashes of the pixels: pictures alike in both are the same.
  static PictureKey keyOf(const Picture& img) {
    std::uint64_t a = 14695981039346656037ull, b = 0x9E3779B97F4A7C15ull;
    auto mix = [&](std::uint64_t v) {
      a = (a ^ v) * 1099511628211ull;
      b = (b + v + 1) * 0xFF51AFD7ED558CCDull;
      b ^= b >> 29;
    };
    // Read 8 bytes at a time, then the rest singly: a 3x1 picture has 12 bytes, one word and 4
    // single bytes. memcpy avoids a misaligned read.
    const std::size_t n = img.rgba.size(), words = n / 8;
    for (std::size_t i = 0; i < words; ++i) {
      std::uint64_t v;
      std::memcpy(&v, img.rgba.data() + i * 8, 8);
      mix(v);
    }
    for (std::size_t i = words * 8; i < n; ++i) mix(img.rgba[i]);
    mix(n);
    return {img.width, img.height, {a, b}};
  }

  // Finds pixels for a name and turns them into a texture id, 0 on failure. A sprite comes before
  // the source. It also notes in entry where the picture came from, which decides how textureId
  // treats it later.
  std::uint32_t load(std::string_view name, TexName& entry) {
    Picture img;
    const Sprite* sp = spriteNamed(name);
    if (sp) img = pictureOf(*sp);
    if (img.empty() && !(source && source(name, img) && !img.empty())) return 0;
    entry.fromSprite = sp != nullptr;
    PictureKey key{};
    // Sprites aren't shared: their texture is overwritten when the sprite changes, which would
    // change the other names' picture as well.
    if (!sp) {
      key = keyOf(img);
      if (auto it = sharedTextures.find(key); it != sharedTextures.end()) return it->second;
    }
    // The id is the position about to be filled. Textures aren't erased, so it stays right.
    auto id = std::uint32_t(textures.size());
    textures.push_back({});
    upload(textures.back(), img);
    if (sp) {
      textures.back().spriteRevision = sp->revision;
    } else {
      textures.back().shared = true;
      sharedTextures.emplace(key, id);
    }
    return id;
  }

  UiBatch::TextureRef textureFor(std::string_view name) {
    // textureId may add to the vector, so the reference is taken from its result and not kept
    // across another lookup.
    const Tex& t = textures[textureId(name)];
    return {t.texture.id()};
  }

  // Uploads a mesh and records its vertex layout in a vertex array. An existing name keeps its id
  // and gets the new mesh; gridCells and lowDetail then start from their defaults.
  void addMesh(const std::string& name, const MeshData& data) {
    GpuMesh m;
    m.vao = gl::makeVertexArray();
    m.vertices = gl::makeBuffer();
    m.indices = gl::makeBuffer();
    m.indexCount = GLsizei(data.indices.size());
    m.boundsMin = data.boundsMin;
    m.boundsMax = data.boundsMax;
    m.twoSided = name == "plane" || name == "quad";
    // True while every triangle has one normal at its three corners: a box passes, a sphere fails
    // at its first triangle. An empty mesh isn't flat.
    m.flat = !data.indices.empty();
    for (std::size_t i = 0; m.flat && i + 2 < data.indices.size(); i += 3) {
      const glm::vec3& n = data.vertices[data.indices[i]].normal;
      m.flat = n == data.vertices[data.indices[i + 1]].normal &&
               n == data.vertices[data.indices[i + 2]].normal;
    }
    glBindVertexArray(m.vao.id());
    glBindBuffer(GL_ARRAY_BUFFER, m.vertices.id());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.vertices.size() * sizeof(Vertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    // The vertex array remembers the index buffer bound while it is current, so this has to come
    // after glBindVertexArray.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indices.id());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * sizeof(std::uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, uv)));
    // Attributes 3 to 8 read the shared instance buffer. bindInstances moves their start before
    // each draw; what stays from here is that they are enabled and step per instance.
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer.id());
    for (GLuint i = 0; i < 6; ++i) {
      glEnableVertexAttribArray(3 + i);
      glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                            reinterpret_cast<void*>(sizeof(glm::vec4) * i));
      glVertexAttribDivisor(3 + i, 1);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (auto it = meshIds.find(name); it != meshIds.end()) {
      meshes[it->second] = std::move(m);
    } else {
      meshIds.emplace(name, std::uint32_t(meshes.size()));
      meshes.push_back(std::move(m));
    }
  }

  // Gives the mesh's id, or -1 for an unknown name. It returns int so that -1 fits, and the caller
  // skips such an object.
  int meshId(std::string_view name) {
    if (auto it = meshIds.find(name); it != meshIds.end()) return int(it->second);
    if (missingMeshes.find(name) == missingMeshes.end()) {
      Log::warning("renderer: no mesh named \"" + std::string(name) + "\"");
      missingMeshes.emplace(std::string(name), 0);
    }
    return -1;
  }

  // ---------------------------------------------------------------- gathering

  void gather() {
    // The lists are emptied but keep their memory, so a steady scene stops allocating after its
    // first frames.
    instances.clear();
    opaque.clear();
    transparent.clear();
    cameras.clear();
    particleSystems.clear();
    lines.clear();
    trails.clear();
    light = nullptr;
    skyComp = nullptr;
    anyCaster = false;
    spheres.clear();
    // Stays 0 without a main camera, which addMeshRenderer takes as full detail for everything.
    lodPixels = 0;
    if (const Camera* main = Camera::main()) {
      lodEye = main->transform().position();
      // For a view 1080 pixels high at 60 degrees: 1080 / (2 * 0.577) = about 935 pixels for a
      // metre at 1 m distance.
      lodPixels = float(std::max(engine.screenHeight, 1)) /
                  (2 * std::tan(glm::radians(main->fieldOfView) * 0.5f));
    }
    for (const auto& root : engine.roots())
      if (root->activeInHierarchy()) visit(*root, glm::mat4(1.0f));
    // By depth, keeping scene order on ties (stable_sort would allocate).
    for (std::size_t i = 1; i < cameras.size(); ++i)
      for (std::size_t j = i; j > 0 && cameras[j]->depth < cameras[j - 1]->depth; --j)
        std::swap(cameras[j], cameras[j - 1]);
  }

  // Goes down the tree with the parent's matrix, so an object's world matrix is composed once per
  // frame. An inactive object hides its whole subtree, because its children aren't visited.
  void visit(GameObject& go, const glm::mat4& parent) {
    glm::mat4 world = parent * localMatrix(go.transform());
    for (const auto& c : go.components()) {
      Component* comp = c.get();
      if (comp->isDestroyed() || !comp->enabled()) continue;
      if (auto* mr = dynamic_cast<MeshRenderer*>(comp)) {
        addMeshRenderer(*mr, world);
      } else if (auto* cam = dynamic_cast<Camera*>(comp)) {
        cameras.push_back(cam);
      } else if (auto* ps = dynamic_cast<ParticleSystem*>(comp)) {
        // A system with no live particles is left out, which spares it the later sorting and
        // upload.
        if (ps->particleCount() > 0) particleSystems.push_back(ps);
      } else if (auto* lr = dynamic_cast<LineRenderer*>(comp)) {
        if (lr->positionCount() >= 2) lines.push_back(lr);
      } else if (auto* tr = dynamic_cast<TrailRenderer*>(comp)) {
        // Kept even when it has nothing to show, because buildRibbons is also what adds and ages
        // its points.
        trails.push_back(tr);
      } else if (auto* l = dynamic_cast<Light*>(comp)) {
        // The first enabled light in scene order is used and later ones are ignored; the same goes
        // for the sky.
        if (!light) light = l;
      } else if (auto* s = dynamic_cast<Sky*>(comp)) {
        if (!skyComp) skyComp = s;
      }
    }
    for (const auto& ch : go.children())
      if (ch->activeInHierarchy()) visit(*ch, world);
  }

  void addMeshRenderer(const MeshRenderer& mr, const glm::mat4& world) {
    int mesh = meshId(mr.mesh);
    if (mesh < 0 || !mr.material) return;
    const Material& mat = *mr.material;
    if (mat.color.a <= 0.0f) return;
    std::uint32_t tex = textureId(mat.texture);
    const GpuMesh& full = meshes[std::size_t(mesh)];
    glm::vec3 mid = glm::vec3(world * glm::vec4((full.boundsMin + full.boundsMax) * 0.5f, 1));
    glm::vec3 half = (full.boundsMax - full.boundsMin) * 0.5f;
    glm::vec3 extent = glm::abs(glm::vec3(world[0])) * half.x +
                       glm::abs(glm::vec3(world[1])) * half.y +
                       glm::abs(glm::vec3(world[2])) * half.z;
    float radius = glm::length(extent);
    // Under about 24 pixels across, the coarse mesh looks the same; under about
    // 6 its shadow is lost in the ones round it.
    float pixels =
        lodPixels > 0 ? radius * lodPixels / std::max(glm::length(mid - lodEye), 0.01f) : 1e9f;
    if (full.lowDetail >= 0 && pixels < 12.0f) mesh = full.lowDetail;
    bool caster = mr.castShadows && pixels >= 3.0f;
    auto index = std::uint32_t(instances.size());
    spheres.push_back({mid, radius});
    instances.push_back(
        {world,
         mat.color,
         {mat.tiling.x, mat.tiling.y, mat.unlit ? 1.0f : 0.0f, mr.receiveShadows ? 1.0f : 0.0f}});
    bool blended = mat.transparent || mat.color.a < 0.999f;
    bool cutout = !blended && textures[tex].hasAlpha;
    // Batches by shader first (unlit, receives shadows, fog: the last two set
    // per camera), then mesh, then texture; a ground after everything else,
    // so that what stands on it hides its pixels before they are shaded.
    std::uint64_t key = (std::uint64_t(meshes[std::size_t(mesh)].gridCells > 0) << 63) |
                        (std::uint64_t(mat.unlit) << 62) |
                        (std::uint64_t(mr.receiveShadows) << 61) | (std::uint64_t(mesh) << 40) |
                        (std::uint64_t(caster && !blended ? 0 : 1) << 39) |
                        (cutout ? kCutoutBit : 0) | tex;
    if (blended) {
      transparent.push_back({key, 0, index});
    } else {
      opaque.push_back({key, 0, index});
    }
    if (caster && !blended) {
      glm::vec3 c = mid, e = extent;
      if (!anyCaster) {
        casterMin = c - e;
        casterMax = c + e;
        anyCaster = true;
      } else {
        casterMin = glm::min(casterMin, c - e);
        casterMax = glm::max(casterMax, c + e);
      }
    }
  }

  // ---------------------------------------------------------------- drawing

  // Picks what the camera sees, sorts it and uploads it: opaque by batch and
  // near to far in each, blended far to near.
  void uploadInstances(const Camera& cam, const glm::mat4& viewProj, bool shadows) {
    Frustum view(viewProj);
    glm::vec3 eye = cam.transform().position();
    drawOpaque.clear();
    drawBlended.clear();
    bool fog = skyComp && skyComp->fog;
    float fogStart = fog ? skyComp->fogStart : 0.0f;
    passEye = eye;
    passFogStart = fogStart;
    passViewProj = viewProj;
    // Which of the features an instance's shader gets this pass.
    auto features = [&](MeshItem d) {
      const Sphere& s = spheres[d.instance];
      if (!options.cullShaderFeatures) {
        if (fog) d.key |= kFoggedBit;
        return d;
      }
      if ((d.key & kReceivesBit) && !(shadows && mayBeShadowed(d))) d.key &= ~kReceivesBit;
      // Nearer than the fog's start it adds nothing (a small margin for rounding).
      if (fog && glm::length(s.centre - eye) + s.radius > fogStart - 0.01f) d.key |= kFoggedBit;
      return d;
    };
    for (MeshItem d : opaque)
      if (view.sees(spheres[d.instance])) {
        glm::vec3 p = spheres[d.instance].centre;
        d.depth = glm::dot(p - eye, p - eye);
        drawOpaque.push_back(features(d));
      }
    for (MeshItem d : transparent)
      if (view.sees(spheres[d.instance])) {
        glm::vec3 p = spheres[d.instance].centre;
        d.depth = glm::dot(p - eye, p - eye);
        drawBlended.push_back(features(d));
      }
    // Near to far within a batch: the instances of one draw are rasterised in
    // order, and a pixel behind one already drawn is not shaded.
    std::sort(drawOpaque.begin(), drawOpaque.end(), [](const MeshItem& a, const MeshItem& b) {
      return a.key != b.key ? a.key < b.key : a.depth < b.depth;
    });
    std::sort(drawBlended.begin(), drawBlended.end(),
              [](const MeshItem& a, const MeshItem& b) { return a.depth > b.depth; });
    sorted.clear();
    for (const MeshItem& d : drawOpaque) sorted.push_back(instances[d.instance]);
    for (const MeshItem& d : drawBlended) sorted.push_back(instances[d.instance]);
    uploadSorted();
  }

  // How far along its normal a lookup moves away from the surface, in metres.
  float normalBias() const { return 2.5f * options.shadowDistance / float(options.shadowMapSize); }

  // A shadow map's coordinates (0..1) per metre across the light.
  static float mapUnitsPerMetre(const glm::mat4& m) {
    // The rows' lengths are the scale from metres to clip units. Clip space is 2 wide and the map
    // 1, hence the half: a box 40 m wide gives 1/40 per metre.
    return 0.5f * std::max(glm::length(glm::vec3(m[0][0], m[1][0], m[2][0])),
                           glm::length(glm::vec3(m[0][1], m[1][1], m[2][1])));
  }

  // The corners of a mesh's box in a shadow map (map units).
  std::array<glm::vec2, 8> boxInMap(const glm::mat4& lightViewProj, const MeshItem& d) const {
    const GpuMesh& m = meshes[std::size_t(meshOf(d.key))];
    const glm::mat4 toMap = lightViewProj * instances[d.instance].model;  // orthographic: w = 1
    std::array<glm::vec2, 8> corners;
    for (int k = 0; k < 8; ++k) {
      const glm::vec3 p((k & 1) ? m.boundsMax.x : m.boundsMin.x,
                        (k & 2) ? m.boundsMax.y : m.boundsMin.y,
                        (k & 4) ? m.boundsMax.z : m.boundsMin.z);
      corners[std::size_t(k)] = glm::vec2(toMap * glm::vec4(p, 1)) * 0.5f + 0.5f;
    }
    return corners;
  }

  // False when no caster drawn into the map being sampled lies over any part of
  // the mesh's box (a long stand's strip, not its sphere's square): every tap
  // there reads the cleared map (or falls outside it) and so is lit. Two texels
  // of margin for the filtered taps and the rasteriser, and the normal offset
  // the lookup moves by.
  bool mayBeShadowed(const MeshItem& d) const {
    const ShadowMap& sm = shadowMaps[shadowCurrent];
    const std::array<glm::vec2, 8> corners = boxInMap(sm.lightViewProj, d);
    glm::vec2 lo = corners[0], hi = corners[0];
    for (const glm::vec2& c : corners) {
      lo = glm::min(lo, c);
      hi = glm::max(hi, c);
    }
    const float margin =
        normalBias() * mapUnitsPerMetre(sm.lightViewProj) + 2.0f / float(options.shadowMapSize);
    return sm.casters.touches(lo - margin, hi + margin);
  }

  static constexpr std::size_t kMaxParts = 12;
  using Parts = std::array<glm::ivec4, kMaxParts>;

  // Where a flat four-cornered patch (a ground cell) seen by the camera pass may
  // take a shadow. The casters' marks inside the rectangle its corners span in
  // the map (far tighter than its sphere's square) bound the lookups that can
  // reach one; the points of the patch those lookups come from are taken to the
  // screen. Returns how many rectangles of the pass's pixels hold them (x0 y0
  // x1 y1, x1 y1 just past), 0 when none does, or -1 when the cell is better
  // drawn with taps all over: they cover more than half of it, or the light
  // runs along it.
  int patchShadow(const glm::vec3 (&corners)[4], Parts& parts) const {
    const ShadowMap& sm = shadowMaps[shadowCurrent];
    glm::vec2 m[4], lo(1e30f), hi(-1e30f);
    for (int k = 0; k < 4; ++k) {
      m[k] = glm::vec2(sm.lightViewProj * glm::vec4(corners[k], 1)) * 0.5f + 0.5f;
      lo = glm::min(lo, m[k]);
      hi = glm::max(hi, m[k]);
    }
    const float margin =
        normalBias() * mapUnitsPerMetre(sm.lightViewProj) + 2.0f / float(options.shadowMapSize);
    std::array<glm::vec4, kMaxParts> marks;
    const int count = sm.casters.markedRects(lo - margin, hi + margin, marks);
    if (count == 0) return 0;
    // The patch as s, t in 0..1 from corner 0 towards corners 2 and 1; its map
    // position is affine in them (the light's projection is orthographic).
    const glm::vec2 a = m[2] - m[0], b = m[1] - m[0];
    const float det = a.x * b.y - a.y * b.x;
    if (std::abs(det) < 1e-12f) return -1;  // the light runs along it
    auto toPatch = [&](glm::vec2 p) {
      glm::vec2 d = p - m[0];
      return glm::vec4((d.x * b.y - d.y * b.x) / det, (a.x * d.y - a.y * d.x) / det, 0, 1);
    };
    glm::ivec4 whole;
    if (!patchOnScreen(corners,
                       {glm::vec4(0, 0, 0, 1), glm::vec4(1, 0, 0, 1), glm::vec4(1, 1, 0, 1),
                        glm::vec4(0, 1, 0, 1)},
                       whole))
      return 0;  // nothing of it in front of the camera
    const auto area = [](const glm::ivec4& r) { return long(r.z - r.x) * long(r.w - r.y); };
    long covered = 0;
    int n = 0;
    for (int r = 0; r < count; ++r) {
      // A lookup lands up to the margin away from the point it shades.
      const glm::vec2 from = glm::vec2(marks[std::size_t(r)]) - margin,
                      to = glm::vec2(marks[std::size_t(r)].z, marks[std::size_t(r)].w) + margin;
      glm::ivec4& part = parts[std::size_t(n)];
      if (!patchOnScreen(
              corners,
              {toPatch(from), toPatch({to.x, from.y}), toPatch(to), toPatch({from.x, to.y})}, part))
        continue;
      covered += area(part);
      ++n;
    }
    // Splitting costs draws and a stencil test; worth it only for a small share.
    if (covered * 2 > area(whole)) return -1;
    return n;
  }

  // The screen rectangle, in pixels of the pass, round the part of a patch
  // given as a convex polygon in its s, t (see patchShadow), cut to the patch and
  // to the near side of the camera; false when nothing of it is left.
  bool patchOnScreen(const glm::vec3 (&corners)[4], std::initializer_list<glm::vec4> st,
                     glm::ivec4& rect) const {
    std::array<glm::vec4, 12> poly, cut;
    int k = 0;
    for (const glm::vec4& p : st) poly[std::size_t(k++)] = p;
    auto clip = [&](auto inside) {
      int kept = 0;
      for (int i = 0; i < k; ++i) {
        const glm::vec4 &p = poly[std::size_t(i)], &q = poly[std::size_t((i + 1) % k)];
        const float dp = inside(p), dq = inside(q);
        if (dp >= 0) cut[std::size_t(kept++)] = p;
        if ((dp >= 0) != (dq >= 0)) cut[std::size_t(kept++)] = p + (q - p) * (dp / (dp - dq));
      }
      k = kept;
      poly = cut;
    };
    clip([](const glm::vec4& p) { return p.x; });
    clip([](const glm::vec4& p) { return 1 - p.x; });
    clip([](const glm::vec4& p) { return p.y; });
    clip([](const glm::vec4& p) { return 1 - p.y; });
    for (int i = 0; i < k; ++i) {
      const glm::vec4& p = poly[std::size_t(i)];
      glm::vec3 world =
          corners[0] + p.x * (corners[2] - corners[0]) + p.y * (corners[1] - corners[0]);
      poly[std::size_t(i)] = passViewProj * glm::vec4(world, 1);
    }
    clip([](const glm::vec4& p) { return p.z + p.w; });
    if (k == 0) return false;
    glm::vec2 low(1e30f), high(-1e30f);
    for (int i = 0; i < k; ++i) {
      const glm::vec4& c = poly[std::size_t(i)];
      glm::vec2 pixel = (glm::vec2(c) / c.w * 0.5f + 0.5f) * glm::vec2(passSize);
      low = glm::min(low, pixel);
      high = glm::max(high, pixel);
    }
    // A pixel to spare on each side for rounding.
    rect = glm::ivec4(glm::clamp(glm::floor(low) - 1.0f, glm::vec2(0), glm::vec2(passSize)),
                      glm::clamp(glm::ceil(high) + 1.0f, glm::vec2(0), glm::vec2(passSize)));
    return rect.x < rect.z && rect.y < rect.w;
  }

  glm::vec3 passEye{0};  // of the camera pass being drawn
  float passFogStart = 0;
  glm::mat4 passViewProj{1.0f};
  glm::ivec2 passSize{1};  // its viewport

  // Casters inside the light's box, grouped by mesh.
  void uploadCasters() {
    // Reuses the lists of the camera passes, so it may not run between a camera's uploadInstances
    // and its drawRuns. lightViewProj must already be set.
    Frustum box(lightViewProj);
    drawOpaque.clear();
    // Bit 39 is 0 for casters, as set in addMeshRenderer. Blended items are in the other list and
    // so cast nothing.
    for (const MeshItem& d : opaque)
      if (((d.key >> 39) & 1) == 0 && box.sees(spheres[d.instance])) drawOpaque.push_back(d);
    // shadowPass starts a new draw only when the mesh changes, so material and texture don't
    // matter to the order.
    std::sort(drawOpaque.begin(), drawOpaque.end(),
              [](const MeshItem& a, const MeshItem& b) { return meshOf(a.key) < meshOf(b.key); });
    sorted.clear();
    for (const MeshItem& d : drawOpaque) sorted.push_back(instances[d.instance]);
    uploadSorted();
  }

  void uploadSorted() {
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer.id());
    gl::streamUpload(GL_ARRAY_BUFFER, instanceCapacity, sorted.data(),
                     sorted.size() * sizeof(Instance));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }

  // Draws count their instances from 0, so a run starting at first is reached by moving the
  // attribute pointers: instance 3 begins at byte 288.
  void bindInstances(const GpuMesh& m, std::size_t first) {
    glBindVertexArray(m.vao.id());
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer.id());
    for (GLuint i = 0; i < 6; ++i)
      glVertexAttribPointer(
          3 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
          reinterpret_cast<void*>(first * sizeof(Instance) + sizeof(glm::vec4) * i));
  }

  static int meshOf(std::uint64_t key) { return int((key >> 40) & 0xFFFFF); }
  static constexpr std::uint64_t kReceivesBit = std::uint64_t(1) << 61;
  static constexpr std::uint64_t kFoggedBit = std::uint64_t(1) << 60;
  static constexpr std::uint64_t kCutoutBit = std::uint64_t(1) << 38;
  static std::uint32_t texOf(std::uint64_t key) { return std::uint32_t(key & 0xFFFFFFFFu); }

  glm::mat4 computeLightMatrix(const Camera& cam, glm::vec3 dir) {
    // Fit a square around the part of the view that gets shadows, snapped to
    // whole texels so the shadows don't shimmer as the camera moves.
    float nearD = cam.nearClip, farD = std::min(cam.farClip, options.shadowDistance);
    // t is half the view's height at 1 m and t * a half its width, so multiplying by d gives the
    // corners at that distance.
    float t = std::tan(glm::radians(cam.fieldOfView) * 0.5f), a = cam.aspect();
    const Transform& ct = cam.transform();
    glm::vec3 eye = ct.position(), f = ct.forward(), r = ct.right(), u = ct.up();
    glm::vec3 corners[8];
    int k = 0;
    for (float d : {nearD, farD})
      for (int sx = -1; sx <= 1; sx += 2)
        for (int sy = -1; sy <= 1; sy += 2)
          corners[k++] = eye + f * d + r * (float(sx) * t * a * d) + u * (float(sy) * t * d);
    glm::vec3 centre(0);
    for (auto& c : corners) centre += c / 8.0f;
    float radius = 0;
    // A sphere round the corners depends on the view's shape and not on where it looks, so the
    // map's scale holds still as the camera turns. Rounding up hides small float differences that
    // would change the texel size.
    for (auto& c : corners) radius = std::max(radius, glm::length(c - centre));
    radius = std::ceil(radius);
    // lookAt needs an up that isn't parallel to the direction; for a light shining nearly straight
    // down, +z takes over.
    glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    // Placed at the origin so that it only rotates. The texel grid below then stays fixed in the
    // world while the camera moves.
    glm::mat4 view = glm::lookAtLH(glm::vec3(0), dir, up);
    glm::vec3 lc = glm::vec3(view * glm::vec4(centre, 1));
    float texel = 2 * radius / float(options.shadowMapSize);
    // With radius 32 and a 2048 map a texel is 0.03125 m, so 1.05 snaps to 33 texels, 1.03125.
    lc.x = std::floor(lc.x / texel) * texel;
    lc.y = std::floor(lc.y / texel) * texel;
    float zmin = lc.z - radius, zmax = lc.z + radius;
    if (anyCaster) {
      // Casters between the light and the view still throw shadows into it.
      for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner: 5 is binary 101, so largest x, smallest y, largest z.
        glm::vec3 p((i & 1) ? casterMax.x : casterMin.x, (i & 2) ? casterMax.y : casterMin.y,
                    (i & 4) ? casterMax.z : casterMin.z);
        // Only the near side is moved. A caster beyond the far side can't throw a shadow back
        // towards the light.
        zmin = std::min(zmin, (view * glm::vec4(p, 1)).z);
      }
    }
    // A metre to spare at both ends keeps surfaces on the limit from being clipped. NO is the
    // variant with depth from -1 to 1, as GL expects.
    glm::mat4 proj = glm::orthoLH_NO(lc.x - radius, lc.x + radius, lc.y - radius, lc.y + radius,
                                     zmin - 1.0f, zmax + 1.0f);
    return proj * view;
  }

  // Draws the casters into a shadow map as the main camera sees the scene now.
  void makeShadowMap(ShadowMap& sm, const Camera& main) {
    sm.lightViewProj = lightViewProj =
        computeLightMatrix(main, glm::normalize(light->transform().forward()));
    uploadCasters();
    sm.casters.clear();
    for (const MeshItem& d : drawOpaque)
      sm.casters.markHull(boxInMap(sm.lightViewProj, d), 2.0f / float(options.shadowMapSize));
    shadowPass(sm);
  }

  void shadowPass(ShadowMap& sm) {
    glBindFramebuffer(GL_FRAMEBUFFER, sm.fbo.id());
    glViewport(0, 0, options.shadowMapSize, options.shadowMapSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Casters stay off the outermost texels: clamped to the edge, a tap outside
    // the map reads a cleared texel and so is lit, with no test per pixel.
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 1, options.shadowMapSize - 2, options.shadowMapSize - 2);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(depth.id());
    glUniformMatrix4fv(uniform(depth, "uLightViewProj"), 1, GL_FALSE,
                       glm::value_ptr(lightViewProj));
    std::size_t i = 0;
    while (i < drawOpaque.size()) {
      int mesh = meshOf(drawOpaque[i].key);
      std::size_t j = i;
      while (j < drawOpaque.size() && meshOf(drawOpaque[j].key) == mesh) ++j;
      // Shadows don't show the facets: the coarse mesh does for every caster.
      const GpuMesh& full = meshes[std::size_t(mesh)];
      const GpuMesh& m = full.lowDetail >= 0 ? meshes[std::size_t(full.lowDetail)] : full;
      bindInstances(m, i);
      glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(j - i));
      ++stats.drawCalls;
      stats.triangles += long(m.indexCount / 3) * long(j - i);
      i = j;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // How many rows from the bottom of a view of `size` pixels an opaque ground
  // plane of this pass covers edge to edge: the sky can't show there, and
  // leaving them out spares the rasteriser a depth test per pixel.
  int groundRows(glm::ivec2 size) const {
    int rows = 0;
    for (std::size_t i = 0; i < drawOpaque.size(); ++i) {
      std::uint64_t key = drawOpaque[i].key;
      const GpuMesh& m = meshes[std::size_t(meshOf(key))];
      if (m.gridCells > 0 && !(key & kCutoutBit))
        rows = std::max(rows, coveredRows(passViewProj * sorted[i].model, m, size));
    }
    return rows;
  }

  // The rows a plane mesh (y = 0 across its bounds) covers from the bottom row
  // up, each wholly, a couple of rows to spare; 0 when it leaves the bottom
  // row open or faces away.
  static int coveredRows(const glm::mat4& toClip, const GpuMesh& m, glm::ivec2 size) {
    const glm::vec3 lo = m.boundsMin, hi = m.boundsMax;
    std::array<glm::vec4, 8> poly{}, next{};
    std::size_t n = 0;
    for (glm::vec2 c : {glm::vec2(lo.x, lo.z), {hi.x, lo.z}, {hi.x, hi.z}, {lo.x, hi.z}})
      poly[n++] = toClip * glm::vec4(c.x, 0, c.y, 1);
    // Cut to the near and far planes; what lies beyond far is not drawn, and
    // ground just short of it may round to the sky's depth.
    auto clip = [&](auto inside) {
      std::size_t k = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const glm::vec4 &a = poly[i], &b = poly[(i + 1) % n];
        float da = inside(a), db = inside(b);
        if (da >= 0) next[k++] = a;
        if ((da >= 0) != (db >= 0)) next[k++] = a + (b - a) * (da / (da - db));
      }
      poly = next;
      n = k;
    };
    clip([](const glm::vec4& v) { return v.z + v.w - 1e-6f; });
    clip([](const glm::vec4& v) { return v.w * (1.0f - 1e-4f) - v.z; });
    if (n < 3) return 0;
    std::array<glm::vec2, 8> win{};
    float area = 0;
    for (std::size_t i = 0; i < n; ++i)
      win[i] = (glm::vec2(poly[i]) / poly[i].w * 0.5f + 0.5f) * glm::vec2(size);
    for (std::size_t i = 0; i < n; ++i) {
      const glm::vec2 &a = win[i], &b = win[(i + 1) % n];
      area += a.x * b.y - b.x * a.y;
    }
    // Its triangles wind clockwise on screen when seen from above, so the
    // outline (the other way round) anticlockwise; culled otherwise.
    if (!m.twoSided && area <= 0) return 0;
    int row = 0;
    for (; row < size.y; ++row) {
      float y = float(row) + 0.5f, left = 1e30f, right = -1e30f;
      for (std::size_t i = 0; i < n; ++i) {
        const glm::vec2 &a = win[i], &b = win[(i + 1) % n];
        if ((a.y <= y) == (b.y <= y)) continue;
        float x = a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
      if (left > -1.0f || right < float(size.x) + 1.0f) break;
    }
    return std::max(row - 2, 0);
  }

  void drawSky(const Camera& cam, glm::ivec2 size) {
    glm::mat4 rotView = glm::mat4(glm::mat3(cam.viewMatrix()));
    glm::mat4 inv = glm::inverse(cam.projectionMatrix() * rotView);
    glUseProgram(sky.id());
    glUniformMatrix4fv(uniform(sky, "uInvViewProj"), 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3fv(uniform(sky, "uTop"), 1, glm::value_ptr(skyComp->topColor));
    glUniform3fv(uniform(sky, "uHorizon"), 1, glm::value_ptr(skyComp->horizonColor));
    glUniform3fv(uniform(sky, "uGround"), 1, glm::value_ptr(skyComp->groundColor));
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(emptyVao.id());
    int covered = options.cullShaderFeatures ? groundRows(size) : 0;
    if (covered > 0) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(0, covered, size.x, std::max(size.y - covered, 0));
    }
    if (covered < size.y) {
      glDrawArrays(GL_TRIANGLES, 0, 3);
      ++stats.drawCalls;
    }
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
  }

  void setLitUniforms(const Camera& cam, const glm::mat4& viewProj, bool shadows) {
    LitFrame& f = litFrame;
    f.viewProj = viewProj;
    f.lightViewProj = lightViewProj;
    f.lightDir = light ? glm::normalize(light->transform().forward()) : glm::vec3(0, -1, 0);
    f.lightColor = light ? light->color * light->intensity : glm::vec3(0);
    f.ambient = light ? light->ambient : glm::vec3(1);
    f.shadows = shadows;
    f.shadowStrength = light ? light->shadowStrength : 0.0f;
    f.normalBias = normalBias();
    f.cameraPos = cam.transform().position();
    f.fog = glm::vec3(0);
    f.fogColor = glm::vec3(0);
    if (skyComp && skyComp->fog) {
      // One over the width and the start over it, as the shader takes them
      // (no divide per pixel); z marks the fog on.
      float perMetre = 1.0f / std::max(skyComp->fogEnd - skyComp->fogStart, 0.001f);
      f.fog = {perMetre, skyComp->fogStart * perMetre, 1};
      f.fogColor = skyComp->fogColor;
    }
    ++litStamp;
    litCurrent = -1;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowMaps[shadowCurrent].texture.id());
    glActiveTexture(GL_TEXTURE0);
  }

  // The features a batch's shader has, from its key and this pass.
  unsigned litFeatures(std::uint64_t key, bool blended) const {
    unsigned f = 0;
    bool unlit = (key >> 62) & 1, receives = (key >> 61) & 1;
    if (!unlit) f |= kLit;
    const GpuMesh& m = meshes[std::size_t(meshOf(key))];
    if (!unlit && m.flat) f |= kFlat;
    if (!unlit && !m.flat && m.twoSided) f |= kTwoSided;
    if (!unlit && receives && litFrame.shadows) f |= kShadowed;
    if (litFrame.fog.z > 0.5f && (key & kFoggedBit)) f |= kFog;
    if (texOf(key) != 0) f |= kTextured;
    if (!blended && (key & kCutoutBit)) f |= kCutout;
    return f;
  }

  LitProgram& litProgram(unsigned features) {
    LitProgram& p = litPrograms[features];
    if (p.program) return p;
    std::string defines;
    for (auto [bit, name] : {std::pair{kLit, "LIT"},
                             {kShadowed, "SHADOWED"},
                             {kFog, "FOG"},
                             {kTextured, "TEXTURED"},
                             {kCutout, "CUTOUT"},
                             {kFlat, "FLAT"},
                             {kTwoSided, "TWO_SIDED"}})
      if (features & bit) defines += std::string("#define ") + name + "\n";
    const char* fragment =
        options.floorShaders ? shaders::kFloorFragment : shaders::kLitFragment;
    defines += shaders::kLitCommon;
    p.program = gl::buildProgram(dialect, "lit", defines + shaders::kLitVertex, defines + fragment);
    const gl::Program& g = p.program;
    p.viewProj = uniform(g, "uViewProj");
    p.lightViewProj = uniform(g, "uLightViewProj");
    p.normalBias = uniform(g, "uNormalBias");
    p.cameraPos = uniform(g, "uCameraPos");
    p.lightDir = uniform(g, "uLightDir");
    p.lightColor = uniform(g, "uLightColor");
    p.ambient = uniform(g, "uAmbient");
    p.shadowStrength = uniform(g, "uShadowStrength");
    p.alphaCut = uniform(g, "uAlphaCut");
    p.fog = uniform(g, "uFog");
    p.fogColor = uniform(g, "uFogColor");
    glUseProgram(g.id());
    glUniform1i(uniform(g, "uTex"), 0);
    glUniform1i(uniform(g, "uShadow"), 1);
    return p;
  }

  // Makes a variant current with this pass's values, doing as little as it can: nothing if it is
  // already bound, only a bind if it has had the values.
  void useLit(unsigned features) {
    if (int(features) == litCurrent) return;
    litCurrent = int(features);
    LitProgram& p = litProgram(features);
    glUseProgram(p.program.id());
    // The stamp is per program, so switching back and forth between two variants in a pass uploads
    // to each once.
    if (p.stamp == litStamp) return;
    p.stamp = litStamp;
    const LitFrame& f = litFrame;
    glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, glm::value_ptr(f.viewProj));
    glUniformMatrix4fv(p.lightViewProj, 1, GL_FALSE, glm::value_ptr(f.lightViewProj));
    glUniform1f(p.normalBias, f.normalBias);
    glUniform3fv(p.cameraPos, 1, glm::value_ptr(f.cameraPos));
    glUniform3fv(p.lightDir, 1, glm::value_ptr(f.lightDir));
    glUniform3fv(p.lightColor, 1, glm::value_ptr(f.lightColor));
    glUniform3fv(p.ambient, 1, glm::value_ptr(f.ambient));
    glUniform1f(p.shadowStrength, f.shadowStrength);
    glUniform1f(p.alphaCut, 0.5f);
    glUniform3fv(p.fog, 1, glm::value_ptr(f.fog));
    glUniform3fv(p.fogColor, 1, glm::value_ptr(f.fogColor));
  }

  // Draws neighbouring items with equal keys in one instanced call. base is where the list starts
  // in sorted, 0 for opaque and the opaque count for blended.
  void drawRuns(const std::vector<MeshItem>& items, std::size_t base, bool blended) {
    std::size_t i = 0;
    while (i < items.size()) {
      std::uint64_t key = items[i].key;
      std::size_t j = i + 1;
      while (j < items.size() && items[j].key == key) ++j;
      const GpuMesh& m = meshes[std::size_t(meshOf(key))];
      // Planes and quads show both faces; for closed meshes the back faces are hidden anyway, so
      // culling saves their pixels.
      if (m.twoSided)
        glDisable(GL_CULL_FACE);
      else
        glEnable(GL_CULL_FACE);
      glBindTexture(GL_TEXTURE_2D, textures[texOf(key)].texture.id());
      bindInstances(m, base + i);
      // Splitting pays only for a single plane that has shadows or fog to drop. The instance bound
      // just above serves the cells too.
      if (m.gridCells > 0 && j - i == 1 && options.cullShaderFeatures &&
          (key & (kReceivesBit | kFoggedBit))) {
        drawCells(m, sorted[base + i].model, key, blended);
        i = j;
        continue;
      }
      unsigned features = litFeatures(key, blended);
      useLit(features);
      // These count instances, not draw calls, so a run of 12 shadowed boxes adds 12.
      if (features & kShadowed) stats.shadowedMeshes += int(j - i);
      if (features & kFog) stats.foggedMeshes += int(j - i);
      glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(j - i));
      ++stats.drawCalls;
      stats.triangles += long(m.indexCount / 3) * long(j - i);
      i = j;
    }
  }

  // A large plane (a ground) drawn in runs of its cells, each run with only the
  // features its cells need: those no shadow reaches go without taps, those
  // short of the fog without fog. Where a shadow can reach only part of a cell,
  // that part is drawn first with taps and marked in the stencil, and the run
  // leaves it alone. The same triangles, each pixel shaded once.
  void drawCells(const GpuMesh& m, const glm::mat4& model, std::uint64_t key, bool blended) {
    Frustum view(passViewProj);
    const int n = m.gridCells;
    const glm::vec3 lo = m.boundsMin, size = m.boundsMax - m.boundsMin;
    cellFeatures.resize(std::size_t(n * n));
    splitParts.clear();
    bool anyShadowed = false, anyFogged = false;
    for (int c = 0; c < n * n; ++c) {
      float x0 = lo.x + size.x * float(c % n) / float(n),
            x1 = lo.x + size.x * float(c % n + 1) / float(n);
      float z0 = lo.z + size.z * float(c / n) / float(n),
            z1 = lo.z + size.z * float(c / n + 1) / float(n);
      glm::vec3 corners[4];
      int k = 0;
      for (float x : {x0, x1})
        for (float z : {z0, z1}) corners[k++] = glm::vec3(model * glm::vec4(x, lo.y, z, 1));
      Sphere cell{(corners[0] + corners[3]) * 0.5f, 0};
      float farthest = 0;
      for (const glm::vec3& p : corners) {
        cell.radius = std::max(cell.radius, glm::length(p - cell.centre));
        farthest = std::max(farthest, glm::length(p - passEye));
      }
      // Cells out of view join whichever run is open.
      if (!view.sees(cell)) {
        cellFeatures[std::size_t(c)] = kOutOfView;
        continue;
      }
      std::uint64_t cellKey = key;
      if ((cellKey & kFoggedBit) && farthest <= passFogStart - 0.01f) cellKey &= ~kFoggedBit;
      Parts parts;
      const int shadow = (cellKey & kReceivesBit) ? patchShadow(corners, parts) : 0;
      // Without a stencil a cell with a shadow in part takes taps all over.
      const bool split = shadow > 0 && stencilBits > 0;
      if (shadow == 0 || split) cellKey &= ~kReceivesBit;
      const unsigned f = litFeatures(cellKey, blended);
      cellFeatures[std::size_t(c)] = f;
      anyShadowed |= (f & kShadowed) != 0;
      anyFogged |= (f & kFog) != 0;
      const unsigned withTaps = litFeatures(cellKey | kReceivesBit, blended);
      if (split && withTaps != f) {
        for (int p = 0; p < shadow; ++p) splitParts.push_back({c, withTaps, parts[std::size_t(p)]});
        cellFeatures[std::size_t(c)] |= kSplit;
        ++stats.splitCells;
        anyShadowed = true;
      }
    }
    if (!splitParts.empty()) {
      // A mark of this ground's own: a second ground in front still draws there.
      if (++stencilRef > 255) {
        glClear(GL_STENCIL_BUFFER_BIT);
        stencilRef = 1;
      }
      glEnable(GL_STENCIL_TEST);
      glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
      glStencilFunc(GL_NOTEQUAL, stencilRef, 0xFF);  // parts that overlap are shaded once
      glEnable(GL_SCISSOR_TEST);
      for (const SplitPart& part : splitParts) {
        const glm::ivec4& r = part.rect;
        glScissor(r.x, r.y, r.z - r.x, r.w - r.y);
        useLit(part.features);
        drawCellRange(part.cell, part.cell + 1);
      }
      glDisable(GL_SCISSOR_TEST);
      glDisable(GL_STENCIL_TEST);
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
    // Runs of cells with the same features; those out of view join any run. A
    // split cell is drawn alone, round the parts the stencil marks.
    int runFirst = 0;
    unsigned runFeatures = kOutOfView;
    auto flush = [&](int end) {
      if (runFeatures == kOutOfView) return;
      useLit(runFeatures);
      drawCellRange(runFirst, end);
    };
    for (int c = 0; c < n * n; ++c) {
      const unsigned f = cellFeatures[std::size_t(c)];
      if (f & kSplit) {
        flush(c);
        runFeatures = kOutOfView;
        runFirst = c + 1;
        glEnable(GL_STENCIL_TEST);
        useLit(f & ~kSplit);
        drawCellRange(c, c + 1);
        glDisable(GL_STENCIL_TEST);
        continue;
      }
      if (f == kOutOfView || f == runFeatures) continue;
      if (runFeatures != kOutOfView) {
        flush(c);
        runFirst = c;
      }
      runFeatures = f;
    }
    flush(n * n);
    stats.shadowedMeshes += anyShadowed;
    stats.foggedMeshes += anyFogged;
  }

  // Beside a cell's features: out of view, or drawn round its split parts.
  static constexpr unsigned kOutOfView = 1u << 31;
  static constexpr unsigned kSplit = 1u << 30;
  struct SplitPart {
    int cell;
    unsigned features;
    glm::ivec4 rect;
  };
  std::vector<unsigned> cellFeatures;  // of the ground being drawn
  std::vector<SplitPart> splitParts;
  int stencilBits = 0;  // of the pass's framebuffer
  int windowStencilBits = 0;
  int stencilRef = 0;  // the last ground's mark; the stencil is cleared with the depth

  void drawCellRange(int first, int end) {
    glDrawElementsInstanced(GL_TRIANGLES, GLsizei((end - first) * 6), GL_UNSIGNED_INT,
                            reinterpret_cast<void*>(std::size_t(first) * 6 * sizeof(std::uint32_t)),
                            1);
    ++stats.drawCalls;
    stats.triangles += long(end - first) * 2;
  }

  // Turns lines and trails into strips of triangles turned towards the eye, so it is redone for
  // each camera. It also updates the trails' stored points.
  void buildRibbons(const Camera& cam) {
    ribbon.clear();
    ribbonDraws.clear();
    glm::vec3 eye = cam.transform().position();
    // Makes one ribbon from points, with width and colour asked for by point index. Four points
    // give 3 segments of 6 vertices, 18 in all.
    auto strip = [&](const glm::vec4* pts, std::size_t n, auto widthAt, auto colorAt,
                     std::uint32_t tex) {
      if (n < 2) return;
      auto first = GLint(ribbon.size());
      for (std::size_t i = 0; i + 1 < n; ++i) {
        glm::vec3 p[2] = {glm::vec3(pts[i]), glm::vec3(pts[i + 1])};
        glm::vec3 side[2];
        for (int k = 0; k < 2; ++k) {
          std::size_t idx = i + std::size_t(k);
          // The direction at a point runs from its previous to its next neighbour. Both segments
          // meeting there compute the same sides, so the ribbon has no gaps at bends; at the ends
          // the point itself stands in.
          glm::vec3 a = glm::vec3(pts[idx == 0 ? 0 : idx - 1]),
                    b = glm::vec3(pts[std::min(idx + 1, n - 1)]);
          glm::vec3 tangent = b - a, view = eye - p[k];
          // Across the ribbon and across the line of sight, which turns the flat side to the eye.
          glm::vec3 s = glm::cross(tangent, view);
          float len = glm::length(s);
          // A direction of zero, or one straight at the eye, has no sideways; the ribbon narrows
          // to nothing there instead of dividing by zero.
          side[k] = len > 1e-6f ? s / len * (widthAt(idx) * 0.5f) : glm::vec3(0);
        }
        float u0 = float(i) / float(n - 1), u1 = float(i + 1) / float(n - 1);
        glm::vec4 c0 = colorAt(i), c1 = colorAt(i + 1);
        RibbonVertex a{p[0] - side[0], {u0, 0}, c0}, b{p[0] + side[0], {u0, 1}, c0};
        RibbonVertex c{p[1] - side[1], {u1, 0}, c1}, d{p[1] + side[1], {u1, 1}, c1};
        ribbon.insert(ribbon.end(), {a, c, b, b, c, d});
      }
      ribbonDraws.push_back({tex, first, GLsizei(ribbon.size()) - first});
    };
    for (LineRenderer* lr : lines) {
      // A work list shared by lines and trails; a strip is finished with it before the next one
      // fills it.
      auto& pts = particlesScratch;
      pts.clear();
      // Points given in the object's own space are taken to the world here, since strip works in
      // world space.
      glm::mat4 m = lr->useWorldSpace ? glm::mat4(1.0f) : lr->transform().localToWorld();
      for (const glm::vec3& p : lr->positions()) pts.push_back(m * glm::vec4(p, 1));
      std::size_t n = pts.size();
      auto lerpT = [n](std::size_t i) { return n > 1 ? float(i) / float(n - 1) : 0.0f; };
      strip(
          pts.data(), n,
          [&](std::size_t i) { return glm::mix(lr->startWidth, lr->endWidth, lerpT(i)); },
          [&](std::size_t i) { return glm::mix(lr->startColor, lr->endColor, lerpT(i)); },
          textureId(lr->texture));
    }
    double now = engine.time();
    for (TrailRenderer* tr : trails) {
      // xyz is a place and w the time it was passed. Points are added at the end, so the oldest is
      // in front and expiry can stop at the first young one.
      auto& pts = tr->points;
      if (tr->clearRequested) {
        pts.clear();
        tr->clearRequested = false;
      }
      while (!pts.empty() && now - double(pts.front().w) > double(tr->time)) pts.erase(pts.begin());
      glm::vec3 here = tr->transform().position();
      // Adds a lasting point only after enough movement, so an object at rest doesn't pile them
      // up.
      if (tr->emitting &&
          (pts.empty() || glm::length(glm::vec3(pts.back()) - here) >= tr->minVertexDistance))
        pts.push_back(glm::vec4(here, float(now)));
      auto& all = particlesScratch;
      all.assign(pts.begin(), pts.end());
      // A temporary head at the object's present place, so the ribbon reaches it between two
      // lasting points. It goes into the copy, not the trail.
      if (tr->emitting) all.push_back(glm::vec4(here, float(now)));
      std::size_t n = all.size();
      // Newest at the head: the start width and colour are at the object.
      auto age = [&](std::size_t i) {
        // 0 for a new point and 1 for one about to expire: with a time of 2 s, a point 0.5 s old
        // gives 0.25. The floor keeps a time of 0 from dividing by zero.
        return std::clamp(float(now - double(all[i].w)) / std::max(tr->time, 1e-3f), 0.0f, 1.0f);
      };
      strip(
          all.data(), n,
          [&](std::size_t i) { return glm::mix(tr->startWidth, tr->endWidth, age(i)); },
          [&](std::size_t i) { return glm::mix(tr->startColor, tr->endColor, age(i)); }, 0);
    }
  }
  std::vector<glm::vec4> particlesScratch;

  void drawRibbons(const glm::mat4& viewProj) {
    if (ribbon.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, ribbonBuffer.id());
    gl::streamUpload(GL_ARRAY_BUFFER, ribbonCapacity, ribbon.data(),
                     ribbon.size() * sizeof(RibbonVertex));
    glUseProgram(ribbonProgram.id());
    glUniformMatrix4fv(uniform(ribbonProgram, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform1i(uniform(ribbonProgram, "uTex"), 0);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(ribbonVao.id());
    for (const RibbonDraw& d : ribbonDraws) {
      glBindTexture(GL_TEXTURE_2D, textures[d.texture].texture.id());
      glDrawArrays(GL_TRIANGLES, d.first, d.count);
      ++stats.drawCalls;
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }

  void drawParticles(const Camera& cam, const glm::mat4& viewProj) {
    particles.clear();
    // Only those in view: the driver would shade, sort and clip the rest for
    // nothing (a level's stands hold thousands, most of them behind the camera).
    Frustum view(viewProj);
    for (const ParticleSystem* ps : particleSystems)
      for (const Particle& p : ps->particles()) {
        float size = ps->sizeOf(p);
        if (!view.sees({p.position, size * 0.75f})) continue;  // a square's corners reach 0.71
        particles.push_back(
            {glm::vec4(p.position, size),
             ps->colorOf(p),
             {glm::radians(p.rotation), ps->shape == ParticleSystem::Shape::Square ? 1.0f : 0.0f, 0, 0}});
      }
    stats.particles = int(particles.size());
    if (particles.empty()) return;
    // Far ones first, so the blend looks right.
    glm::vec3 eye = cam.transform().position();
    std::sort(particles.begin(), particles.end(),
              [&](const DrawnParticle& a, const DrawnParticle& b) {
                glm::vec3 da = glm::vec3(a.posSize) - eye, db = glm::vec3(b.posSize) - eye;
                return glm::dot(da, da) > glm::dot(db, db);
              });
    // The corners in the order of a strip, and its two triangles as a strip
    // makes them (0 1 2, then 2 1 3): the pixels come out as they did drawn
    // as strips. A round sprite is one triangle round its disc (the vertex
    // shader folds its top corners into one): it takes the first three.
    static constexpr glm::vec2 kCorners[4] = {
        {-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
    particleVertices.clear();
    particleIndexList.clear();
    for (const DrawnParticle& p : particles) {
      const auto b = std::uint32_t(particleVertices.size());
      const bool square = p.extra.y > 0.5f;
      for (int k = 0; k < (square ? 4 : 3); ++k) particleVertices.push_back({kCorners[k], p});
      for (std::uint32_t k : {0u, 1u, 2u}) particleIndexList.push_back(b + k);
      if (square)
        for (std::uint32_t k : {2u, 1u, 3u}) particleIndexList.push_back(b + k);
    }
    glBindVertexArray(particleVao.id());
    glBindBuffer(GL_ARRAY_BUFFER, particleBuffer.id());
    gl::streamUpload(GL_ARRAY_BUFFER, particleCapacity, particleVertices.data(),
                     particleVertices.size() * sizeof(ParticleVertex));
    gl::streamUpload(GL_ELEMENT_ARRAY_BUFFER, particleIndexCapacity, particleIndexList.data(),
                     particleIndexList.size() * sizeof(std::uint32_t));
    glUseProgram(particle.id());
    glUniformMatrix4fv(uniform(particle, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(uniform(particle, "uRight"), 1, glm::value_ptr(cam.transform().right()));
    glUniform3fv(uniform(particle, "uUp"), 1, glm::value_ptr(cam.transform().up()));
    glDisable(GL_CULL_FACE);
    glDrawElements(GL_TRIANGLES, GLsizei(particleIndexList.size()), GL_UNSIGNED_INT, nullptr);
    ++stats.drawCalls;
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }

  void drawCamera(const Camera& cam, bool first, glm::ivec2 size) {
    glBindFramebuffer(GL_FRAMEBUFFER, scale < 1.0f ? target.fbo.id() : 0);
    glViewport(0, 0, size.x, size.y);
    passSize = size;
    stencilBits = scale < 1.0f ? 8 : windowStencilBits;
    glDepthMask(GL_TRUE);
    // Stencil with depth: one clear of the packed buffer.
    GLbitfield clearBits = GL_DEPTH_BUFFER_BIT;
    if (stencilBits > 0) {
      glStencilMask(0xFF);  // left so for the grounds' marks and their clears
      clearBits |= GL_STENCIL_BUFFER_BIT;
      stencilRef = 0;
    }
    if (first) {
      glClearColor(cam.clearColor.r, cam.clearColor.g, cam.clearColor.b, 1.0f);
      // With a sky every pixel is painted anyway; clearing colour too would be
      // one more pass over the screen on a software rasteriser.
      glClear(skyComp ? clearBits : GL_COLOR_BUFFER_BIT | clearBits);
    } else {
      glClear(clearBits);
    }
    glm::mat4 viewProj = cam.projectionMatrix() * cam.viewMatrix();
    bool shadows = light && light->shadows && anyCaster;
    uploadInstances(cam, viewProj, shadows);
    setLitUniforms(cam, viewProj, shadows);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);  // left-handed world: outward faces wind clockwise on screen
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    drawRuns(drawOpaque, 0, false);
    // Hands the bulk of the frame to the driver now: a software rasteriser's
    // threads start on it while this thread goes on with the rest of the view,
    // the interface and the next shadow map, instead of all of it at the swap.
    glFlush();
    // The sky after the opaque meshes: it fills only what they left uncovered.
    if (first && skyComp) {
      drawSky(cam, size);
      litCurrent = -1;
    }
    stats.meshes += int(drawOpaque.size() + drawBlended.size());

    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    drawRuns(drawBlended, drawOpaque.size(), true);
    buildRibbons(cam);
    drawRibbons(viewProj);
    drawParticles(cam, viewProj);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
  }

  // Engine::renderScale, or when that is 0 the automatic choice: a step down
  // while the median of the last second's frames is over budget, a step up
  // while it is well under.
  float chooseScale() {
    // A fixed scale discards the automatic choice's history, so switching back to 0 begins at full
    // size with fresh measurements.
    float asked = engine.renderScale;
    if (asked > 0.0f) {
      frameTimeCount = 0;
      autoScale = 1.0f;
      return std::clamp(asked, 0.25f, 1.0f);
    }
    float dt = engine.unscaledDeltaTime();
    // A frame without time passing says nothing about speed and isn't counted.
    if (dt > 0.0f) frameTimes[frameTimeCount++] = dt;
    // Judged once per 60 frames. After a step the count starts over, so the next judgement sees
    // only frames drawn at the new scale.
    if (frameTimeCount < frameTimes.size()) return autoScale;
    frameTimeCount = 0;
    // The median, so a few slow frames such as a load don't lower the scale. nth_element reorders
    // the array, which is fine as the batch is used up.
    auto mid = frameTimes.begin() + std::ptrdiff_t(frameTimes.size() / 2);
    std::nth_element(frameTimes.begin(), mid, frameTimes.end());
    auto budget = float(options.frameBudget);
    // With a budget of 16 ms, over 18.4 steps down and under 9.6 steps up; the wide gap keeps the
    // scale from swinging between two steps.
    if (*mid > budget * 1.15f) autoScale = std::max(kLowestAutoScale, autoScale - 0.125f);
    else if (*mid < budget * 0.6f) autoScale = std::min(1.0f, autoScale + 0.125f);
    return autoScale;
  }
  static constexpr float kLowestAutoScale = 0.5f;

  // False (logged once) when the driver can't give the target: full size then.
  bool prepareTarget(glm::ivec2 view) {
    if (target.fbo && target.size == view) return true;
    if (targetFailed) return false;
    target.size = view;
    target.color = gl::makeTexture();
    glBindTexture(GL_TEXTURE_2D, target.color.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, view.x, view.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    target.depth = gl::makeRenderbuffer();
    glBindRenderbuffer(GL_RENDERBUFFER, target.depth.id());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, view.x, view.y);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    target.fbo = gl::makeFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.color.id(),
                           0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              target.depth.id());
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
      Log::warning("renderer: no framebuffer for a lower render scale; drawing at full size");
      target = {};
      targetFailed = true;
    }
    return complete;
  }
  bool targetFailed = false;

  void frame() {
    stats = {};
    glm::ivec2 size =
        window ? window->drawableSize() : glm::ivec2(engine.screenWidth, engine.screenHeight);
    gather();
    if (cameras.empty()) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glViewport(0, 0, size.x, size.y);
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    const Camera* main = Camera::main();
    if (!main && !cameras.empty()) main = cameras.front();
    bool shadows = main && light && light->shadows && anyCaster;
    if (shadows && !shadowReady) makeShadowMap(shadowMaps[shadowCurrent], *main);
    shadowReady = shadows;
    lightViewProj = shadowMaps[shadowCurrent].lightViewProj;
    scale = chooseScale();
    glm::ivec2 view = size;
    if (cameras.empty()) scale = 1.0f;
    if (scale < 1.0f) {
      view = glm::max(glm::ivec2(glm::round(glm::vec2(size) * scale)), glm::ivec2(1));
      if (!prepareTarget(view)) {
        scale = 1.0f;
        view = size;
      }
    }
    for (std::size_t i = 0; i < cameras.size(); ++i) drawCamera(*cameras[i], i == 0, view);
    if (scale < 1.0f) {
      // Scaled up once, filtered; the interface goes over it at full size.
      glBindFramebuffer(GL_READ_FRAMEBUFFER, target.fbo.id());
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(0, 0, view.x, view.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT,
                        GL_LINEAR);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    glViewport(0, 0, size.x, size.y);
    ui->begin(size);
    if (auto* model = engine.service<UISystem>()) {
      model->layoutAndTint();
      ui->drawList(model->drawList());
    }
    for (auto& layer : layers) layer(*ui);
    ui->end();
    stats.uiQuads = ui->quadCount();
    stats.drawCalls += ui->drawCalls();

    if (shadows) {
      shadowCurrent = (shadowCurrent + 1) % shadowMapCount;
      makeShadowMap(shadowMaps[shadowCurrent], *main);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glViewport(0, 0, size.x, size.y);
    }
    const gl::Counters& now = gl::counters();
    stats.programsBuilt = int(now.programs - made.programs);
    stats.textureUploads = int(now.textureUploads - made.textureUploads);
    stats.textureBytes = now.textureBytes - made.textureBytes;
    stats.bufferGrows = int(now.bufferGrows - made.bufferGrows);
    // Programs come in bursts (a level's first frames, a new kind of draw):
    // the compiler's tables need not stay for the rest of the level.
    if (stats.programsBuilt > 0) gl::releaseCompiler();
    made = now;
  }
  gl::Counters made;  // as the last frame ended
};

// Needs a current GL context, since init creates GL objects at once; a failed shader or shadow
// framebuffer leaves as an exception.
Renderer::Renderer(Engine& engine, Window* window, const RendererOptions& options)
    : impl_(std::make_unique<Impl>(engine, window, options)) {
  impl_->init();
}

// Defined here, where Impl is a complete type, as unique_ptr needs for deleting it.
Renderer::~Renderer() = default;

Renderer* Renderer::find(Engine& engine) {
  return engine.service<Renderer>();
}

void Renderer::render() {
  impl_->frame();
}

// Without a window there is nothing to swap; the picture stays in the framebuffer.
void Renderer::present() {
  if (impl_->window) impl_->window->swap();
}

void Renderer::finish() {
  glFinish();
}

// Copies the drawn picture out, top row first. It reads the back buffer, whose contents are
// undefined after a swap, so call it between render and present.
bool Renderer::readPixels(Picture& out) const {
  glm::ivec2 size = impl_->window
                        ? impl_->window->drawableSize()
                        : glm::ivec2(impl_->engine.screenWidth, impl_->engine.screenHeight);
  if (size.x <= 0 || size.y <= 0) return false;
  out.width = size.x;
  out.height = size.y;
  out.rgba.resize(std::size_t(size.x) * std::size_t(size.y) * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  // GL's rows start at the bottom; pictures start at the top, and are opaque.
  std::size_t row = std::size_t(size.x) * 4;
  // Stops at half the height: of 5 rows, 0 swaps with 4 and 1 with 3, and the middle one stays.
  for (int y = 0; y < size.y / 2; ++y)
    std::swap_ranges(out.rgba.begin() + std::ptrdiff_t(row * std::size_t(y)),
                     out.rgba.begin() + std::ptrdiff_t(row * std::size_t(y + 1)),
                     out.rgba.begin() + std::ptrdiff_t(row * std::size_t(size.y - 1 - y)));
  for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  // glGetError also gives an error left by an earlier call, so false needn't mean that the reading
  // failed.
  return glGetError() == GL_NO_ERROR;
}

void Renderer::setTextureSource(TextureSource source) {
  impl_->source = std::move(source);
}

void Renderer::registerTexture(const std::string& name, const Picture& image) {
  auto it = impl_->textureIds.find(name);
  // A texture other names may draw too is left to them; this name gets its own.
  if (it != impl_->textureIds.end() && it->second.id != 0 &&
      !impl_->textures[it->second.id].shared) {
    // Refilled in place, so what already holds this id shows the new picture.
    Impl::upload(impl_->textures[it->second.id], image);
    // Otherwise textureId would go on following the sprite of that name and replace the registered
    // picture.
    it->second.fromSprite = false;
    return;
  }
  auto id = std::uint32_t(impl_->textures.size());
  impl_->textures.push_back({});
  Impl::upload(impl_->textures.back(), image);
  // Covers a new name, one that was looked up and not found, and one on a shared texture; in the
  // last case the other names keep the old one.
  impl_->textureIds.insert_or_assign(name, Impl::TexName{id, 0, false});
}

// Uses the same lookup as drawing, so it may load the texture, and an unknown name is logged.
bool Renderer::hasTexture(std::string_view name) {
  return impl_->textureId(name) != 0;
}

// Includes the plain white one, so it is at least 1.
int Renderer::textureCount() const {
  return int(impl_->textures.size());
}

void Renderer::registerMesh(const std::string& name, const MeshData& mesh) {
  impl_->addMesh(name, mesh);
}

// The layer is called in every later frame; there is no way here to take it out again, so what it
// captures must live as long as the renderer.
void Renderer::addInterfaceLayer(InterfaceLayer layer) {
  impl_->layers.push_back(std::move(layer));
}

const std::string& Renderer::glRendererName() const {
  return impl_->rendererName;
}
const std::string& Renderer::glVersion() const {
  return impl_->version;
}
// Refers to the live figures, which are reset when the next frame starts; copy them to compare
// frames.
const FrameStats& Renderer::stats() const {
  return impl_->stats;
}
// The scale really drawn, so 1 when the smaller target couldn't be made, whatever was asked for.
float Renderer::renderScale() const {
  return impl_->scale;
}

}  // namespace engine
