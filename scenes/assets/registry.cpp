/*
 * Turns two constant tables of named makers into lookup tables whose images and sounds are built
 * on first use and then kept for the rest of the run. image and sound make what is lacking and
 * return a reference to the stored asset, while imageIfMade and soundIfMade only look.
 * generateImage and generateSound run the maker again and leave the stored asset alone. preload
 * fills the slots not marked heavy from several threads, relying on the once flag in each slot to
 * keep the work from being done twice.
 */
#include "scenes/assets/registry.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace assets {

namespace {

// Every asset the game can ask for. A family with a count expands to
// "prefix/0" … "prefix/count-1".
struct ImageFamily {
  const char* name;
  // A negative count gives -count assets whose names end in iconName(i) instead of a number.
  int count;  // 0: a single asset called `name`
  bool heavy;
  // A plain function pointer, so the lambdas in the table cannot capture. Single assets are called
  // with index 0.
  Image (*make)(int index);
};
// Table order is also the order of imageNames. The island_highlight maker fetches its island
// through image, so making one slot can make another; makers must not depend on each other in a
// circle, as a slot would then wait for itself.
const ImageFamily kImageTable[] = {
    {"ice", 0, false, [](int) { return makeIce(1); }},
    {"rink_ice", 0, false, [](int) { return makeRinkIce(1); }},
    {"grass", 0, false, [](int) { return makeGrass(1); }},
    {"snow", 0, false, [](int) { return makeSnow(1); }},
    {"boards", 0, false, [](int) { return makeBoards(1); }},
    {"net", 0, false, [](int) { return makeNet(); }},
    {"sea", 0, false, [](int) { return makeSea(1); }},
    {"sky", 0, false, [](int) { return makeSky(); }},
    {"puck", kPuckSkinCount, false, [](int i) { return makePuckSkin(i); }},
    {"puck_icon", kPuckSkinCount, false, [](int i) { return makePuckIcon(i); }},
    {"stick", kStickSkinCount, false, [](int i) { return makeStickSkin(i); }},
    {"stick_icon", kStickSkinCount, false, [](int i) { return makeStickIcon(i); }},
    {"jersey", 0, false, [](int) { return makeJersey(9); }},
    {"jersey_keeper", 0, false, [](int) { return makeJersey(1); }},
    {"island", kIslandCount, false, [](int i) { return makeIsland(i); }},
    {"island_highlight", kIslandCount, false,
     [](int i) { return makeIslandHighlight(image("island/" + std::to_string(i)), i); }},
    {"splash", 0, false, [](int) { return makeSplash(); }},
    {"app_icon", 0, false, [](int) { return makeAppIcon(); }},
    {"icon", -kIconCount, false, [](int i) { return makeIcon(Icon(i)); }},  // named by iconName
    {"ui/panel", 0, false, [](int) { return makePanel(); }},
    {"ui/circle", 0, false, [](int) { return makeCircle(); }},
    {"ui/button_green", 0, false, [](int) { return makeButton(ButtonColor::Green); }},
    {"ui/button_blue", 0, false, [](int) { return makeButton(ButtonColor::Blue); }},
    {"ui/button_orange", 0, false, [](int) { return makeButton(ButtonColor::Orange); }},
    {"ui/button_red", 0, false, [](int) { return makeButton(ButtonColor::Red); }},
    {"ui/button_grey", 0, false, [](int) { return makeButton(ButtonColor::Grey); }},
    {"ui/slot", 0, false, [](int) { return makeSlot(false); }},
    {"ui/slot_selected", 0, false, [](int) { return makeSlot(true); }},
    {"ui/bar", 0, false, [](int) { return makeProgressBar(false); }},
    {"ui/bar_fill", 0, false, [](int) { return makeProgressBar(true); }},
    {"ui/confetti", 0, false, [](int) { return makeConfetti(); }},
    {"fx/marker", 0, false, [](int) { return makeMarker(); }},
    {"fx/target", 0, false, [](int) { return makeTarget(); }},
    {"fx/shadow", 0, false, [](int) { return makeShadow(); }},
};

struct SoundEntry {
  const char* name;
  bool heavy;
  SoundClip (*make)();
};
const SoundEntry kSoundTable[] = {
    {"kick", false, makeKick},
    {"whistle", false, makeWhistle},
    {"goal_horn", false, makeGoalHorn},
    {"applause", false, makeApplause},
    {"buzzer", false, makeBuzzer},
    {"coin", false, makeCoin},
    {"splash", false, makeWaterSplash},
    {"ouch", false, makeOuch},
    {"click", false, makeClick},
    {"back", false, makeBackClick},
    {"play", false, makePlayButton},
    {"fail", false, makeFail},
    {"win", false, makeWin},
    {"stampede", false, makeStampede},
    {"crowd_loop", false, makeCrowdLoop},
    {"music_menu", true, makeMenuMusic},
    {"music_game", true, makeGameMusic},
};

template <class T>
struct Slot {
  std::string name;
  bool heavy;
  std::function<T()> make;
  // A once_flag can be neither copied nor moved, which is why Table holds each slot through a
  // pointer.
  std::once_flag once;
  std::unique_ptr<const T> value;
  // Lets other threads see whether the asset exists without entering call_once; reading value
  // directly would race with the thread that sets it.
  std::atomic<const T*> made{nullptr};

  const T& get() {
    // Threads that ask for the same asset at once wait here until one of them has made it. If make
    // throws, the flag stays unset, the exception reaches the caller and the next get tries again.
    std::call_once(once, [this] {
      value = std::make_unique<const T>(make());
      // Published only after value is complete; the release pairs with the acquire load in
      // imageIfMade and soundIfMade.
      made.store(value.get(), std::memory_order_release);
    });
    return *value;
  }
};

template <class T>
struct Table {
  // Owns the slots in table order. They live on the heap, so the pointers in byName stay valid
  // when this vector grows or the table is moved.
  std::vector<std::unique_ptr<Slot<T>>> slots;
  // The transparent comparison allows lookup by string_view without building a string.
  std::map<std::string, Slot<T>*, std::less<>> byName;

  void add(std::string name, bool heavy, std::function<T()> make) {
    auto slot = std::make_unique<Slot<T>>();
    slot->name = std::move(name);
    slot->heavy = heavy;
    slot->make = std::move(make);
    // Has to come before slot is moved away. emplace keeps the first entry for a name, so names
    // must be unique within a table or the later slot cannot be found.
    byName.emplace(slot->name, slot.get());
    slots.push_back(std::move(slot));
  }
  Slot<T>* find(std::string_view name) const {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
  }
  Slot<T>& at(std::string_view name, const char* kind) const {
    if (Slot<T>* s = find(name)) return *s;
    throw std::out_of_range(std::string("no ") + kind + " asset named \"" + std::string(name) +
                            "\"");
  }
  // The views point into the slots' own names and last as long as the table.
  std::vector<std::string_view> names() const {
    std::vector<std::string_view> out;
    for (const auto& s : slots) out.push_back(s->name);
    return out;
  }
};

Table<Image>& images() {
  // A local static is built once by the first caller, even when several threads arrive together.
  // Only the makers are registered here; no image is made yet.
  static Table<Image> t = [] {
    Table<Image> t;
    for (const ImageFamily& f : kImageTable) {
      if (f.count == 0) {
        t.add(f.name, f.heavy, [make = f.make] { return make(0); });
      } else if (f.count < 0) {
        for (int i = 0; i < -f.count; ++i)
          t.add(std::string(f.name) + "/" + iconName(Icon(i)), f.heavy,
                [make = f.make, i] { return make(i); });
      } else {
        for (int i = 0; i < f.count; ++i)
          t.add(std::string(f.name) + "/" + std::to_string(i), f.heavy,
                [make = f.make, i] { return make(i); });
      }
    }
    return t;
  }();
  return t;
}

Table<SoundClip>& sounds() {
  static Table<SoundClip> t = [] {
    Table<SoundClip> t;
    for (const SoundEntry& e : kSoundTable) t.add(e.name, e.heavy, e.make);
    return t;
  }();
  return t;
}

}  // namespace

const Image& image(std::string_view name) {
  return images().at(name, "image").get();
}
const SoundClip& sound(std::string_view name) {
  return sounds().at(name, "sound").get();
}
// Null means either that the name is unknown or that the image is not made yet; hasImage tells the
// two apart.
const Image* imageIfMade(std::string_view name) {
  Slot<Image>* s = images().find(name);
  return s ? s->made.load(std::memory_order_acquire) : nullptr;
}
const SoundClip* soundIfMade(std::string_view name) {
  Slot<SoundClip>* s = sounds().find(name);
  return s ? s->made.load(std::memory_order_acquire) : nullptr;
}
bool hasImage(std::string_view name) {
  return images().find(name) != nullptr;
}
bool hasSound(std::string_view name) {
  return sounds().find(name) != nullptr;
}
std::vector<std::string_view> imageNames() {
  return images().names();
}
std::vector<std::string_view> soundNames() {
  return sounds().names();
}

// Images are searched first. A name in both tables, such as splash, gets the image's answer, and
// an unknown name counts as not heavy.
bool isHeavy(std::string_view name) {
  if (auto* s = images().find(name)) return s->heavy;
  if (auto* s = sounds().find(name)) return s->heavy;
  return false;
}

// Returns a new image each time and stores nothing in its slot. Makers that call image still use
// the stored copy of what they fetch.
Image generateImage(std::string_view name) {
  return images().at(name, "image").make();
}
SoundClip generateSound(std::string_view name) {
  return sounds().at(name, "sound").make();
}

void preload(unsigned threads) {
  std::vector<std::function<void()>> jobs;
  // Slowest first, so the long ones do not end up last on a single thread.
  for (const char* first : {"splash", "rink_ice"}) jobs.push_back([first] { image(first); });
  for (auto& s : images().slots)
    if (!s->heavy) jobs.push_back([p = s.get()] { p->get(); });
  for (auto& s : sounds().slots)
    if (!s->heavy) jobs.push_back([p = s.get()] { p->get(); });
  // Zero asks for one thread per hardware thread. hardware_concurrency may itself return 0, hence
  // the minimum of one.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = std::min<unsigned>(threads, unsigned(jobs.size()));
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    // fetch_add hands each index to exactly one worker, so jobs start in list order and a free
    // worker takes the next one. A worker stops at its first index past the end.
    for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) jobs[i]();
  };
  // Declared after jobs, next and worker, so its threads are joined before the objects they use by
  // reference are destroyed. preload therefore returns only when all jobs are done.
  std::vector<std::jthread> pool;
  // Counts from 1 because the calling thread works too: with threads at 4, three are started here.
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
}

}  // namespace assets
