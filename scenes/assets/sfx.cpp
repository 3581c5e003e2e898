// Sound effects, and the shared steps every clip goes through.

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "scenes/assets/synth.h"

namespace assets {

using namespace synth;

namespace synth {

// Runs the sound through the delay lines and mixes the result back in place. The buffer does not
// grow, so a caller that wants the tail to be heard must leave room after the sound. The size
// factor scales the delay lengths and must keep the shortest, 441 * size, at one sample or more,
// because cur() reads data[at] unchecked.
void reverb(Buffer& buf, float mix, float size, bool loop) {
  if (buf.empty()) return;
  // Four damped combs in parallel, then two allpasses in series.
  struct Line {
    std::vector<float> data;
    std::size_t at = 0;
    float damp = 0;
    float& cur() { return data[at]; }
    void advance() {
      if (++at == data.size()) at = 0;
    }
  };
  const int combLen[4] = {1116, 1188, 1277, 1356};
  const int apLen[2] = {556, 441};
  Line c0, c1, c2, c3, a0, a1;
  Line* combs[4] = {&c0, &c1, &c2, &c3};
  // Lengths are cut to whole samples: at size 1.3 the first comb holds 1116 * 1.3 = 1450. The four
  // differ so that their echoes do not pile up on the same instants.
  for (int i = 0; i < 4; ++i) combs[i]->data.assign(std::size_t(combLen[i] * size), 0.f);
  a0.data.assign(std::size_t(apLen[0] * size), 0.f);
  a1.data.assign(std::size_t(apLen[1] * size), 0.f);
  const float feedback = 0.80f, d = 0.3f;
  Buffer wet(buf.size());
  auto comb = [&](Line& l, float x) {
    float y = l.cur();
    // A one-pole low-pass inside the feedback path, so high frequencies die away sooner than low
    // ones. The feedback must stay below 1 or the tail would not decay.
    l.damp = y * (1 - d) + l.damp * d;
    l.cur() = x * 0.25f + l.damp * feedback;
    l.advance();
    return y;
  };
  auto allpass = [](Line& l, float x) {
    float b = l.cur();
    l.cur() = x + b * 0.5f;
    l.advance();
    return b - x;
  };
  auto step = [&](float x) {
    float out = comb(c0, x) + comb(c1, x) + comb(c2, x) + comb(c3, x);
    return allpass(a1, allpass(a0, out));
  };
  // A loop first feeds the reverb its own last two seconds (longer than the
  // tail takes to die away), so the start hears the end ringing on.
  if (loop)
    for (std::size_t i = buf.size() - std::min(buf.size(), std::size_t(2 * kRate)); i < buf.size();
         ++i)
      step(buf[i]);
  // The lines keep their contents between calls of step, so a loop enters this pass already
  // ringing while a one-shot enters it silent.
  for (std::size_t i = 0; i < buf.size(); ++i) wet[i] = step(buf[i]);
  // At mix 0.3 the dry sound is scaled by 0.85 and the reverberated sound by 0.3.
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = buf[i] * (1 - mix * 0.5f) + wet[i] * mix;
}

// Cuts a take down to a loop of the given length, using the surplus after it to hide the seam. The
// surplus is faded out over the loop's opening, so the last sample, take[length - 1], is followed
// by something close to take[length]. The take must be at least as long as the loop, and the
// surplus no longer than the loop, or the indexing leaves the buffers. With no surplus the result
// is a plain copy.
Buffer crossfadeLoop(const Buffer& take, std::size_t length) {
  Buffer out(take.begin(), take.begin() + std::ptrdiff_t(length));
  const std::size_t fade = take.size() - length;
  for (std::size_t i = 0; i < fade; ++i) {
    // Equal-power: uncorrelated noise keeps its loudness through the fade.
    float t = (i + 0.5f) / fade;
    // The sine and cosine weights have squares that sum to 1, which is what holds the power
    // steady.
    out[i] = out[i] * std::sin(t * 1.5707963f) + take[length + i] * std::cos(t * 1.5707963f);
  }
  return out;
}

// Last step of the clip makers: removes any constant offset, sets the level, fades the ends of a
// one-shot and converts to 16 bits. It works on its own copy of the buffer. Reverb has to come
// before it, since reverb changes the level and leaves a tail that still needs fading.
SoundClip finish(Buffer buf, const Finish& how) {
  SoundClip clip;
  clip.sampleRate = kRate;
  clip.loop = how.loop;
  if (how.loop) {
    // A constant shift keeps the seam closed; a filter would open it.
    double mean = 0;
    for (float x : buf) mean += x;
    mean /= std::max<std::size_t>(1, buf.size());
    for (float& x : buf) x -= float(mean);
  } else {
    // One-pole DC blocker, starting from rest like the clip itself.
    float px = 0, py = 0;
    for (float& x : buf) {
      float y = x - px + 0.9986f * py;
      px = x;
      py = y;
      x = y;
    }
  }
  float max = 0;
  double sq = 0;
  for (float x : buf) {
    max = std::max(max, std::abs(x));
    sq += double(x) * x;
  }
  float rms = buf.empty() ? 0.f : float(std::sqrt(sq / buf.size()));
  // Takes the smaller of two gains, so neither the peak nor the loudness target is exceeded. With
  // targets 0.85 and 0.18, a buffer peaking at 2.0 with rms 0.3 gets min(0.425, 0.6) = 0.425. A
  // silent buffer gets gain 0 instead of a division by zero.
  float gain = max > 0 ? std::min(how.peak / max, how.rms / std::max(rms, 1e-9f)) : 0.f;
  // A loop gets no fade, as that would leave a dip at the seam. Otherwise half the buffer is the
  // limit, so the two ramps do not overlap in a very short clip.
  std::size_t fade =
      how.loop ? 0 : std::min(buf.size() / 2, std::size_t(how.fadeMs * kRate / 1000.f));
  clip.samples.resize(buf.size());
  for (std::size_t i = 0; i < buf.size(); ++i) {
    float g = gain;
    // The ramps start from zero at the outermost samples, so a faded clip begins and ends in
    // silence without a click.
    if (fade > 0 && i < fade) g *= float(i) / fade;
    if (fade > 0 && buf.size() - 1 - i < fade) g *= float(buf.size() - 1 - i) / fade;
    // Clamping before scaling keeps the result within -32767 to 32767, so the conversion cannot
    // overflow.
    clip.samples[i] = std::int16_t(std::lround(std::clamp(buf[i] * g, -1.f, 1.f) * 32767.f));
  }
  return clip;
}

}  // namespace synth

// Writes a 44-byte header followed by the samples, and returns false if the file cannot be opened.
// Numbers go out byte by byte, lowest first, as the format requires, whatever the byte order of
// the machine.
bool writeWav(const SoundClip& clip, const std::string& path) {
  // The pointer owns the file and closes it on either return path below.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f) return false;
  auto u32 = [&](std::uint32_t v) {
    unsigned char b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                          std::uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f.get());
  };
  auto u16 = [&](std::uint16_t v) {
    unsigned char b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f.get());
  };
  const std::uint32_t bytes = std::uint32_t(clip.samples.size() * 2);
  std::fwrite("RIFF", 1, 4, f.get());
  // The size counts what follows this field: 4 bytes for WAVE, 24 for the format chunk, 8 for the
  // data chunk's header, then the samples. A clip of 1000 samples has 2000 data bytes and writes
  // 2036 here.
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f.get());
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(std::uint32_t(clip.sampleRate));
  // Bytes per second, then bytes per sample frame and bits per sample. All three follow from
  // 16-bit mono and must change together.
  u32(std::uint32_t(clip.sampleRate * 2));
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f.get());
  u32(bytes);
  std::vector<unsigned char> data(bytes);
  for (std::size_t i = 0; i < clip.samples.size(); ++i) {
    auto v = std::uint16_t(clip.samples[i]);
    data[2 * i] = std::uint8_t(v);
    data[2 * i + 1] = std::uint8_t(v >> 8);
  }
  std::fwrite(data.data(), 1, data.size(), f.get());
  return std::ferror(f.get()) == 0;
}

// Five layers share one clock: a noise click, a ringing clack, two high pings, a low thump and a
// longer scrape. The three noise layers filter the same sample x, so they strike as one hit.
SoundClip makeKick() {
  Buffer b(samplesFor(0.4f));
  Noise n(11);
  Osc thump, ping1, ping2;
  Svf hp, bp, lp;
  for (std::size_t i = 0; i < b.size(); ++i) {
    float t = float(i) / kRate;
    float x = n();
    float click = hp(x, 3500, 0.7f).high * decayEnv(t, 0.0015f, 0.0002f);
    float clack = bp(x, 1300, 3.f).band * decayEnv(t, 0.02f, 0.0003f) * 3.5f;
    float tone =
        (ping1.sine(1850) + 0.6f * ping2.sine(2730)) * decayEnv(t, 0.012f, 0.0003f) * 0.6f;
    // The pitch drops from 150 Hz towards 55; after 25 ms it is 55 + 95 / e, about 90 Hz.
    float f = 55 + 95 * std::exp(-t / 0.025f);
    float body = thump.sine(f) * decayEnv(t, 0.05f, 0.002f) * 0.55f;
    // This envelope's clock runs 10 ms behind the others, so the scrape follows the impact.
    float scrape = lp(x, 2800, 0.7f).low * decayEnv(t - 0.01f, 0.12f, 0.01f) * 0.25f;
    b[i] = click + clack + tone + body + scrape;
  }
  // The fade-in also scales the attack, so it is kept far shorter than the click's 1.5 ms decay.
  return finish(b, {.fadeMs = 0.2f});
}

SoundClip makeWhistle() {
  const float length = 1.0f;
  Buffer b(samplesFor(length));
  Noise n(12);
  Osc o, trill;
  Svf breath;
  float jitter = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    float t = float(i) / kRate;
    // The pea rattles at a slightly unsteady rate, wobbling pitch and level.
    jitter += (n() * 0.5f - jitter) * 0.001f;
    float pea = trill.sine(27.f + 4.f * jitter);
    // Slides up from 2750 to 2930 Hz over the first 50 ms, with the pea's wobble added on top.
    float f = 2750 + 180 * std::min(1.f, t / 0.05f) + 90 * pea;
    float phaseTone = o.sine(f);
    // Cubing a sine adds its third harmonic. The sine is held in a variable because a second call
    // would advance the oscillator again.
    float tone = phaseTone + 0.22f * phaseTone * phaseTone * phaseTone;
    float am = 0.7f + 0.3f * pea;
    float air = breath(n(), 3200, 2.f).band * 0.35f;
    b[i] = (tone * am + air) * arEnv(t, 0.02f, 0.12f, length);
  }
  return finish(b);
}

SoundClip makeGoalHorn() {
  const float length = 2.6f;
  // The envelope ends at 2.6 s; the extra 0.6 s is silent room for the reverb tail.
  Buffer b(samplesFor(length + 0.6f));
  const float notes[] = {midiHz(53), midiHz(57), midiHz(60), midiHz(41)};  // F major over a low F
  std::array<Osc, 12> osc;
  Svf lp;
  Osc vib;
  for (std::size_t i = 0; i < b.size(); ++i) {
    float t = float(i) / kRate;
    // One wobble multiplies all twelve saws, so the chord drifts as a whole and stays in tune.
    // Each note has three saws, at 0.996, 1 and 1.004 times its pitch.
    float wobble = 1 + 0.003f * vib.sine(5.2f);
    float x = 0;
    for (int v = 0; v < 4; ++v)
      for (int d = 0; d < 3; ++d)
        x += osc[v * 3 + d].saw(notes[v] * wobble * (1 + 0.004f * (d - 1)));
    // The tone brightens as the horn fills: 300 Hz at the start, about 1630 Hz after 0.12 s,
    // levelling off at 2400.
    float cutoff = 300 + 2100 * (1 - std::exp(-t / 0.12f));
    float y = lp(x * 0.15f, cutoff, 1.1f).low;
    b[i] = std::tanh(y * 2.2f) * arEnv(t, 0.07f, 0.45f, length);
  }
  reverb(b, 0.3f, 1.3f);
  return finish(b);
}

SoundClip makeApplause() {
  const float length = 3.5f;
  Buffer b(samplesFor(length));
  Noise n(13);
  Svf bed, roar;
  // Loudness rises over 0.35 s, holds until 0.6 s, then falls in a straight line to 0.35 at the
  // end.
  auto swell = [&](float t) {
    return std::min(1.f, t / 0.35f) * (1 - 0.65f * std::max(0.f, t - 0.6f) / (length - 0.6f));
  };
  for (std::size_t i = 0; i < b.size(); ++i) {
    float t = float(i) / kRate, x = n();
    b[i] = (bed(x, 900, 0.7f).low * 0.5f + roar(x, 480, 2.5f).band * 0.6f) * swell(t);
  }
  // Individual claps: short band-passed bursts, denser while the crowd is loudest.
  const float rate = 140;  // claps per second at full swell
  for (float t = 0; t < length - 0.02f;) {
    t += -std::log(std::max(1e-4f, n.uniform(0, 1))) / (rate * std::max(0.15f, swell(t)));
    // The time was moved on inside the loop, so the limit is tested again before a clap is placed.
    if (t >= length - 0.02f) break;
    float centre = n.uniform(900, 2400), amp = n.uniform(0.3f, 1.f) * swell(t);
    Svf f;
    int start = samplesFor(t), len = samplesFor(0.02f);
    for (int k = 0; k < len && start + k < int(b.size()); ++k) {
      float tt = float(k) / kRate;
      // Claps are added over the bed and may overlap. A new filter for each keeps one clap's
      // ringing out of the next.
      b[start + k] += f(n(), centre, 1.8f).band * amp * decayEnv(tt, 0.004f, 0.0004f) * 2.5f;
    }
  }
  // The swell still stands at 0.35 when the buffer ends, so a longer fade is needed to close it
  // smoothly.
  return finish(b, {.fadeMs = 40.f});
}

SoundClip makeBuzzer() {
  const float length = 0.7f;
  Buffer b(samplesFor(length));
  Osc a, c;
  Svf lp;
  for (std::size_t i = 0; i < b.size(); ++i) {
    float t = float(i) / kRate;
    // Fundamentals 6 Hz apart beat against each other, which gives the rough buzz.
    float x = a.square(98.f) + c.saw(104.f);
    b[i] = std::tanh(lp(x, 1900, 0.9f).low * 1.8f) * arEnv(t, 0.005f, 0.05f, length);
  }
  return finish(b);
}

SoundClip makeCoin() {
  Buffer b(samplesFor(0.6f));
  struct Tone {
    float start, hz;
  };
  const Tone tones[] = {{0.f, midiHz(83)}, {0.085f, midiHz(88)}};  // B5 then E6
  for (const Tone& tone : tones) {
    Osc o1, o2, o3;
    for (std::size_t i = samplesFor(tone.start); i < b.size(); ++i) {
      float t = float(i) / kRate - tone.start;
      // The first tone is cut short by the second, as on a struck pair of bars.
      float tau = tone.start == 0 ? 0.05f : 0.22f;
      // The upper partial sits slightly off the octave, at 2.01 times the pitch, and dies sooner,
      // which sounds like struck metal.
      float x = o1.sine(tone.hz) + 0.35f * o2.sine(tone.hz * 2.01f) * std::exp(-t / 0.05f) +
                0.12f * o3.square(tone.hz, 0.5f);
      b[i] += x * decayEnv(t, tau, 0.002f) * (tone.start == 0 ? 0.8f : 1.f);
    }
  }
  return finish(b);
}

SoundClip makeWaterSplash() {
  const float length = 1.3f;
  Buffer b(samplesFor(length));
  Noise n(14);
  Svf lp, hp;
  Osc plop;
  for (std::size_t i = 0; i < b.size(); ++i) {
    float t = float(i) / kRate;
    // The cutoff falls from 7850 Hz towards 350, so the splash opens bright and ends dull.
    float cutoff = 350 + 7500 * std::exp(-t / 0.18f);
    float x = lp(n(), cutoff, 0.9f).low;
    x = hp(x, 120, 0.7f).high;
    float body = plop.sine(60 + 90 * std::exp(-t / 0.04f)) * decayEnv(t, 0.06f, 0.003f) * 0.5f;
    b[i] = x * decayEnv(t, 0.28f, 0.004f) * 1.4f + body;
  }
  for (int k = 0; k < 14; ++k) {  // bubbles
    float start = n.uniform(0.12f, 1.05f), f0 = n.uniform(450, 1300), len = n.uniform(0.03f, 0.07f);
    // Later bubbles are quieter: the factor goes from 1.08 at 0.12 s to 0.15 at 1.05 s and so
    // stays positive.
    float amp = n.uniform(0.08f, 0.22f) * (1.2f - start);
    Osc o;
    int s0 = samplesFor(start);
    for (int j = 0; j < samplesFor(len) && s0 + j < int(b.size()); ++j) {
      float t = float(j) / kRate;
      // The half sine brings the bubble in and out at zero level, while its pitch climbs by 60%,
      // for example from 1000 to 1600 Hz.
      b[s0 + j] += o.sine(f0 * (1 + 0.6f * t / len)) * amp * std::sin(3.14159f * t / len);
    }
  }
  return finish(b);
}

SoundClip makeOuch() {
  const float length = 0.5f;
  Buffer b(samplesFor(length));
  Noise n(15);
  Osc glottis;
  std::array<Svf, 3> formant;
  for (std::size_t i = 0; i < b.size(); ++i) {
    float t = float(i) / kRate;
    // Pitch jumps up on the "o" and falls away on the "w".
    float f0 = t < 0.06f ? 250 + 60 * t / 0.06f : 310 - 150 * (t - 0.06f) / (length - 0.06f);
    float src = glottis.saw(f0) + 0.08f * n();
    // Slides the three resonances from an open vowel to a closed one between 0.12 and 0.37 s.
    // Halfway, at 0.245 s, m is 0.5 and f1 is 550 Hz.
    float m = smoothstep01((t - 0.12f) / 0.25f);
    const float f1 = 760 + (340 - 760) * m, f2 = 1150 + (680 - 1150) * m,
                f3 = 2600 + (2350 - 2600) * m;
    float y = formant[0](src, f1, 7).band * 1.0f + formant[1](src, f2, 9).band * 0.6f +
              formant[2](src, f3, 12).band * 0.25f;
    float env = std::min(1.f, t / 0.025f) * (1 - smoothstep01((t - 0.28f) / (length - 0.28f)));
    b[i] = y * env;
  }
  return finish(b);
}

SoundClip makeClick() {
  Buffer b(samplesFor(0.05f));
  Noise n(16);
  Osc hi, lo;
  Svf hp;
  for (std::size_t i = 0; i < b.size(); ++i) {
    float t = float(i) / kRate;
    b[i] = hp(n(), 4000, 0.7f).high * decayEnv(t, 0.0012f, 0.0001f) * 0.8f +
           hi.sine(1800) * decayEnv(t, 0.006f, 0.0003f) +
           0.4f * lo.sine(620) * decayEnv(t, 0.01f, 0.0005f);
  }
  return finish(b, {.fadeMs = 0.2f});
}

SoundClip makeBackClick() {
  Buffer b(samplesFor(0.09f));
  for (auto [start, hz] : {std::pair{0.f, 1250.f}, std::pair{0.035f, 820.f}}) {
    Osc o;
    for (std::size_t i = samplesFor(start); i < b.size(); ++i) {
      float t = float(i) / kRate - start;
      // Both blips sag by a fifth of their pitch within 20 ms: 1250 to 1000 Hz, then 820 to 656.
      b[i] += o.sine(hz * (1 - 0.2f * std::min(1.f, t / 0.02f))) * decayEnv(t, 0.009f, 0.0005f) *
              (start == 0 ? 0.7f : 1.f);
    }
  }
  return finish(b, {.fadeMs = 1.f});
}

SoundClip makePlayButton() {
  Buffer b(samplesFor(0.6f));
  const float notes[] = {72, 76, 79, 84};  // C5 E5 G5 C6
  for (int k = 0; k < 4; ++k) {
    Osc o, o2;
    float start = k * 0.055f;
    for (std::size_t i = samplesFor(start); i < b.size(); ++i) {
      float t = float(i) / kRate - start;
      float f = midiHz(notes[k]);
      // Notes start 55 ms apart and ring over one another; the last gets a longer decay to finish
      // on.
      b[i] += (o.tri(f) + 0.3f * o2.sine(2 * f)) * decayEnv(t, k == 3 ? 0.18f : 0.08f, 0.002f);
    }
  }
  reverb(b, 0.2f, 0.8f);
  return finish(b);
}

SoundClip makeFail() {
  struct Note {
    float start, length, midi;
  };
  const Note notes[] = {{0.f, 0.3f, 55}, {0.32f, 0.3f, 54}, {0.64f, 0.3f, 53}, {0.96f, 0.75f, 52}};
  Buffer b(samplesFor(1.9f));
  for (const Note& nt : notes) {
    Osc o, o2, vib;
    Svf lp;
    // The extra 50 ms lets a note release into the next one: the first sounds until 0.35 s, the
    // second starts at 0.32.
    for (int j = 0; j < samplesFor(nt.length + 0.05f); ++j) {
      std::size_t i = samplesFor(nt.start) + j;
      if (i >= b.size()) break;
      float t = float(j) / kRate;
      // Only the closing note is longer than 0.5 s, so its length is what selects the vibrato.
      bool last = nt.length > 0.5f;
      float f =
          midiHz(nt.midi) * (1 + (last ? 0.012f * vib.sine(6.f) * std::min(1.f, t / 0.2f) : 0.f));
      float x = o.saw(f) + 0.5f * o2.saw(f * 1.003f);
      // Each note opens like a plunger mute lifting off the bell.
      float wah = 400 + 1400 * std::sin(3.14159f * std::min(1.f, t / nt.length));
      b[i] += std::tanh(lp(x, wah, 2.5f).low * 1.5f) * arEnv(t, 0.02f, 0.06f, nt.length + 0.05f);
    }
  }
  reverb(b, 0.2f);
  return finish(b);
}

SoundClip makeWin() {
  struct Note {
    float start, length, midi;
  };
  // Three short rising notes, then a chord of three long ones sharing the start 0.45. The chord
  // ends at 1.55 s, leaving 0.45 s of the buffer for the reverb.
  const Note notes[] = {{0.f, 0.14f, 60},  {0.15f, 0.14f, 64}, {0.30f, 0.14f, 67},
                        {0.45f, 1.1f, 72}, {0.45f, 1.1f, 64},  {0.45f, 1.1f, 67}};
  Buffer b(samplesFor(2.0f));
  for (const Note& nt : notes) {
    Osc o1, o2, vib;
    Svf lp;
    const float f = midiHz(nt.midi);
    int n = samplesFor(nt.length);
    for (int j = 0; j < n; ++j) {
      std::size_t i = samplesFor(nt.start) + j;
      if (i >= b.size()) break;
      float t = float(j) / kRate;
      float v = 1 + 0.004f * vib.sine(5.5f) * std::min(1.f, t / 0.3f);
      float x = o1.saw(f * v) + o2.saw(f * v * 1.004f);
      // Brass brightens as it is blown harder, then settles.
      float cutoff = 900 + 2600 * std::min(1.f, t / 0.05f) * (0.6f + 0.4f * std::exp(-t / 0.2f));
      // The cutoff above starts at 900 Hz, reaches about 3270 at 50 ms and settles near 2460.
      b[i] += std::tanh(lp(x * 0.5f, cutoff, 1.2f).low * 1.6f) * arEnv(t, 0.015f, 0.12f, nt.length);
    }
  }
  reverb(b, 0.3f, 1.1f);
  return finish(b);
}

SoundClip makeStampede() {
  const std::size_t length = samplesFor(4.f), fade = samplesFor(0.5f);
  Noise n(17);
  Buffer take(length + fade);
  Svf rumble;
  rumble.tune(140, 0.8f);
  for (std::size_t i = 0; i < take.size(); ++i) {
    float t = float(i) / kRate;
    // The swell takes two seconds, so two whole cycles fit the four-second loop and it meets
    // itself in phase at the seam.
    take[i] = rumble.step(n()).low * (0.8f + 0.2f * std::sin(kTwoPi * 0.5f * t));
  }
  Buffer hooves(length, 0.f);
  // Hoof falls come in loose groups of four, many animals out of step.
  for (int animal = 0; animal < 10; ++animal) {
    float stride = n.uniform(0.36f, 0.46f), phase = n.uniform(0, stride);
    // Rounded down, then stretched to fit: a stride of 0.37 s gives 10 strides, which become 0.4 s
    // long.
    int strides = int(4.f / stride);
    stride = 4.f / strides;  // a whole number of strides per loop keeps the rhythm across the seam
    for (int s = 0; s < strides; ++s)
      for (int foot = 0; foot < 4; ++foot) {
        float at = phase + s * stride + foot * stride * 0.13f + n.uniform(0, 0.01f);
        float f0 = n.uniform(55, 95), amp = n.uniform(0.4f, 1.f);
        Osc o;
        Svf click;
        click.tune(n.uniform(700, 1400), 1.2f);
        Decay body(0.05f, 0.002f), snap(0.008f, 0.0005f);
        // Hoof falls past the end wrap to the start, and so do their tails below. This layer
        // therefore loops by itself, and only the rumble needs the crossfade.
        std::size_t idx = std::size_t(samplesFor(at)) % length;
        for (int k = 0; k < samplesFor(0.15f); ++k) {
          hooves[idx] +=
              amp * (o.sine(f0) * body.next() + 0.4f * click.step(n()).band * snap.next());
          if (++idx == length) idx = 0;
        }
      }
  }
  Buffer out = crossfadeLoop(take, length);
  for (std::size_t i = 0; i < length; ++i) out[i] = out[i] * 1.5f + hooves[i] * 0.25f;
  return finish(out, {.peak = 0.85f, .rms = 0.18f, .loop = true});
}

SoundClip makeCrowdLoop() {
  const std::size_t length = samplesFor(6.f), fade = samplesFor(0.8f);
  Noise n(18);
  Buffer take(length + fade, 0.f);
  // Voices: band-passed noise with slowly drifting centres and levels.
  struct Voice {
    Svf f;
    float centre, rate, phase;
  };
  std::vector<Voice> voices;
  // The voices drift at random rates that do not fit the loop length, so the crossfade is what
  // joins the ends.
  for (int v = 0; v < 6; ++v)
    voices.push_back({Svf(), n.uniform(280, 900), n.uniform(0.2f, 0.9f), n.uniform(0, kTwoPi)});
  Svf body;
  body.tune(600, 0.7f);
  for (std::size_t i = 0; i < take.size(); ++i) {
    float t = float(i) / kRate, x = n();
    float y = body.step(x).low * 0.6f;
    for (Voice& v : voices) {
      // The centres move slowly enough to retune once in 32 samples. Sample 0 is included, so a
      // voice is tuned before its first step.
      if (i % 32 == 0)
        v.f.tune(v.centre * (1 + 0.15f * std::sin(kTwoPi * v.rate * 0.5f * t + v.phase)), 3.f);
      y += v.f.step(x).band * (0.6f + 0.4f * std::sin(kTwoPi * v.rate * t + v.phase)) * 0.5f;
    }
    take[i] = y;
  }
  return finish(crossfadeLoop(take, length), {.peak = 0.85f, .rms = 0.15f, .loop = true});
}

}  // namespace assets
