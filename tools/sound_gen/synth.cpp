/*
 * Makes short sound effects by calculation and packs them as 16-bit wave files. Render picks a
 * generator by recipe name; a generator reads its settings from text parameters and forms its
 * samples either from one formula through Synthesise or from overlapping notes through Tone, and
 * Normalise then sets the loudness. EncodeWave is a separate second step that turns the finished
 * samples into bytes. Noise comes from seeded generators local to a call, so the same recipe and
 * parameters give the same samples again.
 */
#include "tools/sound_gen/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sfx {

namespace {

constexpr double kTau = 6.283185307179586;

// A 32-bit xorshift generator: repeatable from its seed and cheap enough to call once a sample.
class Noise {
 public:
  // A state of 0 would stay 0 for ever, so the lowest bit is forced on. Seeds 6 and 7 therefore
  // give the same noise.
  explicit Noise(uint32_t seed) : state_(seed | 1u) {}
  float Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The low 16 bits map 0 to -1 and 65535 to 1.
    return (state_ & 0xFFFF) / 32767.5f - 1.0f;
  }

 private:
  uint32_t state_;
};

// The fallback is used only for a missing key; a value that does not start with a number reads as
// 0.
double Num(const std::map<std::string, std::string>& p, const char* key, double fallback) {
  auto it = p.find(key);
  return it == p.end() ? fallback : std::strtod(it->second.c_str(), nullptr);
}

size_t Samples(double seconds) { return static_cast<size_t>(seconds * kSampleRate); }

// Attack-decay envelope: a short linear attack, then exponential decay.
float Env(double t, double attack, double decay) {
  // Both parts meet at 1, so there is no jump between them. With an attack of 0.004, t = 0.002
  // gives 0.5; one decay time after the attack about 0.37 is left.
  if (t < attack) return static_cast<float>(t / attack);
  return static_cast<float>(std::exp(-(t - attack) / decay));
}

// One-pole low-pass filter state.
struct LowPass {
  // The last output carries over to the next sample, so each filtered signal needs a LowPass of
  // its own.
  float y = 0;
  float Step(float x, float cutoff_hz) {
    // The share of the new input that is let in, between 0 and 1: the lower the cutoff, the
    // smaller the share and the duller the sound. It is worked out for each call, so the cutoff
    // may move during a sound.
    float a = static_cast<float>(1 - std::exp(-kTau * cutoff_hz / kSampleRate));
    y += a * (x - y);
    return y;
  }
};

void Normalise(Sound& s, float peak) {
  float m = 0;
  for (float v : s.samples) m = std::max(m, std::fabs(v));
  // Silence stays as it is; scaling it would divide by zero.
  if (m <= 0) return;
  for (float& v : s.samples) v = v / m * peak;
  // Short fades at both ends avoid clicks.
  size_t fade = std::min<size_t>(64, s.samples.size() / 4);
  // A fade takes at most a quarter of the sound, so the two cannot overlap: 100 samples get 25 at
  // each end. The first and last samples become exactly 0.
  for (size_t i = 0; i < fade; ++i) {
    float k = static_cast<float>(i) / fade;
    s.samples[i] *= k;
    s.samples[s.samples.size() - 1 - i] *= k;
  }
}

// A sound of `seconds` whose samples are wave(t), t in seconds from the start, asked for in
// order (a wave may keep state from one sample to the next), normalised to `peak`.
template <class Wave>
Sound Synthesise(double seconds, float peak, Wave&& wave) {
  Sound s;
  s.samples.resize(Samples(seconds));
  for (size_t i = 0; i < s.samples.size(); ++i)
    s.samples[i] = static_cast<float>(wave(i / static_cast<double>(kSampleRate)));
  Normalise(s, peak);
  return s;
}

Sound Tone(double seconds, const std::vector<std::pair<double, double>>& notes, double decay,
           double harmonics) {
  // A sequence of bell-like notes (frequency, start time), each decaying.
  Sound s;
  // Starts from zeros because the notes are added onto each other, an earlier one ringing on under
  // the next. The sum can pass 1, so callers normalise it.
  s.samples.assign(Samples(seconds), 0);
  for (auto [freq, start] : notes)
    for (size_t i = Samples(start); i < s.samples.size(); ++i) {
      // Time restarts at 0 for each note, so each has its own attack and decay.
      double t = (i - Samples(start)) / static_cast<double>(kSampleRate);
      double v = std::sin(kTau * freq * t) + harmonics * 0.5 * std::sin(kTau * 2 * freq * t) +
                 harmonics * 0.25 * std::sin(kTau * 3 * freq * t);
      s.samples[i] += static_cast<float>(v * Env(t, 0.004, decay));
    }
  return s;
}

Sound Hit(const std::map<std::string, std::string>& p) {
  // A brick struck: a short pitched knock with a noisy transient.
  double pitch = Num(p, "pitch", 620), len = Num(p, "length", 0.16);
  double metal = Num(p, "metal", 0);
  Noise n(static_cast<uint32_t>(Num(p, "seed", 7)));
  LowPass lp;
  return Synthesise(len, 0.8f, [&](double t) {
    double body = std::sin(kTau * pitch * t) * Env(t, 0.001, 0.035 + metal * 0.12);
    // The overtones are not whole multiples of the pitch, which gives the ring of metal. With
    // metal at 0 this term vanishes and only knock and click remain.
    double ring = metal * (std::sin(kTau * pitch * 2.76 * t) + 0.6 * std::sin(kTau * pitch * 5.4 * t)) *
                  Env(t, 0.001, 0.09);
    double click = lp.Step(n.Next(), 5000) * Env(t, 0.0005, 0.008) * 2.0;
    return body + ring * 0.5 + click;
  });
}

Sound Bounce(const std::map<std::string, std::string>& p) {
  // The ball on a wall or the paddle: a soft pitched blip falling slightly.
  double pitch = Num(p, "pitch", 440), len = Num(p, "length", 0.12);
  // The phase is summed from sample to sample because the pitch changes; sin(kTau * f * t) with a
  // moving f would bend it further than meant.
  double phase = 0;
  return Synthesise(len, 0.7f, [&](double t) {
    // Falls by a quarter over the sound: 440 Hz ends at 330 Hz.
    double f = pitch * (1.0 - 0.25 * t / len);
    phase += kTau * f / kSampleRate;
    double v = std::sin(phase) + 0.3 * std::sin(2 * phase);
    return v * Env(t, 0.002, 0.03);
  });
}

Sound Explosion(const std::map<std::string, std::string>& p) {
  double len = Num(p, "length", 0.9), cutoff = Num(p, "cutoff", 1800);
  Noise n(static_cast<uint32_t>(Num(p, "seed", 11)));
  LowPass lp, lp2;
  return Synthesise(len, 0.9f, [&](double t) {
    // The noise grows duller as it fades: with the defaults the cutoff starts at 1880 Hz and is
    // near 200 Hz after 0.9 s.
    float c = static_cast<float>(cutoff * std::exp(-t * 3) + 80);
    // As t is also inside the factor, the pitch heard is 55 - 40t: from 55 Hz down to 19 Hz at 0.9
    // s.
    double rumble = std::sin(kTau * (55 - 20 * t) * t) * Env(t, 0.005, 0.25);
    return lp2.Step(lp.Step(n.Next(), c), c) * 3 * Env(t, 0.003, len * 0.3) + rumble * 0.6;
  });
}

Sound Pickup(const std::map<std::string, std::string>& p) {
  // A rising arpeggio; "mood" below 0 makes a falling, darker one for bad prizes.
  double base = Num(p, "pitch", 660), mood = Num(p, "mood", 1);
  std::vector<std::pair<double, double>> notes;
  // The rising ratios are 0, 4, 7 and 12 semitones, a major chord up to the octave; the falling
  // ones are 0, -1, -4 and -7.
  const double up[] = {1.0, 1.2599, 1.4983, 2.0};
  const double down[] = {1.0, 0.9439, 0.7937, 0.6674};
  for (int i = 0; i < 4; ++i) notes.push_back({base * (mood >= 0 ? up[i] : down[i]), i * 0.055});
  Sound s = Tone(0.42, notes, 0.09, mood >= 0 ? 0.4 : 1.0);
  Normalise(s, 0.75f);
  return s;
}

Sound Laser(const std::map<std::string, std::string>& p) {
  double from = Num(p, "pitch", 1800), to = Num(p, "to", 300), len = Num(p, "length", 0.18);
  double phase = 0;
  return Synthesise(len, 0.55f, [&](double t) {
    // An even glide in musical steps, not in hertz: from 1800 to 300 Hz the middle is about 735
    // Hz. Both ends must be above 0.
    double f = from * std::pow(to / from, t / len);
    phase += kTau * f / kSampleRate;
    double sq = std::sin(phase) > 0 ? 1 : -1;
    return (0.5 * sq + 0.5 * std::sin(phase)) * Env(t, 0.002, len * 0.45);
  });
}

Sound Jingle(const std::map<std::string, std::string>& p, const std::vector<int>& semis,
             double step, double decay) {
  double base = Num(p, "pitch", 523.25);
  std::vector<std::pair<double, double>> notes;
  // Twelve semitones double the base pitch, and negative ones go below it: 7 over 523.25 Hz gives
  // about 784 Hz.
  for (size_t i = 0; i < semis.size(); ++i)
    notes.push_back({base * std::pow(2.0, semis[i] / 12.0), i * step});
  // Four decay times are added so that the last note can die away. Six notes at a step of 0.13 and
  // a decay of 0.14 make 1.34 s, with the last one starting at 0.65 s.
  Sound s = Tone(semis.size() * step + decay * 4, notes, decay, 0.5);
  Normalise(s, 0.8f);
  return s;
}

Sound Click(const std::map<std::string, std::string>& p) {
  double pitch = Num(p, "pitch", 1200), len = Num(p, "length", 0.05);
  return Synthesise(len, 0.5f,
                    [&](double t) { return std::sin(kTau * pitch * t) * Env(t, 0.0008, 0.012); });
}

Sound Freeze(const std::map<std::string, std::string>& p) {
  // Shimmering high partials, for ice and magic.
  double base = Num(p, "pitch", 1500), len = Num(p, "length", 0.6);
  return Synthesise(len, 0.6f, [&](double t) {
    // Four partials at 1.37 to 2.48 times the base, weaker as they rise. The inner sine sways
    // their phase seven times a second, more strongly for the higher ones, which makes the
    // shimmer.
    double v = 0;
    for (int k = 1; k <= 4; ++k)
      v += std::sin(kTau * base * (1 + 0.37 * k) * t + std::sin(kTau * 7 * t) * k) / k;
    return v * Env(t, 0.02, len * 0.35);
  });
}

Sound Whoosh(const std::map<std::string, std::string>& p) {
  double len = Num(p, "length", 0.5);
  Noise n(static_cast<uint32_t>(Num(p, "seed", 5)));
  LowPass lp;
  return Synthesise(len, 0.6f, [&](double t) {
    double x = t / len;
    // The cutoff climbs from 300 to 3300 Hz at the middle and comes back. The volume follows the
    // same half wave, so no Env is needed.
    float c = static_cast<float>(300 + 3000 * std::sin(x * 3.14159));
    return lp.Step(n.Next(), c) * std::sin(x * 3.14159);
  });
}

}  // namespace

// Parameters a recipe does not read are ignored, while an unknown recipe name throws SoundError.
Sound Render(const std::string& recipe, const std::map<std::string, std::string>& params) {
  if (recipe == "silence") {
    // A quiet tick for wave positions that no effect fills.
    Sound s;
    s.samples.assign(Samples(Num(params, "length", 0.02)), 0.0f);
    return s;
  }
  if (recipe == "hit") return Hit(params);
  if (recipe == "bounce") return Bounce(params);
  if (recipe == "explosion") return Explosion(params);
  if (recipe == "pickup") return Pickup(params);
  if (recipe == "laser") return Laser(params);
  if (recipe == "click") return Click(params);
  if (recipe == "freeze") return Freeze(params);
  if (recipe == "whoosh") return Whoosh(params);
  // The list holds semitones from the base pitch; the two numbers after it are the gap between
  // notes and their decay, in seconds.
  if (recipe == "lifelost") return Jingle(params, {7, 6, 5, 4, 0, -5}, 0.13, 0.14);
  if (recipe == "cleared") return Jingle(params, {0, 4, 7, 12, 7, 12, 16}, 0.09, 0.12);
  if (recipe == "extralife") return Jingle(params, {0, 7, 12, 16, 19, 24}, 0.06, 0.1);
  if (recipe == "gameover") return Jingle(params, {0, -2, -4, -5, -7, -12}, 0.22, 0.2);
  throw SoundError("unknown sound recipe '" + recipe + "'");
}

std::vector<uint8_t> EncodeWave(const Sound& sound) {
  const uint32_t data_size = static_cast<uint32_t>(sound.samples.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + data_size);  // the 44-byte header, then the samples
  // Wave files store numbers with the lowest byte first, so the bytes are pushed one by one
  // whatever the machine's own order.
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
  };
  const uint16_t channels = static_cast<uint16_t>(sound.channels);
  tag("RIFF");
  // The size in the header leaves out its own first 8 bytes: 1000 samples make 2000 bytes of data,
  // 2036 here and 2044 in the file.
  put32(36 + data_size);
  tag("WAVE");
  tag("fmt ");
  // The format block is 16 bytes long, and the 1 after it means plain PCM.
  put32(16);
  put16(1);
  put16(channels);
  put32(kSampleRate);
  // Bytes per second, then bytes for one sample of all channels, then bits per sample; the three
  // have to agree with the 16-bit samples written below.
  put32(kSampleRate * 2u * channels);
  put16(static_cast<uint16_t>(2 * channels));
  put16(16);
  tag("data");
  put32(data_size);
  for (float v : sound.samples) {
    // Clamping first keeps a sample beyond 1 from wrapping round to the opposite sign; -1 becomes
    // -32767.
    long q = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767);
    put16(static_cast<uint16_t>(static_cast<int16_t>(q)));
  }
  return out;
}

}  // namespace sfx
