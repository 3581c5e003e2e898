#pragma once
// Sounds and music the game synthesises for itself. Every generator is a pure
// function: the same call gives the same samples.

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

// Mono, signed 16-bit, without DC offset. Clips are levelled to a common
// loudness, and their peaks stay at or below 0.9 of full scale.
struct SoundClip {
  int sampleRate = 44100;
  std::vector<std::int16_t> samples;
  bool loop = false;  // made to repeat seamlessly (music and ambience)

  double seconds() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0.0; }
};

// Writes a 16-bit mono WAV for inspection; false when the file cannot be written.
bool writeWav(const SoundClip& clip, const std::string& path);

SoundClip makeKick();         // stick on puck: a sharp click and a thump
SoundClip makeWhistle();      // referee's pea whistle with its trill
SoundClip makeGoalHorn();     // long brassy arena horn
SoundClip makeApplause();     // crowd clapping and cheering
SoundClip makeBuzzer();       // keeper's save buzzer
SoundClip makeCoin();         // two-tone chime
SoundClip makeWaterSplash();  // a splash and bubbles
SoundClip makeOuch();         // a short vocal "ow"
SoundClip makeClick();        // button press
SoundClip makeBackClick();    // back / close button
SoundClip makePlayButton();   // rising chime for the play button
SoundClip makeFail();         // falling "wah-wah" for a lost level
SoundClip makeWin();          // short brass fanfare for a completed level

// Ambience loops, seamless like the music.
SoundClip makeStampede();   // a running herd: hooves and rumble
SoundClip makeCrowdLoop();  // arena crowd murmur

// Seamless loops: the length is a whole number of bars and notes that ring past
// the end carry on at the start, so the loop point does not click.
inline constexpr int kMenuTempo = 100;  // beats per minute, 4 bars of 4/4
inline constexpr int kGameTempo = 126;  // 8 bars of 4/4
SoundClip makeMenuMusic();
SoundClip makeGameMusic();

}  // namespace assets
