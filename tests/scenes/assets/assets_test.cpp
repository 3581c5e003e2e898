// Generated assets: deterministic, the right shapes and sizes, distinct store
// items, sounds that never clip and loops that close without a click.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/audio.h"
#include "engine/picture.h"
#include "scenes/asset_sounds.h"
#include "scenes/asset_textures.h"
#include "scenes/ui_kit.h"
#include "scenes/assets/draw.h"
#include "scenes/assets/registry.h"

namespace {

using assets::Image;
using assets::SoundClip;

// Mean absolute difference per channel (0..255) over the pixels either image covers.
double meanDiff(const Image& a, const Image& b) {
  // Buffers of unequal size count as wholly different, at the top of the scale.
  if (a.rgba.size() != b.rgba.size()) return 255;
  double sum = 0;
  std::size_t covered = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
    // Pixels clear in both images are left out, or a large empty background would hide a real
    // difference. If one pixel of four differs by 40 in each channel and the rest are clear in
    // both, the result is 40, not 10.
    if (a.rgba[i + 3] == 0 && b.rgba[i + 3] == 0) continue;
    ++covered;
    for (int c = 0; c < 4; ++c) sum += std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c]));
  }
  // Two fully transparent images cover nothing and count as equal, which also avoids dividing by
  // zero.
  return covered ? sum / (covered * 4.0) : 0;
}

// Mean step per channel between two columns, on a scale of 0 to 255. The columns need not be
// neighbours: the tile test passes the last and the first.
double columnDiff(const Image& img, int x0, int x1) {
  double sum = 0;
  for (int y = 0; y < img.height; ++y)
    for (int c = 0; c < 4; ++c)
      sum += std::abs(int(img.pixel(x0, y)[c]) - int(img.pixel(x1, y)[c]));
  return sum / (img.height * 4.0);
}

double rowDiff(const Image& img, int y0, int y1) {
  double sum = 0;
  for (int x = 0; x < img.width; ++x)
    for (int c = 0; c < 4; ++c)
      sum += std::abs(int(img.pixel(x, y0)[c]) - int(img.pixel(x, y1)[c]));
  return sum / (img.width * 4.0);
}

int peak(const SoundClip& c) {
  int p = 0;
  // Widening to int first matters for -32768, whose absolute value does not fit in 16 bits.
  for (auto s : c.samples) p = std::max(p, std::abs(int(s)));
  return p;
}

// Loudness as a fraction of full scale: a clip held at 3277 gives about 0.1. An empty clip would
// divide by zero.
double rms(const SoundClip& c) {
  double sq = 0;
  for (auto s : c.samples) sq += double(s) * s;
  return std::sqrt(sq / c.samples.size()) / 32768.0;
}

// The mean keeps its sign, so a balanced wave comes out near 0 and a shifted one does not.
double dc(const SoundClip& c) {
  double sum = 0;
  for (auto s : c.samples) sum += s;
  return sum / c.samples.size() / 32768.0;
}

TEST(AssetsImages, SameInputsGiveSameBytesAndSeedsMatter) {
  for (const char* name : {"ice", "grass", "snow", "boards", "net", "puck/6", "stick/4", "island/3",
                           "icon/settings", "ui/button_blue"}) {
    SCOPED_TRACE(name);
    // generateImage is called twice on purpose. image() hands back one cached object, so comparing
    // its results would prove nothing about the generator.
    EXPECT_EQ(assets::generateImage(name).rgba, assets::generateImage(name).rgba);
  }
  EXPECT_NE(assets::makeIce(1).rgba, assets::makeIce(2).rgba);
  EXPECT_NE(assets::makeGrass(1).rgba, assets::makeGrass(2).rgba);
  EXPECT_NE(assets::makeSnow(1).rgba, assets::makeSnow(2).rgba);
}

// The font is read while text is traced and let go after: text traced again
// later, when nothing holds it, comes out the same.
TEST(AssetsImages, TextTracesAlikeEachTimeTheFontIsRead) {
  using assets::draw::TextShape;
  // The temporary is gone at the end of this statement, so it no longer holds the font when the
  // loop traces the word again.
  const float width = TextShape("GOAL", 48).width();
  EXPECT_GT(width, 48);
  for (int i = 0; i < 2; ++i) {
    TextShape again("GOAL", 48);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.width(), width);
    // The shape is wider than the measured text by a margin of 16 on each side; a difference of 2
    // is allowed for.
    EXPECT_NEAR(TextShape::measure("GOAL", 48), width - 2 * 16, 2);
    EXPECT_LT(again.distance({width / 2, again.height() / 2}, {0, 0}), 16);
  }
}

TEST(AssetsImages, EveryImageIsWellFormedAndSizedForItsUse) {
  // Walking the registry's own list means a newly registered image is checked here without a
  // change to the test.
  for (std::string_view name : assets::imageNames()) {
    SCOPED_TRACE(std::string(name));
    const Image& img = assets::image(name);
    ASSERT_GT(img.width, 0);
    ASSERT_GT(img.height, 0);
    // Four bytes a pixel with no padding between rows, which the index arithmetic in the helpers
    // above relies on.
    EXPECT_EQ(img.rgba.size(), std::size_t(img.width) * img.height * 4);
  }
  struct Size {
    const char* name;
    int w, h;
  };
  // A row here pins the size of an image, so resizing one in its generator means changing its row
  // as well.
  for (const Size& s :
       {Size{"ice", 256, 256}, Size{"grass", 256, 256}, Size{"rink_ice", 512, 1024},
        Size{"boards", 1024, 128}, Size{"net", 128, 128}, Size{"puck/0", 256, 256},
        Size{"stick_icon/7", 128, 128}, Size{"island_highlight/6", 256, 256},
        Size{"splash", 1280, 720}, Size{"icon/coin", 96, 96}, Size{"ui/button_red", 256, 112},
        Size{"ui/panel", 128, 128}, Size{"sky", 512, 256}, Size{"fx/target", 128, 128},
        Size{"app_icon", 256, 256}}) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(assets::image(s.name).width, s.w);
    EXPECT_EQ(assets::image(s.name).height, s.h);
  }
}

TEST(AssetsImages, TilesWrapWithoutASeam) {
  for (const char* name : {"ice", "grass", "snow", "net", "sea", "stick/0", "stick/1", "stick/2",
                           "stick/3", "stick/4", "stick/5", "stick/6", "stick/7"}) {
    SCOPED_TRACE(name);
    const Image& img = assets::image(name);
    const int w = img.width, h = img.height;
    // The step across the wrap edge should look like any step inside the tile.
    double inside = (columnDiff(img, w / 2 - 1, w / 2) + columnDiff(img, w / 4 - 1, w / 4)) / 2;
    // When the tile repeats, its last column sits beside its first. With an average inner step of
    // 3 the limit is 8; the added 2 keeps a nearly flat tile from having to match exactly.
    EXPECT_LE(columnDiff(img, w - 1, 0), inside * 2 + 2);
    double insideRows = (rowDiff(img, h / 2 - 1, h / 2) + rowDiff(img, h / 4 - 1, h / 4)) / 2;
    EXPECT_LE(rowDiff(img, h - 1, 0), insideRows * 2 + 2);
  }
  for (const char* name : {"boards", "sky"}) {  // these wrap across only
    SCOPED_TRACE(name);
    const Image& img = assets::image(name);
    // Only columns are compared, against one neighbouring pair near the left edge. The top and
    // bottom rows are free to differ.
    EXPECT_LE(columnDiff(img, img.width - 1, 0), columnDiff(img, 10, 11) * 2 + 2);
  }
}

TEST(AssetsImages, CutOutsHaveTransparentBackgrounds) {
  const Image& net = assets::image("net");
  std::size_t clear = 0, solid = 0;
  // Starting at 3 and stepping by 4 visits just the alpha bytes. Each comparison adds 0 or 1 to
  // its count.
  for (std::size_t i = 3; i < net.rgba.size(); i += 4) {
    clear += net.rgba[i] == 0;
    solid += net.rgba[i] > 200;
  }
  const std::size_t n = net.rgba.size() / 4;
  // At 128 by 128 there are 16384 pixels, so more than 8192 must be clear and more than 819 nearly
  // opaque.
  EXPECT_GT(clear, n / 2) << "the mesh should mostly be holes";
  EXPECT_GT(solid, n / 20) << "the cords should be opaque";
  // Holes carry the cords' colour, so a filtered mesh gets no dark fringe.
  double holeBrightness = 0;
  for (std::size_t i = 0; i < net.rgba.size(); i += 4)
    if (net.rgba[i + 3] == 0) holeBrightness += net.rgba[i];
  // The average is of the first colour channel over clear pixels only. Holes stored as plain zeros
  // would give 0 and fail.
  EXPECT_GT(holeBrightness / clear, 180.0);

  for (std::string_view prefix : {"island/", "island_highlight/"})
    for (int i = 0; i < assets::kIslandCount; ++i) {
      const Image& img = assets::image(std::string(prefix) + std::to_string(i));
      SCOPED_TRACE(img.width);
      // Two opposite corners must be clear and the middle fully opaque, so the island has to be
      // centred in its picture.
      EXPECT_EQ(img.pixel(0, 0)[3], 0);
      EXPECT_EQ(img.pixel(img.width - 1, img.height - 1)[3], 0);
      EXPECT_EQ(img.pixel(img.width / 2, img.height / 2)[3], 255);
    }
  const Image& play = assets::image("icon/play");
  EXPECT_EQ(play.pixel(0, 0)[3], 0);
  EXPECT_EQ(play.pixel(play.width / 2, play.height / 2)[3], 255);
}

TEST(AssetsImages, StoreItemsAndIslandsLookDifferentFromEachOther) {
  struct Family {
    const char* prefix;
    int count;
  };
  for (const Family& f :
       {Family{"puck/", assets::kPuckSkinCount}, Family{"puck_icon/", assets::kPuckSkinCount},
        Family{"stick/", assets::kStickSkinCount}, Family{"stick_icon/", assets::kStickSkinCount},
        Family{"island/", assets::kIslandCount}}) {
    ASSERT_GE(f.count, 6);
    // Starting b after a compares each pair once and never an item with itself: six items make 15
    // pairs.
    for (int a = 0; a < f.count; ++a)
      for (int b = a + 1; b < f.count; ++b) {
        SCOPED_TRACE(std::string(f.prefix) + std::to_string(a) + " vs " + std::to_string(b));
        // The difference must average more than 5 of 255 over the covered pixels. meanDiff gives
        // 255 for unequal sizes, so a pair passes on size alone if its pictures differ in it.
        EXPECT_GT(meanDiff(assets::image(std::string(f.prefix) + std::to_string(a)),
                           assets::image(std::string(f.prefix) + std::to_string(b))),
                  5.0);
      }
  }
  // The bar is 1 here, not 5, so a highlight may be a slight change to its island.
  EXPECT_GT(meanDiff(assets::image("island/2"), assets::image("island_highlight/2")), 1.0);
}

TEST(AssetsSounds, LevelsAndDurations) {
  struct Expect {
    const char* name;
    double minSeconds, maxSeconds;
  };
  const Expect table[] = {
      {"kick", 0.1, 0.6},    {"whistle", 0.5, 1.5}, {"goal_horn", 2.0, 4.0}, {"applause", 2.0, 5.0},
      {"buzzer", 0.3, 1.2},  {"coin", 0.2, 1.0},    {"splash", 0.5, 2.0},    {"ouch", 0.2, 0.8},
      {"click", 0.02, 0.15}, {"back", 0.02, 0.15},  {"play", 0.2, 1.0},      {"fail", 0.8, 2.5},
      {"win", 1.0, 3.0},     {"stampede", 2, 10},   {"crowd_loop", 3, 12},   {"music_menu", 8, 30},
      {"music_game", 8, 30},
  };
  // The table must be as long as the registry's list, so a new sound fails here until it gets a
  // row.
  EXPECT_EQ(std::size(table), assets::soundNames().size());
  for (const Expect& e : table) {
    SCOPED_TRACE(e.name);
    const SoundClip& c = assets::sound(e.name);
    EXPECT_EQ(c.sampleRate, 44100);
    EXPECT_GE(c.seconds(), e.minSeconds);
    EXPECT_LE(c.seconds(), e.maxSeconds);
    // The limit works out at 29490 of 32767.
    EXPECT_LE(peak(c), int(0.9 * 32767)) << "clipping headroom";
    // Loudness is levelled (short clicks and bursts stop at the peak limit first).
    EXPECT_GE(rms(c), 0.06);
    EXPECT_LE(rms(c), 0.21);
    // The allowed offset is about 65 steps of the 16-bit range. A larger one would shift the whole
    // wave away from the silence around it.
    EXPECT_NEAR(dc(c), 0.0, 0.002);
    if (!c.loop) {  // effects start and stop in silence
      EXPECT_EQ(c.samples.front(), 0);
      EXPECT_EQ(c.samples.back(), 0);
    }
  }
  // As with images, the generator is called directly, because the cache would return the same clip
  // twice.
  EXPECT_EQ(assets::generateSound("applause").samples, assets::generateSound("applause").samples);
}

TEST(AssetsSounds, LoopsCloseWithoutAClickAndMusicIsWholeBars) {
  struct Loop {
    const char* name;
    int tempo;  // 0: ambience, no bars
  };
  for (const Loop& l :
       {Loop{"music_menu", assets::kMenuTempo}, Loop{"music_game", assets::kGameTempo},
        Loop{"stampede", 0}, Loop{"crowd_loop", 0}}) {
    SCOPED_TRACE(l.name);
    const SoundClip& c = assets::sound(l.name);
    EXPECT_TRUE(c.loop);
    if (l.tempo > 0) {
      // A minute holds 2646000 samples at 44100 a second. A tempo of 120 gives beats of 22050
      // samples, while 128 would leave a remainder and the bars would drift off whole samples.
      ASSERT_EQ(std::size_t(60 * c.sampleRate) % l.tempo, 0u) << "a beat must be whole samples";
      // A bar is four beats, 88200 samples at a tempo of 120. The clip must be a whole number of
      // them to keep time when it repeats.
      const std::size_t bar = std::size_t(4 * 60 * c.sampleRate / l.tempo);
      EXPECT_EQ(c.samples.size() % bar, 0u);
    }
    // The jump from the last sample back to the first must be an ordinary step
    // of the sound, not one of its largest edges.
    std::vector<int> steps;
    for (std::size_t i = 1; i < c.samples.size(); ++i)
      steps.push_back(std::abs(c.samples[i] - c.samples[i - 1]));
    // nth_element puts the 99th percentile in its place without sorting the rest. Of 1000 steps it
    // picks index 990, leaving the 9 largest above it.
    std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
    int typical = steps[steps.size() * 99 / 100];
    EXPECT_LE(std::abs(c.samples.front() - c.samples.back()), typical);
    // What rings past the end carries on at the start, so the loop does not open on silence.
    int openingPeak = 0;
    // 64 samples last about 1.5 milliseconds, so a short silence at the start of the loop is
    // enough to fail.
    for (std::size_t i = 0; i < 64; ++i)
      openingPeak = std::max(openingPeak, std::abs(int(c.samples[i])));
    EXPECT_GT(openingPeak, 0);
  }
  EXPECT_FALSE(assets::sound("kick").loop);
}

TEST(AssetsRegistry, SameObjectEveryTimeFromAnyThread) {
  // Addresses are compared, not contents: each lookup of a name must return the one stored object.
  const Image* first = &assets::image("icon/star");
  EXPECT_EQ(first, &assets::image("icon/star"));
  EXPECT_EQ(&assets::sound("coin"), &assets::sound("coin"));

  // The vector has its full size before the threads start, so each writes its own element and no
  // lock is needed.
  std::vector<const Image*> seen(8);
  {
    // The inner block ends by destroying the jthreads, which joins them. All the writes are
    // therefore done before the loop below reads the results.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
      threads.emplace_back([&, i] { seen[i] = &assets::image("stick/5"); });
  }
  for (const Image* p : seen) EXPECT_EQ(p, seen[0]);

  EXPECT_THROW(assets::image("no/such"), std::out_of_range);
  // Images and sounds are looked up apart, so a valid image name is still unknown as a sound.
  EXPECT_THROW(assets::sound("icon/star"), std::out_of_range);
  EXPECT_FALSE(assets::hasImage("kick"));
  EXPECT_TRUE(assets::hasSound("kick"));
  EXPECT_TRUE(assets::isHeavy("music_game"));
  EXPECT_FALSE(assets::isHeavy("splash"));
}

// The game's clips and textures hold their own samples and pixels; one made
// for them alone leaves no second copy in the asset cache, and one the cache
// already holds is copied, not made again.
TEST(AssetsRegistry, GameClipsAndTexturesLeaveNoSecondCopyCached) {
  // The cache is shared by the whole process and other tests here fill it; the levels test alone
  // makes every sound. The checks below mean something only where these names are still unmade, as
  // when this test runs by itself.
  if (assets::soundIfMade("whistle") || assets::imageIfMade("icon/pause") ||
      assets::imageIfMade("ui/slot"))
    GTEST_SKIP() << "cached earlier in this process";
  auto whistle = scenes::assetClip("whistle");
  // soundIfMade looks without making, so the question itself does not fill the cache.
  EXPECT_EQ(assets::soundIfMade("whistle"), nullptr);
  // The expected samples come from generateSound, since asking sound() for them would create the
  // cached copy this test rules out.
  EXPECT_EQ(whistle->int16Samples(), assets::generateSound("whistle").samples);
  engine::Picture pause;
  ASSERT_TRUE(scenes::assetTexture("icon/pause", pause));
  EXPECT_EQ(assets::imageIfMade("icon/pause"), nullptr);
  EXPECT_EQ(pause.rgba, assets::generateImage("icon/pause").rgba);
  {
    // Sprites are registered with one engine, so slot is used only inside the block where that
    // engine lives.
    engine::Engine e;
    scenes::ui::registerAssetSprites(e, {"ui/slot"});
    const engine::Sprite* slot = engine::SpriteRegistry::get(e).find("ui/slot");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->rgba, assets::generateImage("ui/slot").rgba);
    EXPECT_EQ(assets::imageIfMade("ui/slot"), nullptr);
  }

  // Now the other case: sound() caches the clip first, and the game's clip must then carry the
  // same samples.
  const SoundClip& click = assets::sound("click");
  EXPECT_EQ(assets::soundIfMade("click"), &click);
  EXPECT_EQ(scenes::assetClip("click")->int16Samples(), click.samples);
}

TEST(AssetsRegistry, ParallelPreloadMakesTheSameBytesAsOneThread) {
  // preload fills the cache with four workers. Each image below is then compared with one
  // generated afresh on this thread, so a result that depended on thread order would show.
  assets::preload(4);
  for (const char* name :
       {"splash", "island_highlight/4", "boards", "puck_icon/2", "stick_icon/7"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(assets::image(name).rgba, assets::generateImage(name).rgba);
  }
  EXPECT_EQ(assets::sound("goal_horn").samples, assets::generateSound("goal_horn").samples);
}

TEST(AssetsRegistry, NamesAreUniqueAndCoverWhatTheGameAsksFor) {
  auto names = assets::imageNames();
  // The set drops repeated names, so its size equals the list's only when all are unique.
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());
  for (const char* n : {"ice",
                        "grass",
                        "snow",
                        "boards",
                        "net",
                        "splash",
                        "puck/0",
                        "puck/7",
                        "stick/7",
                        "island/6",
                        "island_highlight/0",
                        "icon/coin",
                        "icon/lock",
                        "icon/star",
                        "icon/pause",
                        "icon/play",
                        "icon/home",
                        "icon/retry",
                        "icon/next",
                        "icon/settings",
                        "icon/sound",
                        "icon/music",
                        "icon/close",
                        "icon/cart",
                        "icon/arrow_left",
                        "icon/arrow_right",
                        "icon/check",
                        "ui/panel",
                        "ui/circle",
                        "ui/button_green"})
    EXPECT_TRUE(assets::hasImage(n)) << n;
}

TEST(AssetsFiles, PngAndWavAreWritten) {
  const std::string dir = testing::TempDir();
  const std::string png = dir + "/assets_test_net.png", wav = dir + "/assets_test_click.wav";
  // The file is opened next, so a failed write has to end the test here.
  ASSERT_TRUE(assets::writePng(assets::image("net"), png));
  ASSERT_TRUE(assets::writeWav(assets::sound("click"), wav));
  std::FILE* f = std::fopen(wav.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char head[12] = {};
  EXPECT_EQ(std::fread(head, 1, 12, f), 12u);
  std::fseek(f, 0, SEEK_END);
  // The file is a 44-byte header plus two bytes a sample: a clip of 1000 samples would take 2044
  // bytes.
  EXPECT_EQ(std::ftell(f), long(44 + assets::sound("click").samples.size() * 2));
  std::fclose(f);
  // head has no terminating zero, so each tag is read with an explicit length. Bytes 4 to 7
  // between the tags hold a size and are not checked.
  EXPECT_EQ(std::string(head, 4), "RIFF");
  EXPECT_EQ(std::string(head + 8, 4), "WAVE");
  // A directory that does not exist must be reported as false, not by an exception.
  EXPECT_FALSE(assets::writePng(assets::image("net"), dir + "/no/such/dir/x.png"));
  std::remove(png.c_str());
  std::remove(wav.c_str());
}

}  // namespace
