// The renderer on a real GL context: a private Xvfb, llvmpipe, the test scene
// drawn and read back, and pixels checked where the scene puts known things.

#include <gtest/gtest.h>

#include <SDL.h>
#include <sched.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/particles.h"
#include "engine/picture.h"
#include "engine/render/gl.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/render_components.h"
#include "engine/ui.h"
#include "scenes/asset_textures.h"
#include "scenes/autoplay.h"
#include "scenes/build_list.h"
#include "scenes/test_scene.h"
#include "tests/support/xvfb.h"

namespace {

using engine::Picture;
using glm::vec3;

testing_support::VirtualDisplay* display = nullptr;

class DisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    display_ = std::make_unique<testing_support::VirtualDisplay>();
    display = display_.get();
  }
  void TearDown() override {
    display = nullptr;
    display_.reset();
  }

 private:
  std::unique_ptr<testing_support::VirtualDisplay> display_;
};
const auto* const registered = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

struct Rgb {
  int r, g, b;
  int luma() const { return (r * 3 + g * 6 + b) / 10; }
};

// How many channels of two pictures of the same size are more than `by` apart.
int channelsApart(const Picture& a, const Picture& b, int by) {
  int off = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i)
    off += std::abs(int(a.rgba[i]) - int(b.rgba[i])) > by;
  return off;
}

// The main camera at `eye` looking at `target`, and a sun turned to `sunEuler`.
void cameraAndSun(engine::Engine& e, vec3 eye, vec3 target, vec3 sunEuler, float farClip) {
  auto& cam = e.createObject("Camera");
  cam.setTag("MainCamera");
  cam.transform().setPosition(eye);
  cam.transform().lookAt(target);
  cam.addComponent<engine::Camera>().farClip = farClip;
  auto& sun = e.createObject("Sun");
  sun.transform().setEulerAngles(sunEuler);
  sun.addComponent<engine::Light>();
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display && display->ok()) << (display ? display->error() : "no display");
    engine::Log::setEcho(false);
    engine::Log::setCapture(true);
    engine::Log::clearCaptured();
    e_ = std::make_unique<engine::Engine>();
    std::string error;
    auto w = engine::Window::open(*e_, windowOptions(), error);
    ASSERT_TRUE(w) << error;
    window_ = &e_->addService(std::move(w));
    renderer_ =
        &e_->addService(std::make_unique<engine::Renderer>(*e_, window_, rendererOptions()));
    renderer_->setTextureSource(&scenes::assetTexture);
  }
  void TearDown() override {
    e_.reset();
    engine::Log::setCapture(false);
  }
  virtual engine::RendererOptions rendererOptions() const { return {}; }
  static engine::WindowOptions windowOptions() {
    engine::WindowOptions o;
    o.vsync = false;
    return o;
  }

  // The test scene with its moving particles held still, so two pictures differ
  // only where the test changes something.
  void buildScene(bool particles = false) {
    {
      engine::Engine::BuildGuard guard(*e_);
      scenes::buildTestScene(*e_);
    }
    for (const char* name : {"Confetti", "Snow"}) named(name)->setActive(particles);
    named("Orbiter")->setActive(false);
  }

  // The shadow tests' scenes: a camera, a sun, and plain grey boxes that cast
  // shadows or not. Call inside a BuildGuard.
  void cameraAndSun(vec3 eye, vec3 target, vec3 sunEuler, float farClip = 1000) {
    ::cameraAndSun(*e_, eye, target, sunEuler, farClip);
  }
  void greyBox(const char* name, vec3 at, vec3 scale, bool casts) {
    auto& go = e_->createObject(name);
    go.transform().setPosition(at);
    go.transform().setLocalScale(scale);
    auto& mr = go.addComponent<engine::MeshRenderer>();
    mr.mesh = "box";
    mr.material->color = {0.6f, 0.6f, 0.6f, 1};
    mr.castShadows = casts;
  }

  // By name, active or not (Engine::find sees active objects only).
  engine::GameObject* named(std::string_view name) {
    std::function<engine::GameObject*(engine::GameObject&)> walk =
        [&](engine::GameObject& g) -> engine::GameObject* {
      if (g.name() == name) return &g;
      for (auto& c : g.children())
        if (auto* f = walk(*c)) return f;
      return nullptr;
    };
    for (auto& r : e_->roots())
      if (auto* f = walk(*r)) return f;
    ADD_FAILURE() << "no object " << name;
    return nullptr;
  }

  Picture frame() {
    e_->step(1.0 / 60.0);
    Picture p;
    EXPECT_TRUE(renderer_->readPixels(p));
    return p;
  }

  void save(const Picture& p, const std::string& name) {
    std::filesystem::create_directories("render_test_output");
    engine::writePng(p, "render_test_output/" + name);
  }

  static Rgb at(const Picture& p, glm::vec2 screen) {
    // Screen points count from the bottom; pictures from the top.
    int x = std::clamp(int(screen.x), 0, p.width - 1);
    int y = std::clamp(p.height - 1 - int(screen.y), 0, p.height - 1);
    const std::uint8_t* px = p.pixel(x, y);
    return {px[0], px[1], px[2]};
  }

  glm::vec2 project(vec3 world) const {
    glm::vec3 s = engine::Camera::main()->worldToScreenPoint(world);
    EXPECT_GT(s.z, 0) << "behind the camera";
    return {s.x, s.y};
  }

  std::unique_ptr<engine::Engine> e_;
  engine::Window* window_ = nullptr;
  engine::Renderer* renderer_ = nullptr;
};

TEST_F(RenderTest, TestScenePixelsInKnownPlaces) {
  buildScene();
  frame();
  Picture pic = frame();
  save(pic, "test_scene.png");
  ASSERT_EQ(pic.width, e_->screenWidth);
  ASSERT_EQ(pic.height, e_->screenHeight);
  EXPECT_NE(renderer_->glRendererName(), "");

  // Sky: high above the horizon, straight ahead.
  const engine::Camera& cam = *engine::Camera::main();
  Rgb sky = at(pic, project(cam.transform().position() + vec3(0, 0.1f, 1) * 200.0f));
  EXPECT_GT(sky.b, 150);
  EXPECT_GT(sky.b, sky.r + 25) << "sky should be blue";

  // The box's front face faces the sun; its right side faces away from it.
  engine::Transform& box = named("LitBox")->transform();
  vec3 c = box.position(), half = box.localScale() * 0.5f;
  Rgb lit = at(pic, project(c - vec3(0, 0, half.z) + vec3(0, 0.3f, 0)));
  Rgb dark = at(pic, project(c + vec3(half.x, 0.3f, -half.z * 0.5f)));
  EXPECT_GT(lit.r, lit.b + 60) << "front face is orange";
  EXPECT_GT(lit.luma(), dark.luma() * 13 / 10) << "sunlit face brighter than the face turned away";
  EXPECT_GT(dark.luma(), 20) << "ambient light reaches the face turned away";

  // The box's shadow on the ice: where the sun's ray through the top of the box meets the ground.
  vec3 light = named("Sun")->transform().forward();
  vec3 top = c + vec3(0, half.y, 0);
  vec3 inShadow = top + light * (top.y / -light.y);
  glm::vec2 shadowPx = project(inShadow);
  Rgb shadowed = at(pic, shadowPx);
  named("LitBox")->getComponent<engine::MeshRenderer>()->castShadows = false;
  frame();  // shadows trail the scene by a frame
  Picture noShadow = frame();
  Rgb sunny = at(noShadow, shadowPx);
  EXPECT_LT(shadowed.luma() * 10, sunny.luma() * 8) << "the box's shadow darkens the ice";
  named("LitBox")->getComponent<engine::MeshRenderer>()->castShadows = true;

  // The title: white glyphs over the bar, gone when the text is.
  auto* title = named("Title")->getComponent<engine::RectTransform>();
  engine::Rect r = title->screenRect();
  auto countWhite = [&](const Picture& p) {
    int n = 0;
    for (int y = int(r.min.y); y < int(r.max.y); ++y)
      for (int x = int(r.min.x); x < int(r.max.x); ++x)
        if (at(p, {float(x), float(y)}).luma() > 225) ++n;
    return n;
  };
  int withTitle = countWhite(pic);
  named("Title")->getComponent<engine::Text>()->text.clear();
  int without = countWhite(frame());
  EXPECT_GT(withTitle - without, 300) << "the title's glyphs";

  // The bar: half of its dark colour over whatever is behind it.
  auto* bar = named("TopBar")->getComponent<engine::Image>();
  glm::vec4 barColor = bar->color;
  glm::vec2 inBar = {float(pic.width) * 0.3f, float(pic.height) - 30.0f};
  Rgb over = at(pic, inBar);
  bar->color.a = 0;
  Rgb under = at(frame(), inBar);
  auto blend = [&](int behind, float paint) {
    return int(behind * (1 - barColor.a) + paint * 255 * barColor.a);
  };
  EXPECT_NEAR(over.r, blend(under.r, barColor.r), 4);
  EXPECT_NEAR(over.g, blend(under.g, barColor.g), 4);
  EXPECT_NEAR(over.b, blend(under.b, barColor.b), 4);
  EXPECT_EQ(engine::Log::countOf(engine::LogLevel::Error), 0);
}

// Flat-faced meshes are lit once per vertex, curved ones at every pixel: the
// two give the same picture of a flat face, from either side of it.
TEST_F(RenderTest, FlatFacesLitPerVertexLookAsLitPerPixel) {
  buildScene();
  auto* mr = named("LitBox")->getComponent<engine::MeshRenderer>();
  engine::Transform& t = named("LitBox")->transform();
  struct Case {
    const char* mesh;
    vec3 euler;
  } cases[] = {{"box", {0, 30, 0}}, {"plane", {-60, 20, 0}}, {"plane", {180, 0, 0}}};
  auto picture = [&](const Case& c) {
    t.setEulerAngles(c.euler);
    mr->mesh = c.mesh;
    frame();
    return frame();
  };
  std::vector<Picture> flat;
  for (const Case& c : cases) flat.push_back(picture(c));
  // The same meshes with one normal a hair off take the per-pixel path.
  for (const char* name : {"box", "plane"}) {
    engine::MeshData m = engine::makeBuiltinMesh(name);
    m.vertices[0].normal = glm::normalize(m.vertices[0].normal + vec3(1e-5f, 0, 0));
    renderer_->registerMesh(name, m);
  }
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    Picture curved = picture(cases[k]);
    // A pixel here and there along an edge may round the other way.
    EXPECT_LE(channelsApart(flat[k], curved, 2), 20)
        << cases[k].mesh << " turned " << cases[k].euler.x << ", " << cases[k].euler.y;
  }
}

// What the driver's compiler frees is handed back before the next program is
// built, not left in the heap to add up over a level's first frame.
TEST_F(RenderTest, EveryProgramBuiltFirstTrimsTheHeap) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "the heap is trimmed through glibc";
#endif
  const engine::gl::Counters before = engine::gl::counters();
  buildScene(true);
  frame();
  const engine::gl::Counters& after = engine::gl::counters();
  EXPECT_GT(after.programs, before.programs);
  EXPECT_EQ(after.heapTrims - before.heapTrims, after.programs - before.programs);
  EXPECT_EQ(after.heapTrims, after.programs);  // the renderer's own programs too
}

// The compiler is let go after a frame that built programs, and a kind of draw
// first seen later still gets its program built and drawn.
TEST_F(RenderTest, TheCompilerIsReleasedAfterFramesThatBuildPrograms) {
  {
    engine::Engine::BuildGuard guard(*e_);
    cameraAndSun({0, 2, -8}, {0, 0, 0}, {50, 30, 0});
    greyBox("Lit", {-1.5f, 0, 0}, vec3(1), true);
  }
  auto releases = [] { return engine::gl::counters().compilerReleases; };
  frame();
  const long first = releases();
  EXPECT_GT(first, 0);
  frame();
  EXPECT_EQ(releases(), first) << "a frame that built nothing";
  {
    engine::Engine::BuildGuard guard(*e_);
    greyBox("Unlit", {1.5f, 0, 0}, vec3(1), true);
    auto* mr = named("Unlit")->getComponent<engine::MeshRenderer>();
    mr->material->unlit = true;
    mr->material->color = {1, 0, 0, 1};
  }
  const long programs = engine::gl::counters().programs;
  Picture p = frame();
  EXPECT_GT(engine::gl::counters().programs, programs);
  EXPECT_EQ(releases(), first + 1);
  Rgb red = at(p, project({1.5f, 0, 0}));
  EXPECT_EQ(red.r, 255);
  EXPECT_EQ(red.g, 0);
}

TEST_F(RenderTest, ParticlesTrailsAndLinesDraw) {
  buildScene();
  named("Aim Path")->setActive(false);
  Picture before = frame();
  named("Aim Path")->setActive(true);
  for (const char* name : {"Confetti", "Snow", "Orbiter"}) named(name)->setActive(true);
  for (int i = 0; i < 40; ++i) e_->step(1.0 / 60.0);
  Picture after = frame();
  save(after, "particles.png");
  int changed = 0;
  for (std::size_t i = 0; i < after.rgba.size(); i += 4)
    if (std::abs(int(after.rgba[i]) - int(before.rgba[i])) > 40) ++changed;
  EXPECT_GT(changed, 2000) << "snow, confetti, the trail and the aim path add pixels";
  EXPECT_GT(renderer_->stats().particles, 100);

  // The aim path's middle: yellow over the ice.
  auto* line = named("Aim Path")->getComponent<engine::LineRenderer>();
  Rgb mid = at(after, project(line->position(line->positionCount() / 3)));
  EXPECT_GT(mid.r, 200);
  EXPECT_LT(mid.b, 150);
}

// Sprites keep their shape: a round one is solid out to a quarter of its size
// and fades to nothing by half, a square one fills its square, whatever their
// turn, and one across the edge of the view is drawn. Counted over a few
// sprites, each with its own turn.
TEST_F(RenderTest, RoundAndSquareSpritesKeepTheirShape) {
  const float size = 2, distance = 10;
  {
    engine::Engine::BuildGuard guard(*e_);
    auto& cam = e_->createObject("Camera");
    cam.setTag("MainCamera");
    cam.addComponent<engine::Camera>().clearColor = {0, 0, 0, 1};
    // One white sprite that stays where it is put.
    auto sprite = [&](const char* name, vec3 at, engine::ParticleSystem::Shape shape,
                      std::uint32_t seed) {
      auto& go = e_->createObject(name);
      go.transform().setPosition(at);
      auto& ps = go.addComponent<engine::ParticleSystem>();
      ps.emitting = false;
      ps.lifetime = 1e9f;
      ps.speed = 0;
      ps.startSize = ps.endSize = size;
      ps.startColor = ps.endColor = {1, 1, 1, 1};
      ps.shape = shape;
      ps.seed = seed;
      ps.emit(1);
    };
    for (int i = 0; i < 4; ++i)
      sprite("Sprite", {-6.0f + 4.0f * float(i), 0, distance},
             i % 2 ? engine::ParticleSystem::Shape::Square : engine::ParticleSystem::Shape::Round,
             std::uint32_t(7 + 13 * i));
    // One whose centre lies off the left edge, by less than the half of it
    // that pokes into view.
    float halfWidth = distance * std::tan(glm::radians(30.0f)) * float(e_->screenWidth) / float(e_->screenHeight);
    sprite("Edge Sprite", {-halfWidth - 0.3f * size, 0, distance},
           engine::ParticleSystem::Shape::Square, 1);
  }
  frame();
  Picture p = frame();
  const float perMetre = float(p.height) / (2 * std::tan(glm::radians(30.0f)) * distance);
  const float side = size * perMetre, area = side * side;
  Rgb edge = at(p, {0.5f, float(p.height) / 2});
  EXPECT_EQ(edge.r, 255) << "the sprite across the edge is drawn";
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i % 2 ? "square" : "round");
    glm::vec2 c = project({-6.0f + 4.0f * float(i), 0, distance});
    int solid = 0, touched = 0;
    // Wide enough for a square at any turn, short of the next sprite.
    const float reach = side * 0.75f;
    for (int y = int(c.y - reach); y < int(c.y + reach); ++y)
      for (int x = int(c.x - reach); x < int(c.x + reach); ++x) {
        Rgb px = at(p, {x + 0.5f, y + 0.5f});
        solid += px.r == 255 && px.g == 255 && px.b == 255;
        touched += px.r > 0;
      }
    if (i % 2) {
      EXPECT_NEAR(solid, area, area * 0.03);
      EXPECT_NEAR(touched, area, area * 0.03);
    } else {
      const float pi = 3.14159265f;
      EXPECT_NEAR(solid, pi * area / 16, area * 0.02) << "solid within a quarter of the size";
      EXPECT_NEAR(touched, pi * area / 4, area * 0.04) << "nothing beyond half of it";
    }
  }
}

// Each sprite is drawn as more come, past the room the last frames made for
// them, round ones (one triangle each) between square ones (two).
TEST_F(RenderTest, EverySpriteIsDrawnAsTheirNumberGrows) {
  const float distance = 10;
  {
    engine::Engine::BuildGuard guard(*e_);
    auto& cam = e_->createObject("Camera");
    cam.setTag("MainCamera");
    cam.addComponent<engine::Camera>().clearColor = {0, 0, 0, 1};
  }
  std::vector<vec3> placed;
  auto addSprites = [&](int count) {
    engine::Engine::BuildGuard guard(*e_);
    for (int i = 0; i < count; ++i) {
      int k = int(placed.size());
      vec3 at{-4.5f + 1.0f * float(k % 10), -2.0f + 1.0f * float(k / 10), distance};
      auto& go = e_->createObject("Sprite");
      go.transform().setPosition(at);
      auto& ps = go.addComponent<engine::ParticleSystem>();
      ps.emitting = false;
      ps.lifetime = 1e9f;
      ps.speed = 0;
      ps.startSize = ps.endSize = 0.5f;
      ps.startColor = ps.endColor = {1, 1, 1, 1};
      ps.shape =
          k % 2 ? engine::ParticleSystem::Shape::Square : engine::ParticleSystem::Shape::Round;
      ps.emit(1);
      placed.push_back(at);
    }
  };
  for (int count : {1, 2, 9, 28}) {
    addSprites(count);
    Picture p = frame();
    EXPECT_EQ(renderer_->stats().particles, int(placed.size()));
    int missing = 0;
    for (const vec3& where : placed) missing += at(p, project(where)).r != 255;
    EXPECT_EQ(missing, 0) << "of " << placed.size() << " sprites";
  }
}

TEST_F(RenderTest, ResizingKeepsThePictureRight) {
  buildScene();
  frame();
  window_->resize(640, 360);
  e_->step(1.0 / 60.0);
  Picture small = frame();
  save(small, "resized.png");
  ASSERT_EQ(small.width, 640);
  ASSERT_EQ(small.height, 360);
  EXPECT_EQ(e_->screenWidth, 640);
  EXPECT_EQ(e_->screenHeight, 360);
  // The scene still fills the window: sky ahead, the ice in the bottom corners.
  const engine::Camera& cam = *engine::Camera::main();
  Rgb sky = at(small, project(cam.transform().position() + vec3(0, 0.1f, 1) * 200.0f));
  EXPECT_GT(sky.b, sky.r + 25);
  for (float x : {5.0f, 635.0f}) EXPECT_GT(at(small, {x, 5.0f}).luma(), 150) << "ice at x " << x;
  // The interface follows the screen: the title stays centred.
  auto* title = named("Title")->getComponent<engine::RectTransform>();
  EXPECT_NEAR(title->screenRect().center().x, 320.0f, 2.0f);
}

TEST_F(RenderTest, UnknownTexturesAndMeshesAreLoggedOnceAndSkipped) {
  buildScene();
  auto& go = e_->createObject("Odd");
  auto& mr = go.addComponent<engine::MeshRenderer>();
  mr.mesh = "teapot";
  auto& other = e_->createObject("Plain").addComponent<engine::MeshRenderer>();
  other.material->texture = "no-such-texture";
  for (int i = 0; i < 3; ++i) frame();
  int meshLines = 0, textureLines = 0;
  for (const auto& l : engine::Log::captured()) {
    meshLines += l.text.find("\"teapot\"") != std::string::npos;
    textureLines += l.text.find("\"no-such-texture\"") != std::string::npos;
  }
  EXPECT_EQ(meshLines, 1);
  EXPECT_EQ(textureLines, 1);
  EXPECT_FALSE(renderer_->hasTexture("no-such-texture"));
  EXPECT_TRUE(renderer_->hasTexture("ice"));
}

// A picture that arrives later (a download, a profile picture) is picked up,
// and one whose pixels are replaced is drawn again.
TEST_F(RenderTest, SpritesThatArriveOrChangeAreDrawnAgain) {
  buildScene();
  auto& icon = *named("Coin");
  icon.getComponent<engine::Image>()->sprite = "late-picture";
  frame();
  auto* rt = icon.getComponent<engine::RectTransform>();
  glm::vec2 centre = rt->screenRect().center();
  auto solid = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    engine::Sprite sp;
    sp.width = sp.height = 4;
    for (int i = 0; i < 16; ++i) sp.rgba.insert(sp.rgba.end(), {r, g, b, 255});
    return sp;
  };
  Rgb before = at(frame(), centre);
  EXPECT_GT(before.luma(), 240) << "unknown pictures draw white";
  engine::SpriteRegistry::get(*e_).add("late-picture", solid(220, 20, 20));
  for (int i = 0; i < 70; ++i) e_->step(1.0 / 60.0);  // it is looked for again each second
  Rgb red = at(frame(), centre);
  EXPECT_GT(red.r, 200);
  EXPECT_LT(red.g, 60);
  // Replaced twice between frames: the last one's pixels may land where the
  // first one's were, and must still be drawn.
  engine::SpriteRegistry::get(*e_).add("late-picture", solid(20, 220, 20));
  engine::SpriteRegistry::get(*e_).add("late-picture", solid(20, 20, 220));
  Rgb blue = at(frame(), centre);
  EXPECT_GT(blue.b, 200);
  EXPECT_LT(blue.r, 60);
  int lines = 0;
  for (const auto& l : engine::Log::captured())
    lines += l.text.find("\"late-picture\"") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

// Names whose pictures are alike (an old short name and the registry's) draw
// from one texture; a picture registered for one of them later is its own and
// leaves the other as it was.
TEST_F(RenderTest, NamesWithTheSamePictureShareOneTexture) {
  buildScene();
  auto solid = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Picture p{4, 4, {}};
    for (int i = 0; i < 16; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, 255});
    return p;
  };
  renderer_->setTextureSource([&](std::string_view name, Picture& out) {
    if (name == "red" || name == "also-red") {
      out = solid(220, 20, 20);
    } else if (name == "nearly-red") {
      out = solid(220, 20, 21);  // one step apart: a texture of its own
    } else {
      return false;
    }
    return true;
  });
  auto& icon = *named("Coin");
  auto* img = icon.getComponent<engine::Image>();
  img->color = {1, 1, 1, 1};
  glm::vec2 centre = icon.getComponent<engine::RectTransform>()->screenRect().center();
  auto drawn = [&](const char* sprite) {
    img->sprite = sprite;
    return at(frame(), centre);
  };
  frame();
  const int before = renderer_->textureCount();
  struct Case {
    const char* sprite;
    int r, b, textures;  // colour drawn; textures held above `before`
  } cases[] = {
      {"red", 220, 20, 1},
      {"also-red", 220, 20, 1},
      {"nearly-red", 220, 21, 2},
      {"red", 220, 20, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sprite);
    Rgb px = drawn(c.sprite);
    EXPECT_NEAR(px.r, c.r, 3);
    EXPECT_NEAR(px.b, c.b, 3);
    EXPECT_EQ(renderer_->textureCount() - before, c.textures);
  }
  renderer_->registerTexture("also-red", solid(20, 20, 220));
  EXPECT_GT(drawn("also-red").b, 200);
  Rgb red = drawn("red");
  EXPECT_GT(red.r, 200);
  EXPECT_LT(red.b, 60);
}

// A picture drawn much smaller than it is reads from its smaller levels: a
// one-texel checker shown at a tenth of its size is an even grey, where
// sampling the full-size picture alone would give stripes of light and dark.
TEST_F(RenderTest, MinifiedPicturesAreFilteredEvenly) {
  buildScene();
  auto& icon = *named("Coin");
  engine::Sprite checker;
  checker.width = checker.height = 64;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      std::uint8_t v = (x + y) % 2 ? 255 : 0;
      checker.rgba.insert(checker.rgba.end(), {v, v, v, 255});
    }
  engine::SpriteRegistry::get(*e_).add("checker", std::move(checker));
  auto* img = icon.getComponent<engine::Image>();
  img->sprite = "checker";
  img->color = {1, 1, 1, 1};
  auto* rt = icon.getComponent<engine::RectTransform>();
  rt->sizeDelta = {10, 10};
  frame();
  engine::Rect r = rt->screenRect();
  ASSERT_NEAR(r.size().x, 10.0f, 3.0f) << "the canvas is not at its reference scale";
  Picture p = frame();
  int lo = 255, hi = 0;
  for (int y = int(r.min.y) + 2; y < int(r.max.y) - 2; ++y)
    for (int x = int(r.min.x) + 2; x < int(r.max.x) - 2; ++x) {
      int v = at(p, {x + 0.5f, y + 0.5f}).r;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  EXPECT_GT(lo, 100);
  EXPECT_LT(hi, 156);
}

// Plain-colour rectangles are drawn by their own program, between runs of
// text and pictures: each keeps its colour, text keeps its glyph shapes, and
// what comes later in the interface still covers what came before.
TEST_F(RenderTest, PlainColourRectanglesTextAndPicturesKeepTheirColoursAndOrder) {
  buildScene();
  auto& bar = *named("TopBar");
  bar.getComponent<engine::Image>()->color = {0.8f, 0.2f, 0.1f, 1};
  auto& title = *named("Title");
  title.getComponent<engine::Text>()->color = {1, 1, 1, 1};
  // An opaque cover over the title's right half, drawn after the title.
  auto& cover = e_->createObject("Cover", &title);
  auto& crt = cover.addComponent<engine::RectTransform>();
  crt.anchorMin = {0.5f, 0};
  crt.anchorMax = {1, 1};
  crt.sizeDelta = {0, 0};
  cover.addComponent<engine::Image>().color = {0.1f, 0.6f, 0.2f, 1};
  frame();
  Picture p = frame();
  engine::Rect t = title.getComponent<engine::RectTransform>()->screenRect();
  auto near = [](Rgb c, Rgb want) {
    return std::abs(c.r - want.r) <= 1 && std::abs(c.g - want.g) <= 1 && std::abs(c.b - want.b) <= 1;
  };
  const Rgb barColour{204, 51, 26}, coverColour{26, 153, 51}, white{255, 255, 255};
  struct Half {
    float x0, x1;
    int barPixels = 0, coverPixels = 0, whitePixels = 0, total = 0;
  };
  // Either side of the title's centre, clear of the bar's other labels.
  Half halves[2] = {{t.center().x - 150, t.center().x}, {t.center().x, t.center().x + 150}};
  for (Half& h : halves)
    for (int y = int(t.min.y) + 2; y < int(t.max.y) - 2; ++y)
      for (int x = int(h.x0) + 2; x < int(h.x1) - 2; ++x) {
        Rgb c = at(p, {x + 0.5f, y + 0.5f});
        h.barPixels += near(c, barColour);
        h.coverPixels += near(c, coverColour);
        h.whitePixels += near(c, white);
        ++h.total;
      }
  ASSERT_GT(halves[0].total, 100);
  // Left half: the bar's colour around white glyphs, neither filling it.
  EXPECT_GT(halves[0].barPixels, halves[0].total / 2);
  EXPECT_GT(halves[0].whitePixels, 20);
  EXPECT_LT(halves[0].whitePixels, halves[0].total / 3);
  EXPECT_EQ(halves[0].coverPixels, 0);
  // Right half: the cover, over the title's other glyphs.
  EXPECT_EQ(halves[1].coverPixels, halves[1].total);
  // A picture after the plain bar is drawn with its texture again (drawn as a
  // plain rectangle it would come out in its white tint).
  Rgb coin = at(p, named("Coin")->getComponent<engine::RectTransform>()->screenRect().center());
  EXPECT_FALSE(near(coin, barColour));
  EXPECT_FALSE(near(coin, white));
}

// Window events arrive as engine input: pixels from the bottom left, one-frame
// edges, typed text and the keys the game reads. The press lands on the scene's
// interface, so the interface's view of the pointer is the one to read.
TEST_F(RenderTest, WindowEventsBecomeEngineInput) {
  buildScene();
  frame();
  auto push = [](SDL_Event ev) { SDL_PushEvent(&ev); };
  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_LEFT;
  down.button.x = 100;
  down.button.y = 50;
  push(down);
  e_->step(1.0 / 60.0);
  const engine::Input& in = e_->input();
  EXPECT_TRUE(in.uiPointerPressed());
  EXPECT_TRUE(in.uiPointerHeld());
  EXPECT_EQ(in.pointerPosition(), glm::vec2(100, float(e_->screenHeight) - 50));

  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.x = 300;
  move.motion.y = 200;
  push(move);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "ok");
  push(text);
  SDL_Event esc{};
  esc.type = SDL_KEYDOWN;
  esc.key.keysym.sym = SDLK_ESCAPE;
  push(esc);
  e_->step(1.0 / 60.0);
  EXPECT_FALSE(in.uiPointerPressed()) << "the press edge lasts one frame";
  EXPECT_TRUE(in.uiPointerHeld());
  EXPECT_EQ(in.pointerPosition(), glm::vec2(300, float(e_->screenHeight) - 200));
  EXPECT_EQ(in.typedText(), "ok");
  EXPECT_TRUE(in.keyPressed(engine::Key::Escape));

  SDL_Event up = down;
  up.type = SDL_MOUSEBUTTONUP;
  push(up);
  e_->step(1.0 / 60.0);
  EXPECT_TRUE(in.uiPointerReleased());
  EXPECT_FALSE(in.uiPointerHeld());
  EXPECT_FALSE(in.keyPressed(engine::Key::Escape));

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  e_->step(1.0 / 60.0);
  EXPECT_TRUE(e_->application().quitRequested()) << "closing the window quits";
}

// The same shaders compiled as GLSL ES 3.00 draw the same picture.
class EsRenderTest : public RenderTest {
 protected:
  engine::RendererOptions rendererOptions() const override {
    engine::RendererOptions o;
    o.glesShaders = true;
    return o;
  }
};

// Mean difference per channel (0-255) of two pictures of the same size.
double meanDifference(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return 255;
  double sum = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c) sum += std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c]));
  return sum / double(a.rgba.size() / 4 * 3);
}

// A window and a renderer of their own in `e`, for tests that draw one scene
// with renderers set differently; null (and `error` says why) without a window.
engine::Renderer* openRenderer(engine::Engine& e, const engine::RendererOptions& ro,
                               std::string& error, engine::WindowOptions wo = {}) {
  wo.vsync = false;
  auto w = engine::Window::open(e, wo, error);
  if (!w) return nullptr;
  auto& window = e.addService(std::move(w));
  auto& renderer = e.addService(std::make_unique<engine::Renderer>(e, &window, ro));
  renderer.setTextureSource(&scenes::assetTexture);
  return &renderer;
}

TEST_F(RenderTest, LowerRenderScaleKeepsThePictureAndASharpInterface) {
  buildScene();
  frame();
  Picture full = frame();
  EXPECT_EQ(renderer_->renderScale(), 1.0f);
  e_->renderScale = 0.5f;
  frame();
  Picture half = frame();
  save(half, "render_scale_half.png");
  EXPECT_EQ(renderer_->renderScale(), 0.5f);
  ASSERT_EQ(half.width, full.width);
  EXPECT_LT(meanDifference(full, half), 6.0) << "the same scene, only softer";
  EXPECT_GT(meanDifference(full, half), 0.0) << "drawn at a lower resolution";
  // The title's glyphs are drawn at full size: as many white pixels, in the same places.
  auto* title = named("Title")->getComponent<engine::RectTransform>();
  engine::Rect r = title->screenRect();
  int same = 0, white = 0;
  for (int y = int(r.min.y); y < int(r.max.y); ++y)
    for (int x = int(r.min.x); x < int(r.max.x); ++x) {
      bool a = at(full, {float(x), float(y)}).luma() > 225, b = at(half, {float(x), float(y)}).luma() > 225;
      white += a;
      same += a && b;
    }
  EXPECT_GT(white, 300);
  EXPECT_GT(same, white * 9 / 10);
  e_->renderScale = 1.0f;
  EXPECT_EQ(meanDifference(full, (frame(), frame())), 0.0) << "back at full size, the same picture";
  EXPECT_EQ(engine::Log::countOf(engine::LogLevel::Error), 0);
}

TEST_F(RenderTest, AutomaticRenderScaleFollowsTheFrameTime) {
  buildScene();
  e_->renderScale = 0.0f;
  for (int i = 0; i < 30; ++i) e_->step(0.05);
  EXPECT_EQ(renderer_->renderScale(), 1.0f) << "a second of frames before it judges";
  for (int i = 0; i < 240; ++i) e_->step(0.05);  // far over a 60 Hz budget
  EXPECT_EQ(renderer_->renderScale(), 0.5f) << "stepped down to its lowest";
  for (int i = 0; i < 300; ++i) e_->step(0.004);  // well under it (a mixed second first)
  EXPECT_EQ(renderer_->renderScale(), 1.0f) << "back up";
  for (int i = 0; i < 120; ++i) e_->step(1.0 / 60.0);  // on budget: stays
  EXPECT_EQ(renderer_->renderScale(), 1.0f);
  e_->renderScale = 0.7f;
  e_->step(0.05);
  EXPECT_FLOAT_EQ(renderer_->renderScale(), 0.7f) << "a chosen scale holds";
}

// Past the shadow map's sides nothing is shadowed: a beam longer than the map
// shades the slab under it near the camera, and far beyond the map the slab
// under it is as bright as beside it (no caster's depth smeared outwards from
// the map's edge).
TEST_F(RenderTest, NoShadowBeyondTheShadowMap) {
  {
    engine::Engine::BuildGuard guard(*e_);
    cameraAndSun({-4, 3, -2}, {0, 0, 60}, {89, 0, 0}, 400);
    greyBox("Slab", {0, -0.1f, 190}, {10, 0.2f, 400}, false);
    greyBox("Beam", {0, 1.5f, 190}, {1.5f, 0.6f, 400}, true);
  }
  frame();
  Picture pic = frame();
  save(pic, "beyond_the_shadow_map.png");
  vec3 light = named("Sun")->transform().forward();
  ASSERT_LT(light.y, -0.9f);
  auto under = [&](float z) {
    vec3 bottom(0, 1.2f, z);
    return at(pic, project(bottom + light * (bottom.y / -light.y)));
  };
  auto beside = [&](float z) { return at(pic, project({-2.5f, 0, z})); };
  EXPECT_LT(under(12).luma() * 10, beside(12).luma() * 8) << "the beam's shadow near by";
  EXPECT_NEAR(under(150).luma(), beside(150).luma(), 3) << "no shadow past the map";
}

// A caster out of the camera's view still throws its shadow into it: a tall
// pillar far off to the left, under a low sun, shades the ground ahead.
TEST_F(RenderTest, CastersOutOfViewShadeWhatIsInView) {
  {
    engine::Engine::BuildGuard guard(*e_);
    cameraAndSun({0, 2, 0}, {0, 0, 10}, {30, 90, 0});
    greyBox("Ground", {0, -0.1f, 10}, {120, 0.2f, 60}, false);
    greyBox("Pillar", {-40, 13, 10}, {1, 26, 2}, true);
  }
  frame();
  Picture pic = frame();
  save(pic, "caster_out_of_view.png");
  vec3 light = named("Sun")->transform().forward();
  ASSERT_GT(light.x, 0.8f) << "the sun shines from the left";
  EXPECT_LT(project({-39.5f, 26, 10}).x, 0) << "the pillar is out of view";
  glm::vec2 ahead = project({0, 0, 10});
  Rgb shaded = at(pic, ahead);
  named("Pillar")->getComponent<engine::MeshRenderer>()->castShadows = false;
  frame();  // shadows trail the scene by a frame
  Rgb sunny = at(frame(), ahead);
  EXPECT_LT(shaded.luma() * 10, sunny.luma() * 8) << "the pillar's shadow reaches the view";
}

// The stage the culling tests put their meshes on: a camera 3 m over the ground
// looking along it, a sky (fogged from 20 m to 80 m, or clear) and a sun.
void litStage(engine::Engine& e, bool fog) {
  cameraAndSun(e, {0, 3, -8}, {0, 0.5f, 6}, {50, 35, 0}, 300);
  auto& sky = e.createObject("Sky").addComponent<engine::Sky>();
  sky.fog = fog;
  sky.fogStart = 20;
  sky.fogEnd = 80;
}

void addPart(engine::Engine& e, const char* mesh, vec3 at, vec3 scale, glm::vec4 color,
             const char* texture, bool casts) {
  auto& go = e.createObject("Part");
  go.transform().setPosition(at);
  go.transform().setLocalScale(scale);
  auto& mr = go.addComponent<engine::MeshRenderer>();
  mr.mesh = mesh;
  mr.material->color = color;
  mr.material->texture = texture;
  mr.castShadows = casts;
}

// The scene `build` puts up, drawn with every shader feature (shots[0]) and
// with the features culled (shots[1]), in a window and renderer of its own
// each; false (with a failure) when no window opens.
struct BothWaysSetup {
  float renderScale = 1;
  engine::WindowOptions window;
  int frames = 1;  // each but the last presented
};
struct BothWays {
  Picture shots[2];
  engine::FrameStats stats[2];
  int windowStencil = 0;  // the bits the window was given
};
bool drawBothWays(const std::function<void(engine::Engine&)>& build, BothWays& out,
                  const BothWaysSetup& setup = {}) {
  for (int cull = 0; cull < 2; ++cull) {
    engine::Engine e;
    e.application().recordOnly = true;
    e.renderScale = setup.renderScale;
    engine::RendererOptions ro;
    ro.cullShaderFeatures = cull == 1;
    std::string error;
    engine::Renderer* opened = openRenderer(e, ro, error, setup.window);
    if (!opened) {
      ADD_FAILURE() << error;
      return false;
    }
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &out.windowStencil);
    {
      engine::Engine::BuildGuard guard(e);
      build(e);
    }
    for (int i = 0; i < setup.frames; ++i) {
      e.step(1.0 / 60.0);
      if (i + 1 < setup.frames) opened->present();
    }
    if (!opened->readPixels(out.shots[cull])) {
      ADD_FAILURE() << "no picture read back";
      return false;
    }
    out.stats[cull] = opened->stats();
  }
  return true;
}

// Shadow taps go only to meshes that a caster in the map lies over, fog only
// to those reaching past its start; the picture must not change. Small tiles
// step across the edge of a box's shadow and a long slab reaches into it
// (where a wrong footprint would drop a shadow), spheres lie upwind of it,
// and boxes stand before, across and beyond the fog's start.
// At a lower render scale too: the ground's split cells are cut by scissor and
// stencil in the smaller target; at full scale by the window's own stencil, or
// with none, not at all.
struct CullingCase {
  float scale;
  int windowStencil;
};

class ShaderFeatureCulling : public ::testing::TestWithParam<CullingCase> {};

TEST_P(ShaderFeatureCulling, LeavesThePictureAsItWas) {
  ASSERT_TRUE(display && display->ok());
  engine::Log::setEcho(false);
  const CullingCase& param = GetParam();
  BothWaysSetup setup;
  setup.renderScale = param.scale;
  setup.window.stencilBits = param.windowStencil;
  setup.frames = 3;
  BothWays drawn;
  ASSERT_TRUE(drawBothWays(
      [](engine::Engine& e) {
        litStage(e, true);
        addPart(e, "plane", {0, 0, 20}, {8, 1, 8}, {0.9f, 0.95f, 1, 1}, "ice", false);
        addPart(e, "box", {-2, 1, 2}, vec3(1.5f), {0.95f, 0.55f, 0.2f, 1}, "", true);
        for (int i = 0; i < 10; ++i)
          addPart(e, "box", {-1.6f + 0.35f * float(i), 0.05f, 3.6f}, {0.3f, 0.1f, 0.3f},
                  {0.3f, 0.6f, 0.95f, 1}, "", false);
        // A long slab whose middle lies far from the shadow its end is in.
        addPart(e, "box", {4.8f, 0.03f, 3.0f}, {12, 0.06f, 0.4f}, {0.95f, 0.95f, 0.95f, 1}, "",
                false);
        for (int i = 0; i < 4; ++i)
          addPart(e, "sphere", {-7.0f + float(i), 0.4f, -1.0f}, vec3(0.8f), {0.9f, 0.9f, 0.3f, 1},
                  "grass", false);
        for (float z : {6.0f, 19.0f, 40.0f, 70.0f})
          addPart(e, "box", {3, 1, z}, {2, 2, 2}, {0.8f, 0.3f, 0.3f, 1}, "boards", false);
      },
      drawn, setup));
  if (param.windowStencil == 0 && drawn.windowStencil > 0)
    GTEST_SKIP() << "no window without a stencil here";
  std::filesystem::create_directories("render_test_output");
  engine::writePng(drawn.shots[1], "render_test_output/feature_culling_" +
                                       std::to_string(int(param.scale * 100)) + "_stencil" +
                                       std::to_string(param.windowStencil) + ".png");
  EXPECT_EQ(channelsApart(drawn.shots[0], drawn.shots[1], 1), 0)
      << "channels more than a rounding step apart";
  EXPECT_LT(meanDifference(drawn.shots[0], drawn.shots[1]), 0.001);
  EXPECT_LT(drawn.stats[1].shadowedMeshes, drawn.stats[0].shadowedMeshes)
      << "the upwind spheres lose their taps";
  EXPECT_GT(drawn.stats[1].shadowedMeshes, 0);
  // Only the window's own framebuffer can lack the stencil.
  if (param.scale < 1.0f || param.windowStencil > 0)
    EXPECT_GT(drawn.stats[1].splitCells, 0)
        << "the ground takes taps only round the big box's shadow";
  else
    EXPECT_EQ(drawn.stats[1].splitCells, 0) << "no stencil to split the ground's cells with";
  EXPECT_LT(drawn.stats[1].foggedMeshes, drawn.stats[0].foggedMeshes)
      << "the near boxes lose their fog";
  EXPECT_GT(drawn.stats[1].foggedMeshes, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, ShaderFeatureCulling,
                         ::testing::Values(CullingCase{1.0f, 8}, CullingCase{0.5f, 8},
                                           CullingCase{1.0f, 0}, CullingCase{0.5f, 0}));

// Each ground marks its split cells' parts in the stencil with a mark of its
// own: a raised ground drawn after another, in front of the parts that one
// marked, still draws there.
TEST(SplitGrounds, DrawOverOneAnothersParts) {
  ASSERT_TRUE(display && display->ok());
  engine::Log::setEcho(false);
  const glm::vec4 white(1);
  // Which ground is drawn first follows its texture; both ways round.
  for (bool swap : {false, true}) {
    SCOPED_TRACE(swap ? "raised ground first" : "raised ground last");
    BothWays drawn;
    ASSERT_TRUE(drawBothWays(
        [&](engine::Engine& e) {
          litStage(e, false);
          addPart(e, "plane", {0, 0, 20}, {8, 1, 8}, white, swap ? "snow" : "ice", false);
          addPart(e, "plane", {0, 0.3f, 3}, {0.6f, 1, 0.6f}, white, swap ? "ice" : "snow", false);
          addPart(e, "box", {-2, 1, 1}, vec3(1.5f), white, "", true);
        },
        drawn));
    EXPECT_EQ(channelsApart(drawn.shots[0], drawn.shots[1], 1), 0)
        << "channels more than a rounding step apart";
    EXPECT_GT(drawn.stats[1].splitCells, 1) << "both grounds split round the box's shadow";
  }
}

// The sky is left out of the rows a ground plane covers from edge to edge; it
// must still fill every pixel the ground leaves open: past its end, past the
// far clip, beside a tilted horizon, seen from below.
TEST(SkyOverGround, ShowsWhereverTheGroundLeavesItOpen) {
  ASSERT_TRUE(display && display->ok());
  engine::Log::setEcho(false);
  struct Case {
    const char* name;
    vec3 eye, target;
    float roll, farClip, groundLength;
  };
  const Case cases[] = {
      {"level", {0, 3, -8}, {0, 1, 40}, 0, 1000, 300},
      {"rolled", {0, 3, -8}, {0, 1, 40}, 35, 1000, 300},
      {"past the far clip", {0, 3, -8}, {0, 1, 40}, 0, 120, 2000},
      {"from below, upside down", {0, -2, -8}, {0, 2, 40}, 180, 1000, 300},
      {"straight down", {0, 20, 10}, {0, 0, 10.01f}, 0, 1000, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BothWays drawn;
    ASSERT_TRUE(drawBothWays(
        [&](engine::Engine& e) {
          auto& cam = e.createObject("Camera");
          cam.setTag("MainCamera");
          cam.transform().setPosition(c.eye);
          cam.transform().lookAt(c.target);
          cam.transform().setEulerAngles(cam.transform().eulerAngles() + vec3(0, 0, c.roll));
          cam.addComponent<engine::Camera>().farClip = c.farClip;
          e.createObject("Sky").addComponent<engine::Sky>();
          e.createObject("Sun").transform().setEulerAngles({50, 35, 0});
          addPart(e, "plane", {0, 0, c.groundLength / 2 - 20}, {100, 1, c.groundLength / 10},
                  {0.3f, 0.7f, 0.3f, 1}, "", true);
        },
        drawn));
    EXPECT_EQ(channelsApart(drawn.shots[0], drawn.shots[1], 1), 0)
        << "pixels the sky should have filled";
  }
}

// The phone path: an OpenGL ES 3.0 context and the ES shaders play a level and
// draw what the desktop path draws.
TEST(EsContext, PlaysALevelAsTheDesktopPathDraws) {
  ASSERT_TRUE(display && display->ok());
  engine::Log::setEcho(false);
  Picture shots[2];
  for (int es = 0; es < 2; ++es) {
    engine::Engine e;
    e.application().recordOnly = true;
    engine::WindowOptions wo;
    wo.gles = es == 1;
    engine::RendererOptions ro;
    ro.glesShaders = es == 1;
    std::string error;
    engine::Renderer* opened = openRenderer(e, ro, error, wo);
    ASSERT_TRUE(opened) << error;
    engine::Renderer& renderer = *opened;
    EXPECT_EQ(renderer.glVersion().find("OpenGL ES") != std::string::npos, es == 1) << renderer.glVersion();
    scenes::registerScenes(e);
    scenes::Autoplay::install(e, scenes::Autoplay::Options{7});
    e.openScene(2);
    for (int i = 0; i < 400; ++i) {
      e.step(1.0 / 60.0);
      if (i + 1 < 400) renderer.present();
    }
    ASSERT_TRUE(renderer.readPixels(shots[es]));
    EXPECT_GT(e.frameCount(), 0u);
  }
  std::filesystem::create_directories("render_test_output");
  engine::writePng(shots[1], "render_test_output/es_level.png");
  EXPECT_LT(meanDifference(shots[0], shots[1]), 1.0) << "the ES picture matches the desktop one";
}

TEST_F(EsRenderTest, EsShadersBuildAndDraw) {
  buildScene();
  Picture pic = frame();
  const engine::Camera& cam = *engine::Camera::main();
  Rgb sky = at(pic, project(cam.transform().position() + vec3(0, 0.1f, 1) * 200.0f));
  EXPECT_GT(sky.b, sky.r + 25);
  auto* title = named("Title")->getComponent<engine::RectTransform>();
  glm::vec2 c = title->screenRect().center();
  int white = 0;
  for (int dx = -150; dx < 150; ++dx) white += at(pic, {c.x + float(dx), c.y}).luma() > 225;
  EXPECT_GT(white, 10);
}

}  // namespace

namespace {

// The CPUs each of the software rasteriser's threads may run on.
std::vector<std::vector<int>> rasteriserCpus() {
  std::vector<std::vector<int>> out;
  for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(t.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || name.rfind("llvmpipe-", 0) != 0) continue;
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(pid_t(std::stol(t.path().filename().string())), sizeof set, &set);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) cpus.push_back(c);
    out.push_back(cpus);
  }
  return out;
}

}  // namespace

// The window gives each of the software rasteriser's threads a core of its own
// (two of them on one core made frames twice as long), unless told not to.
TEST(DriverThreads, TheWindowSpreadsTheRasterisersThreadsUnlessToldNot) {
  ASSERT_TRUE(display && display->ok());
  cpu_set_t before;
  CPU_ZERO(&before);
  sched_getaffinity(0, sizeof before, &before);
  if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "needs two CPUs";
  int first = -1, second = -1;
  for (int c = 0; c < CPU_SETSIZE && second < 0; ++c) {
    if (CPU_ISSET(c, &before)) (first < 0 ? first : second) = c;
  }
  // Two cores, as the phone-class measurements have.
  cpu_set_t two;
  CPU_ZERO(&two);
  CPU_SET(first, &two);
  CPU_SET(second, &two);
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  for (bool spread : {true, false}) {
    engine::Engine e;
    engine::WindowOptions wo;
    wo.vsync = false;
    wo.spreadDriverThreads = spread;
    std::string error;
    auto w = engine::Window::open(e, wo, error);
    ASSERT_TRUE(w) << error;
    auto threads = rasteriserCpus();
    ASSERT_GE(threads.size(), 2u) << "the driver's pool follows the two cores";
    std::set<int> used;
    for (const auto& cpus : threads) {
      if (spread) {
        ASSERT_EQ(cpus.size(), 1u);
        used.insert(cpus[0]);
      } else {
        EXPECT_EQ(cpus, (std::vector<int>{first, second}));
      }
    }
    if (spread) {
      EXPECT_EQ(used, (std::set<int>{first, second}));
    }
  }
  sched_setaffinity(0, sizeof before, &before);
}
