// The two music loops: a relaxed menu tune and a driving gameplay track.

#include <array>

#include "scenes/assets/synth.h"

namespace assets {

using namespace synth;

namespace {

// A loop of whole beats. Notes are added at beat positions and wrap around the
// end, so whatever rings past the last bar sounds again under the first.
class Loop {
 public:
  enum Bus { Dry, Wet };
  // beat_ is cut to a whole number of samples and length_ is an exact multiple of it, so the beats
  // stay on the same samples each time round, at the cost of a slightly rounded tempo. The
  // initialiser of length_ reads beat_, so beat_ has to stay declared first.
  Loop(int bpm, int beats) : beat_(60 * kRate / bpm), length_(std::size_t(beat_) * beats) {
    for (Buffer& b : bus_) b.assign(length_, 0.f);
  }
  // Calls the voice once per sample, in time order, because voices move their oscillators, filters
  // and envelopes on at each call. Every note therefore needs a fresh voice. Samples are summed
  // into the bus, so notes may overlap freely; beat must not be negative, since the position
  // becomes unsigned.
  template <class Voice>
  void add(Bus bus, float beat, float seconds, float gain, Voice&& voice) {
    std::size_t start = std::size_t(std::lround(beat * beat_)) % length_;
    int n = samplesFor(seconds);
    Buffer& b = bus_[bus];
    std::size_t at = start;
    for (int k = 0; k < n; ++k) {
      b[at] += gain * voice(float(k) / kRate);
      // A note longer than the loop goes round more than once and adds to its own start.
      if (++at == length_) at = 0;
    }
  }
  float beatSeconds() const { return float(beat_) / kRate; }
  // The reverb changes the wet bus in place, so call this once, after the last add; a second call
  // would put reverb on top of reverb. Notes on the dry bus reach the mix without it.
  SoundClip mixdown(float reverbMix) {
    reverb(bus_[Wet], reverbMix, 1.2f, true);
    Buffer out(length_);
    for (std::size_t i = 0; i < length_; ++i) out[i] = bus_[Dry][i] + bus_[Wet][i];
    return finish(std::move(out), {.peak = 0.85f, .rms = 0.18f, .loop = true});
  }

 private:
  int beat_;
  std::size_t length_;
  std::array<Buffer, 2> bus_;
};

// Instruments: each returns a voice, a function of the time since the note began.
auto kick(float punch = 1.f) {
  return [o = Osc(), punch, pitch = Decay(0.03f, 0), amp = Decay(0.17f),
          click = Decay(0.003f, 0.0003f)](float) mutable {
    // The pitch envelope bends the tone: 158 Hz at envelope 1, 103 Hz at 0.5, and 48 Hz once it
    // has died away.
    float f = 48 + 110 * pitch.next();
    return o.sine(f) * amp.next() + punch * 0.3f * click.next();
  };
}
// The filter is tuned once and copied into the voice, which then keeps its own filter state from
// sample to sample. The seed picks the noise, so the same seed gives the same hit.
auto snare(std::uint64_t seed) {
  Svf hp;
  hp.tune(1400, 0.8f);
  return
      [n = Noise(seed), hp, o = Osc(), rattle = Decay(0.08f), body = Decay(0.04f)](float) mutable {
        return hp.step(n()).high * rattle.next() * 0.8f + o.sine(185) * body.next() * 0.5f;
      };
}
auto clap(std::uint64_t seed) {
  Svf bp;
  bp.tune(1300, 1.5f);
  return [n = Noise(seed), bp](float t) mutable {
    // Three bursts at 0, 11 and 22 ms imitate several hands. The first two use a decay of 4 ms and
    // the last one 60 ms, which forms the tail.
    float env = decayEnv(t, 0.004f, 0.0005f) + decayEnv(t - 0.011f, 0.004f, 0.0005f) +
                decayEnv(t - 0.022f, 0.06f, 0.0005f);
    return bp.step(n()).band * env * 2.f;
  };
}
auto hat(std::uint64_t seed, float decay) {
  Svf hp;
  hp.tune(7800, 0.7f);
  return [n = Noise(seed), hp, env = Decay(decay, 0.0005f)](float) mutable {
    return hp.step(n()).high * env.next();
  };
}
auto bass(float midi, float seconds, float bright) {
  float f = midiHz(midi);
  return [o1 = Osc(), o2 = Osc(0.25f), lp = Svf(), f, seconds, bright, n = 0](float t) mutable {
    // The cutoff follows a curve, but is recomputed only every 16 samples to save work. n starts
    // at 0, so the filter is tuned before its first step. With bright at 700 it opens at 880 Hz
    // and is near 438 Hz after 0.12 s.
    if (n++ % 16 == 0) lp.tune(180 + bright * std::exp(-t / 0.12f), 1.2f);
    float x = o1.saw(f) + 0.6f * o2.square(f * 0.5f);
    return lp.step(x).low * arEnv(t, 0.004f, 0.04f, seconds);
  };
}
auto pad(float midi, float seconds) {
  float f = midiHz(midi);
  Svf lp;
  lp.tune(1500, 0.8f);
  return [a = Osc(), b = Osc(0.37f), lp, f, seconds](float t) mutable {
    // The two saws sit 0.6 % apart and beat slowly against each other: for note 60, about 262 Hz,
    // roughly 1.6 times a second.
    float x = a.saw(f * 0.997f) + b.saw(f * 1.003f);
    return lp.step(x).low * arEnv(t, 0.3f, 0.5f, seconds);
  };
}
auto pluck(float midi) {
  float f = midiHz(midi);
  return [a = Osc(), b = Osc(), f, env = Decay(0.18f, 0.002f)](float) mutable {
    return (a.tri(f) + 0.25f * b.square(f)) * env.next();
  };
}
auto stab(float midi, float seconds) {
  float f = midiHz(midi);
  return [a = Osc(), b = Osc(0.5f), lp = Svf(), f, seconds, n = 0](float t) mutable {
    // Same scheme as in bass, but faster and brighter: 3800 Hz at the start, about 1777 Hz after
    // 0.06 s, falling towards 600 Hz.
    if (n++ % 16 == 0) lp.tune(600 + 3200 * std::exp(-t / 0.06f), 1.5f);
    return lp.step(a.saw(f) + b.saw(f * 1.006f)).low * arEnv(t, 0.003f, 0.05f, seconds);
  };
}
auto lead(float midi, float seconds) {
  float f = midiHz(midi);
  Svf lp;
  lp.tune(3200, 0.9f);
  return [a = Osc(), vib = Osc(), lp, f, seconds](float t) mutable {
    // Vibrato of up to 0.6 % at 5.5 Hz. It is absent for the first 0.12 s, at half depth at 0.22 s
    // and full from 0.32 s, so short notes stay steady.
    float v = 1 + 0.006f * vib.sine(5.5f) * std::min(1.f, std::max(0.f, t - 0.12f) / 0.2f);
    return lp.step(a.square(f * v, 0.3f)).low * arEnv(t, 0.01f, 0.06f, seconds);
  };
}
auto crash(std::uint64_t seed) {
  Svf hp;
  hp.tune(5000, 0.6f);
  return [n = Noise(seed), hp, env = Decay(0.6f, 0.002f)](float) mutable {
    return hp.step(n()).high * env.next();
  };
}

struct Chord {
  float root;                  // bass note
  std::array<float, 3> tones;  // voicing for pads and stabs
};

}  // namespace

SoundClip makeMenuMusic() {
  const int bars = 4;
  Loop loop(kMenuTempo, bars * 4);
  // Taken from the loop rather than from the tempo, so note lengths match its rounded beat.
  const float beat = loop.beatSeconds();
  const std::array<Chord, 4> chords = {{
      {36, {60, 64, 67}},  // C
      {33, {57, 60, 64}},  // Am
      {41, {57, 60, 65}},  // F
      {43, {59, 62, 67}},  // G
  }};
  std::uint64_t seed = 1;
  for (int bar = 0; bar < bars; ++bar) {
    const Chord& ch = chords[bar];
    float b0 = bar * 4.f;
    // The voice shapes its envelope from the same length that add renders, so both arguments must
    // agree. The extra 0.3 s carries each pad into the next bar, and the last one into the first.
    for (float tone : ch.tones)
      loop.add(Loop::Wet, b0, 4 * beat + 0.3f, 0.10f, pad(tone, 4 * beat + 0.3f));
    // Arpeggio in eighths over the chord, an octave up.
    const int pattern[8] = {0, 1, 2, 3, 2, 1, 2, 3};
    for (int e = 0; e < 8; ++e) {
      // Tones has only indices 0 to 2, so 3 stands for the lowest tone an octave higher. Over the
      // first chord the bar plays 72, 76, 79, 84, 79, 76, 79, 84.
      float midi = pattern[e] == 3 ? ch.tones[0] + 12 : ch.tones[pattern[e]];
      loop.add(Loop::Wet, b0 + e * 0.5f, 0.6f, e % 2 ? 0.13f : 0.18f, pluck(midi + 12));
    }
    loop.add(Loop::Dry, b0, 1.5f * beat, 0.32f, bass(ch.root, 1.5f * beat, 700));
    loop.add(Loop::Dry, b0 + 2, 1.f * beat, 0.32f, bass(ch.root, 1.f * beat, 700));
    loop.add(Loop::Dry, b0 + 3.5f, 0.5f * beat, 0.26f, bass(ch.root + 7, 0.5f * beat, 700));
    // Light drums.
    loop.add(Loop::Dry, b0, 0.5f, 0.55f, kick(0.5f));
    loop.add(Loop::Dry, b0 + 2, 0.5f, 0.5f, kick(0.5f));
    if (bar == bars - 1) loop.add(Loop::Dry, b0 + 3.5f, 0.5f, 0.35f, kick(0.5f));
    // Each noise hit takes the next seed, so repeated hits differ while the track is the same on
    // every run. Adding a hit here shifts the seeds of all later ones.
    loop.add(Loop::Dry, b0 + 1, 0.3f, 0.2f, clap(seed++));
    loop.add(Loop::Dry, b0 + 3, 0.3f, 0.2f, clap(seed++));
    for (int e = 0; e < 8; ++e)
      loop.add(Loop::Dry, b0 + e * 0.5f, 0.1f, e % 2 ? 0.05f : 0.08f, hat(seed++, 0.02f));
  }
  return loop.mixdown(0.3f);
}

SoundClip makeGameMusic() {
  const int bars = 8;
  Loop loop(kGameTempo, bars * 4);
  const float beat = loop.beatSeconds();
  const std::array<Chord, 4> chords = {{
      {33, {57, 60, 64}},  // Am
      {41, {57, 60, 65}},  // F
      {36, {55, 60, 64}},  // C
      {43, {55, 59, 62}},  // G
  }};
  // Lead for the second half: (beat in bar, length in beats, note), A minor pentatonic.
  struct Note {
    float at, len, midi;
  };
  const std::array<std::vector<Note>, 4> melody = {{
      {{0, 1, 76}, {1, 0.5f, 74}, {1.5f, 0.5f, 72}, {2, 1.5f, 69}, {3.5f, 0.5f, 72}},
      {{0, 1, 72}, {1, 0.5f, 74}, {1.5f, 0.5f, 76}, {2, 2, 77}},
      {{0, 1, 79}, {1, 0.5f, 76}, {1.5f, 0.5f, 74}, {2, 1, 72}, {3, 1, 76}},
      {{0, 1.5f, 74}, {1.5f, 0.5f, 72}, {2, 0.5f, 71}, {2.5f, 1.5f, 67}},
  }};
  std::uint64_t seed = 100;
  for (int bar = 0; bar < bars; ++bar) {
    // The four chords are played twice over the eight bars.
    const Chord& ch = chords[bar % 4];
    float b0 = bar * 4.f;
    // Driving eighth-note bass with an octave jump on the off-beats.
    for (int e = 0; e < 8; ++e) {
      float midi = ch.root + (e % 2 ? 12.f : 0.f);
      // A note fills 0.45 of its half-beat slot, which leaves a short gap before the next.
      loop.add(Loop::Dry, b0 + e * 0.5f, 0.45f * beat, e % 2 ? 0.2f : 0.26f,
               bass(midi, 0.45f * beat, 1400));
    }
    // Chord stabs on the off-beats.
    for (int q = 0; q < 4; ++q)
      for (float tone : ch.tones)
        loop.add(Loop::Wet, b0 + q + 0.5f, 0.25f * beat, 0.07f, stab(tone, 0.25f * beat));
    // Bars 4 to 7 play melody rows 0 to 3, which line up with the chords of the same index. The
    // first four bars have a quiet pad instead, so the second half sounds fuller.
    if (bar >= 4)
      for (const Note& n : melody[bar % 4])
        loop.add(Loop::Wet, b0 + n.at, n.len * beat, 0.12f, lead(n.midi, n.len * beat));
    else
      for (float tone : ch.tones)
        loop.add(Loop::Wet, b0, 4 * beat, 0.05f, pad(tone + 12, 4 * beat));
    // Drums: four on the floor, snare on two and four, sixteenth hats.
    for (int q = 0; q < 4; ++q) loop.add(Loop::Dry, b0 + q, 0.45f, 0.6f, kick());
    loop.add(Loop::Dry, b0 + 1, 0.35f, 0.4f, snare(seed++));
    loop.add(Loop::Dry, b0 + 3, 0.35f, 0.4f, snare(seed++));
    const float accent[4] = {0.10f, 0.04f, 0.07f, 0.04f};
    for (int s = 0; s < 16; ++s) {
      // Steps 2, 6, 10 and 14 fall halfway between the kicks. They ring longer than the other
      // steps, which take their gain from accent.
      bool open = s % 4 == 2;
      loop.add(Loop::Dry, b0 + s * 0.25f, open ? 0.3f : 0.08f, open ? 0.06f : accent[s % 4],
               hat(seed++, open ? 0.09f : 0.018f));
    }
    if (bar % 4 == 0) loop.add(Loop::Dry, b0, 2.5f, 0.12f, crash(seed++));
    if (bar % 4 == 3) {  // a snare fill leads into the next phrase
      loop.add(Loop::Dry, b0 + 3.5f, 0.3f, 0.3f, snare(seed++));
      loop.add(Loop::Dry, b0 + 3.75f, 0.3f, 0.35f, snare(seed++));
    }
  }
  return loop.mixdown(0.25f);
}

}  // namespace assets
