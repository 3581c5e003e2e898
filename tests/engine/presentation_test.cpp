// The headless side of presentation: font metrics and line breaking, generated
// meshes and the particle simulation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/engine.h"
#include "engine/font.h"
#include "engine/particles.h"
#include "engine/render/mesh_data.h"
#include "tests/support/runner.h"

namespace {

using testing_support::EngineFixture;
using testing_support::TempDir;

// ---------------------------------------------------------------- text

TEST(Font, MetricsScaleWithSize) {
  const auto& f = engine::FontAtlas::shared();
  float w24 = f.measure("Rinkshot", 24), w48 = f.measure("Rinkshot", 48);
  EXPECT_GT(w24, 60);
  EXPECT_NEAR(w48, 2 * w24, 0.01f);
  EXPECT_GT(f.measure("Rinkshot", 24, true), w24) << "bold is wider";
  // The tolerance of half a pixel leaves room for rounding the line height.
  EXPECT_NEAR(f.lineHeight(20), 20 * 1.164f, 0.5f);
  EXPECT_GT(f.ascent(20), 0);
  EXPECT_LT(f.descent(20), 0);
  EXPECT_GT(f.measure("WWW", 20), f.measure("iii", 20)) << "proportional";
  EXPECT_EQ(f.measure("", 20), 0);
  EXPECT_NEAR(f.measure("ab\nabcd", 20), f.measure("abcd", 20), 0.01f) << "widest line";
}

TEST(Font, UnknownCharactersDrawAsQuestionMarks) {
  const auto& f = engine::FontAtlas::shared();
  // The ideograph lies outside the atlas, so it must report the same advance as the question mark.
  EXPECT_EQ(f.glyph(U'\u4E2D', false).advance, f.glyph(U'?', false).advance);
  EXPECT_NE(f.glyph(U'\u00E9', false).advance, 0) << "Latin-1 is in the atlas";
  // The é takes two bytes. Decoded as one character it is about as wide as e; read as two
  // characters the word would be wider than the tolerance allows.
  EXPECT_NEAR(f.measure("caf\xC3\xA9", 20), f.measure("cafe", 20), 1.0f) << "UTF-8 decoded";
}

// A glyph's bitmap goes into the atlas when it is first drawn, not for
// measuring; as the atlas grows taller the glyphs in it keep their texels.
TEST(Font, GlyphsEnterTheAtlasWhenDrawnAndSurviveItsGrowth) {
  // An atlas of its own: glyphs drawn by other tests into the shared one would spoil the checks on
  // revision and height.
  engine::FontAtlas f;
  const std::uint64_t start = f.revision();
  EXPECT_GT(f.measure("Measured only", 20, true), 0);
  EXPECT_EQ(f.revision(), start) << "metrics need no bitmap";

  // Turns a glyph's texture coordinates into a texel rectangle using the atlas's present size, and
  // copies it out. v1 is the top edge and v0 the bottom, so rows run from v1 to v0. Rounding is
  // needed because the float products may land just beside the whole number.
  auto texels = [&](const engine::FontAtlas::Glyph& g) {
    int x0 = int(std::lround(g.u0 * float(f.atlasWidth()))), x1 = int(std::lround(g.u1 * float(f.atlasWidth())));
    int y0 = int(std::lround(g.v1 * float(f.atlasHeight()))), y1 = int(std::lround(g.v0 * float(f.atlasHeight())));
    std::vector<std::uint8_t> out;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) out.push_back(f.atlasPixels()[std::size_t(y * f.atlasWidth() + x)]);
    return out;
  };
  const auto& a = f.glyph(U'A', false);
  EXPECT_GT(f.revision(), start);
  EXPECT_NEAR((a.u1 - a.u0) * float(f.atlasWidth()), a.x1 - a.x0, 0.01f) << "one texel a pixel";
  const std::vector<std::uint8_t> before = texels(a);
  EXPECT_GT(*std::max_element(before.begin(), before.end()), 200) << "the A is drawn";
  const int height = f.atlasHeight();
  // A repeated lookup must not raise the revision, which would signal a changed atlas for nothing.
  std::uint64_t rev = f.revision();
  f.glyph(U'A', false);
  EXPECT_EQ(f.revision(), rev) << "in once";

  // 223 characters in two weights make 446 lookups, more than the first height can hold.
  for (bool bold : {false, true})
    for (char32_t c = 33; c < 256; ++c) f.glyph(c, bold);
  EXPECT_GT(f.atlasHeight(), height) << "grew for the rest";
  // The glyph is looked up again, because in a taller atlas the same rows lie at smaller v values.
  // The old coordinates would point at other texels.
  EXPECT_EQ(texels(f.glyph(U'A', false)), before);
  // The solid point lies inside its block, so cutting off the fraction gives a texel of full
  // coverage.
  const int sx = int(f.solidU() * float(f.atlasWidth())), sy = int(f.solidV() * float(f.atlasHeight()));
  EXPECT_EQ(f.atlasPixels()[std::size_t(sy * f.atlasWidth() + sx)], 255) << "the solid block";
}

TEST(Font, BreaksLinesAtSpacesNewlinesAndLongWords) {
  const auto& f = engine::FontAtlas::shared();
  std::vector<engine::TextLine> lines;
  std::string text = "one two three\nfour";
  // One pixel more than "one two" needs, so those words share a line and "three" has to go to the
  // next.
  float wide = f.measure("one two", 20) + 1;
  f.breakLines(text, 20, false, wide, lines);
  ASSERT_EQ(lines.size(), 3u);
  // begin and end are offsets into text, end exclusive. The lambda holds text by reference, so it
  // also serves the second string below.
  auto part = [&](const engine::TextLine& l) { return text.substr(l.begin, l.end - l.begin); };
  EXPECT_EQ(part(lines[0]), "one two");
  EXPECT_EQ(part(lines[1]), "three");
  EXPECT_EQ(part(lines[2]), "four");
  // The space at a break belongs to neither line and adds nothing to the width.
  for (auto& l : lines) EXPECT_LE(l.width, wide);

  // A width of 0 turns wrapping off, leaving just the newline to split the text. The vector is
  // reused and its old three lines are replaced, not added to.
  f.breakLines(text, 20, false, 0, lines);
  EXPECT_EQ(lines.size(), 2u) << "no wrapping without a width";

  // A word wider than the box breaks inside it; nothing is lost.
  text = "abcdefghijklmnop";
  float narrow = f.measure("abcde", 20) + 0.5f;
  f.breakLines(text, 20, false, narrow, lines);
  ASSERT_GE(lines.size(), 3u);
  std::string joined;
  for (auto& l : lines) {
    EXPECT_LE(l.width, narrow);
    // An empty line would mean that the breaker made no progress on a long word.
    EXPECT_FALSE(part(l).empty());
    joined += part(l);
  }
  // No space was dropped here, so the pieces must add up to the exact word.
  EXPECT_EQ(joined, text);
}

TEST(Font, MissingFontFileNamesTheFile) {
  try {
    // A failed load has to throw from the constructor; reaching the next line means that it did
    // not.
    engine::FontAtlas f("/nonexistent/DejaVuSans.ttf");
    FAIL() << "loaded a missing font";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/DejaVuSans.ttf"), std::string::npos) << e.what();
  }
}

// ---------------------------------------------------------------- meshes

TEST(Meshes, BuiltinsAreClosedAndFaceOutwards) {
  for (const char* name : {"box", "sphere", "capsule", "cylinder", "cone", "plane", "quad"}) {
    engine::MeshData m = engine::makeBuiltinMesh(name);
    ASSERT_FALSE(m.vertices.empty()) << name;
    ASSERT_EQ(m.indices.size() % 3, 0u) << name;
    // The middle of the bounding box serves as the inside point for the outward test below.
    glm::vec3 centre = (m.boundsMin + m.boundsMax) * 0.5f;
    int inward = 0;
    for (std::size_t i = 0; i < m.indices.size(); i += 3) {
      const auto& a = m.vertices[m.indices[i]];
      const auto& b = m.vertices[m.indices[i + 1]];
      const auto& c = m.vertices[m.indices[i + 2]];
      // Points to the side from which the corners run counterclockwise; its length is twice the
      // triangle's area.
      glm::vec3 n = glm::cross(b.position - a.position, c.position - a.position);
      // Triangles that collapse to a point or a line have no direction to check.
      if (glm::length(n) < 1e-7f) continue;  // poles
      // The winding agrees with the stored normals.
      if (glm::dot(n, a.normal + b.normal + c.normal) <= 0) ++inward;
      // The normal must not point back towards the centre, which holds for convex shapes like
      // these. Plane and quad are flat and contain their own centre, so the test would say nothing
      // about them.
      if (std::string(name) != "plane" && std::string(name) != "quad") {
        EXPECT_GE(glm::dot(n, (a.position + b.position + c.position) / 3.0f - centre), -1e-4f) << name;
      }
    }
    EXPECT_EQ(inward, 0) << name;
    for (const auto& v : m.vertices) EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f) << name;
  }
  // An unknown name gives an empty mesh and no exception.
  EXPECT_TRUE(engine::makeBuiltinMesh("teapot").vertices.empty());
}

TEST(Meshes, SizesMatchTheirNames) {
  struct Case {
    const char* name;
    // Full extents along x, y and z: the plane lies flat in x and z, while the quad stands in x
    // and y.
    glm::vec3 size;
  };
  const Case cases[] = {{"box", {1, 1, 1}},      {"sphere", {1, 1, 1}}, {"capsule", {1, 2, 1}},
                        {"cylinder", {1, 2, 1}}, {"cone", {1, 1, 1}},   {"plane", {10, 0, 10}},
                        {"quad", {1, 1, 0}}};
  for (const Case& c : cases) {
    auto m = engine::makeBuiltinMesh(c.name);
    glm::vec3 size = m.boundsMax - m.boundsMin;
    // Round meshes are polygons: their flats sit a little inside the circle.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(size[k], c.size[k], 0.03f) << c.name << " axis " << k;
    glm::vec3 centre = (m.boundsMin + m.boundsMax) * 0.5f;
    EXPECT_NEAR(glm::length(centre), 0.0f, 0.01f) << c.name;
  }
}

// ---------------------------------------------------------------- particles

class Particles : public EngineFixture {};

TEST_F(Particles, BurstsLiveTheirLifetimeUnderGravity) {
  engine::ParticleSystem* ps = nullptr;
  build([&](engine::Engine& e) {
    auto& go = e.createObject("Burst");
    go.transform().setPosition({0, 5, 0});
    ps = &go.addComponent<engine::ParticleSystem>();
    // With steady emission off, the emit call below is the sole source of particles.
    ps->emitting = false;
    ps->lifetime = 1.0f;
    ps->speed = 0;
    ps->gravity = {0, -10, 0};
    ps->maxParticles = 50;
  });
  // 80 are asked for but there is room for 50, so 30 are dropped.
  ps->emit(80);
  EXPECT_EQ(ps->particleCount(), 50) << "capped at maxParticles";
  seconds(0.5);
  EXPECT_EQ(ps->particleCount(), 50);
  // Half a second of fall from rest: 5 - 0.5 * 10 * 0.5 * 0.5 = 3.75. The tolerance covers the
  // error of moving in frame steps.
  EXPECT_NEAR(ps->particles()[0].position.y, 5 - 0.5f * 10 * 0.25f, 0.1f);
  EXPECT_NEAR(ps->colorOf(ps->particles()[0]).a, 0.5f, 0.05f) << "fades over its life";
  // 0.5 + 0.6 = 1.1 seconds, past the lifetime of 1.
  seconds(0.6);
  EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(Particles, RateEmitsSteadilyAndStaysWithinTheCone) {
  engine::ParticleSystem* ps = nullptr;
  build([&](engine::Engine& e) {
    ps = &e.createObject("Fountain").addComponent<engine::ParticleSystem>();
    ps->rate = 30;
    ps->lifetime = 10;
    ps->speed = 2;
    ps->spread = 20;
    ps->maxParticles = 1000;
  });
  seconds(2);
  // 30 a second for 2 seconds gives 60. None has ended yet, as each lives 10 seconds, and the cap
  // is far off; the 2 allows for frame rounding.
  EXPECT_NEAR(ps->particleCount(), 60, 2);
  for (const auto& p : ps->particles()) {
    float cosAngle = glm::dot(glm::normalize(p.velocity), glm::vec3(0, 1, 0));
    // spread is the angle from the axis to the cone's edge, not its full opening. A smaller angle
    // has a larger cosine, so each must reach at least cos 20°, about 0.94.
    EXPECT_GE(cosAngle, std::cos(glm::radians(20.0f)) - 1e-4f);
  }
  ps->emitting = false;
  int before = ps->particleCount();
  seconds(1);
  // Stopping emission leaves live particles alone; at 3 seconds they are well short of their 10.
  EXPECT_EQ(ps->particleCount(), before);
}

TEST_F(Particles, AStreamAtItsCapKeepsItsLiveParticlesOldestFirst) {
  // Snow-like streams near their cap, with one lifetime (the oldest end first) and
  // with varied ones (they end anywhere): what shows is every live particle, in
  // the order emitted, however the ended ones leave.
  struct Case {
    const char* name;
    float variance;
  } cases[] = {{"one lifetime", 0.0f}, {"varied lifetimes", 1.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::ParticleSystem* ps = nullptr;
    build([&](engine::Engine& e) {
      ps = &e.createObject("Snow").addComponent<engine::ParticleSystem>();
      ps->rate = 30;
      ps->lifetime = 3;
      ps->lifetimeVariance = c.variance;
      ps->speed = 4;
      // 30 a second living 3 seconds settles at 90, just under this cap, so particles end and
      // enter steadily while the list is nearly full.
      ps->maxParticles = 95;
    });
    for (int frame = 0; frame < 600; ++frame) {
      // One frame at a time, so that a wrong order lasting a single frame is still caught.
      frames(1);
      auto live = ps->particles();
      ASSERT_EQ(int(live.size()), ps->particleCount());
      ASSERT_LE(ps->particleCount(), 95);
      for (std::size_t i = 0; i < live.size(); ++i) {
        // A particle whose time is up must be gone from the list by the end of the frame.
        ASSERT_LT(live[i].age, live[i].lifetime);
        // Emitted in order, so ages never grow along the list (a frame's batch shares one).
        if (i > 0) {
          ASSERT_GE(live[i - 1].age, live[i].age);
        }
        // Without gravity or drag each keeps its speed.
        ASSERT_NEAR(glm::length(live[i].velocity), 4.0f, 1e-4f);
      }
    }
    // Equal lifetimes settle near 30 * 3 = 90. Varied ones can run into the cap, which drops new
    // particles, so the expected count is lower and the margin wide.
    EXPECT_NEAR(ps->particleCount(), c.variance == 0 ? 90 : 80, 12);
  }
}

TEST_F(Particles, CopiesOfASeededSystemRepeat) {
  engine::ParticleSystem *a = nullptr, *b = nullptr;
  build([&](engine::Engine& e) {
    a = &e.createObject("A").addComponent<engine::ParticleSystem>();
    a->seed = 9;
    a->spread = 90;
    b = &e.createObject("B").addComponent<engine::ParticleSystem>();
    b->seed = 9;
    b->spread = 90;
  });
  seconds(1);
  // Must hold before the loop, which indexes b by a's count.
  ASSERT_EQ(a->particleCount(), b->particleCount());
  // Exact equality, not a tolerance: the same seed and settings must draw the same random numbers.
  for (int i = 0; i < a->particleCount(); ++i)
    EXPECT_EQ(a->particles()[std::size_t(i)].velocity, b->particles()[std::size_t(i)].velocity);
}

}  // namespace
