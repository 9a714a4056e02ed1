/*
 * Turns text settings into the bytes of a MIDI file. Compose reads and limits the settings, then
 * queues notes at absolute ticks into five Track buffers, in no required time order. Encode later
 * sorts each buffer and turns the ticks into the deltas the format wants. Melodic pitches go
 * through ScaleNote, so they stay in the chosen scale. The motifs and the lead's velocities draw
 * from one Rng, so an added or moved draw changes what follows for the same seed.
 */
#include "tools/music_gen/composer.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace music {

namespace {

constexpr int kTicksPerBeat = 480;

struct Event {
  uint32_t tick;
  int order;  // note-offs before note-ons at the same tick
  std::vector<uint8_t> bytes;
};

class Track {
 public:
  // Queues an on/off pair. The length must be above 0, since at equal ticks the off sorts ahead of
  // its own on. Velocity stays at 1 or more because MIDI reads a note-on with velocity 0 as a
  // note-off.
  void Note(uint32_t tick, uint32_t length, int channel, int note, int velocity) {
    note = std::clamp(note, 0, 127);
    velocity = std::clamp(velocity, 1, 127);
    events_.push_back({tick, 1, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(note),
                                 static_cast<uint8_t>(velocity)}});
    events_.push_back({tick + length, 0, {static_cast<uint8_t>(0x80 | channel),
                                          static_cast<uint8_t>(note), 64}});
  }
  void Raw(uint32_t tick, std::vector<uint8_t> bytes) { events_.push_back({tick, 0, std::move(bytes)}); }

  std::vector<uint8_t> Encode() {
    // When a pitch repeats back to back, the old note's off must come first or it would silence
    // the new note. Raw messages share order 0, so setup at tick 0 also precedes the first
    // note-ons. Sorted ticks keep the unsigned delta below from wrapping.
    std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
      return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> data;
    uint32_t last = 0;
    for (const Event& e : events_) {
      WriteVarLen(data, e.tick - last);
      last = e.tick;
      data.insert(data.end(), e.bytes.begin(), e.bytes.end());
    }
    WriteVarLen(data, 0);
    data.insert(data.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> chunk = {'M', 'T', 'r', 'k'};
    uint32_t n = static_cast<uint32_t>(data.size());
    for (int i = 3; i >= 0; --i) chunk.push_back(static_cast<uint8_t>((n >> (8 * i)) & 0xFF));
    chunk.insert(chunk.end(), data.begin(), data.end());
    return chunk;
  }

 private:
  // Splits the value into 7-bit groups, lowest first, then emits them in reverse with the top bit
  // set on all but the last byte. A delta of 480 gives 0x83 0x60. Five bytes hold any 32-bit
  // value.
  static void WriteVarLen(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while ((v >>= 7) != 0) buf[n++] = static_cast<uint8_t>((v & 0x7F) | 0x80);
    while (n > 0) out.push_back(buf[--n]);
  }
  std::vector<Event> events_;
};

class Rng {
 public:
  explicit Rng(uint32_t seed) : s_(seed * 747796405u + 2891336453u) {}
  uint32_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
  }
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint32_t>(n)); }

 private:
  uint32_t s_;
};

std::string Get(const std::map<std::string, std::string>& p, const char* k, const char* d) {
  auto it = p.find(k);
  return it == p.end() ? d : it->second;
}

// The default applies only when the key is absent. Text that does not start with a number reads as
// 0, so a tempo of "fast" ends up clamped to 40.
int GetInt(const std::map<std::string, std::string>& p, const char* k, int d) {
  auto it = p.find(k);
  return it == p.end() ? d : static_cast<int>(std::strtol(it->second.c_str(), nullptr, 10));
}

// Semitone offsets of the scale degrees 1..7.
const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
const int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

// Rounds the octave down for negative degrees, so the index stays in 0 to 6. In major, degree -1
// gives octave -1 and index 6, one semitone below the tonic; degree 9 gives octave 1 and index 2,
// 16 semitones above.
int ScaleNote(const int* scale, int tonic, int degree) {
  // degree counts from 0 for the tonic, may be negative or above 6.
  int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
  int idx = degree - octave * 7;
  return tonic + octave * 12 + scale[idx];
}

void Program(Track& t, int channel, int program) {
  t.Raw(0, {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(std::clamp(program, 0, 127))});
}

void Controller(Track& t, int channel, int cc, int value) {
  t.Raw(0, {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(cc), static_cast<uint8_t>(value)});
}

}  // namespace

std::vector<uint8_t> Compose(const std::map<std::string, std::string>& params) {
  const int tempo = std::clamp(GetInt(params, "tempo", 120), 40, 240);
  const int tonic = std::clamp(GetInt(params, "key", 60), 36, 84);
  const bool minor = Get(params, "mode", "major") == "minor";
  const int* scale = minor ? kMinor : kMajor;
  const std::string style = Get(params, "style", "theme");
  const std::string drums = Get(params, "drums", "rock");
  Rng rng(static_cast<uint32_t>(GetInt(params, "seed", 1)));

  std::vector<int> chords;
  std::istringstream cs(Get(params, "chords", "1 5 6 4"));
  // Reading stops at the first token that is not a number, so "1 5 x 4" yields two chords. Degrees
  // are stored from 0, as ScaleNote expects.
  for (int d; cs >> d;) {
    if (d < 1 || d > 7) throw MusicError("chord degree out of range: " + std::to_string(d));
    chords.push_back(d - 1);
  }
  if (chords.empty()) throw MusicError("no chords");
  const int repeat = std::clamp(GetInt(params, "repeat", 4), 1, 16);
  const int beats_per_bar = 4;
  const uint32_t bar = kTicksPerBeat * beats_per_bar;

  Track meta, lead, pad, bass, drum;
  // Microseconds per beat, sent as three bytes: 120 BPM gives 500000, or 07 A1 20. The slowest
  // tempo, 40, gives 1500000, which still fits.
  uint32_t usec = 60000000u / static_cast<uint32_t>(tempo);
  meta.Raw(0, {0xFF, 0x51, 0x03, static_cast<uint8_t>(usec >> 16), static_cast<uint8_t>(usec >> 8),
               static_cast<uint8_t>(usec)});
  meta.Raw(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8});
  Program(lead, 0, GetInt(params, "lead", 80));
  Program(pad, 1, GetInt(params, "pad", 89));
  Program(bass, 2, GetInt(params, "bass", 38));
  Controller(lead, 0, 91, 50);
  Controller(pad, 1, 91, 80);
  Controller(pad, 1, 7, 80);
  Controller(lead, 0, 7, 100);
  Controller(bass, 2, 7, 105);

  // Jingles ignore repeat, seed and drums; any other style text takes the theme branch.
  if (style == "jingle") {
    // A short fanfare over the progression: one chord per half bar, an arpeggio on top.
    uint32_t half = bar / 2;
    uint32_t t = 0;
    for (size_t i = 0; i < chords.size(); ++i, t += half) {
      int root = chords[i];
      for (int k : {0, 2, 4}) pad.Note(t, half, 1, ScaleNote(scale, tonic, root + k), 70);
      bass.Note(t, half, 2, ScaleNote(scale, tonic - 24, root), 95);
      for (int k = 0; k < 4; ++k)
        lead.Note(t + k * (half / 4), half / 4, 0,
                  ScaleNote(scale, tonic + 12, root + (k < 3 ? k * 2 : 7)), 100);
    }
    int last = chords.back();
    for (int k : {0, 2, 4, 7}) pad.Note(t, bar, 1, ScaleNote(scale, tonic, last + k), 80);
    lead.Note(t, bar, 0, ScaleNote(scale, tonic + 12, last + 7), 110);
    bass.Note(t, bar, 2, ScaleNote(scale, tonic - 24, last), 100);
  } else {
    // Two motifs of one bar each; passes of the progression play them as A A B A, the B
    // pass lifted by a third, with the first pass an arpeggio introduction.
    auto make_motif = [&]() {
      std::vector<std::pair<int, int>> m;  // (eighth position, degree offset)
      // Steps are 1 to 3 eighths, offsets -1 to 3 degrees. Only starts are stored, so a last step
      // that overruns the bar needs no trimming: playback ends that note at the bar line.
      for (int pos = 0; pos < 8;) {
        int len = 1 + rng.Below(2) + (rng.Below(4) == 0 ? 1 : 0);
        m.push_back({pos, rng.Below(5) - 1});
        pos += len;
      }
      return m;
    };
    const std::vector<std::pair<int, int>> motifs[2] = {make_motif(), make_motif()};
    const uint32_t eighth = kTicksPerBeat / 2;
    uint32_t t = 0;
    for (int r = 0; r < repeat; ++r) {
      const bool intro = r == 0 && repeat > 1;
      // Passes 3, 7, 11 and 15, counted from 0, use the second motif; a lift of two scale degrees
      // is a third.
      const int which = (r % 4 == 3) ? 1 : 0;
      const int lift = which ? 2 : 0;
      for (size_t i = 0; i < chords.size(); ++i, t += bar) {
        int root = chords[i];
        const bool last_bar = i + 1 == chords.size();
        // Pad: sustained triad, the seventh added on every other bar.
        for (int k : {0, 2, 4}) pad.Note(t, bar - 20, 1, ScaleNote(scale, tonic, root + k), intro ? 48 : 58);
        if (i % 2) pad.Note(t, bar - 20, 1, ScaleNote(scale, tonic, root + 6), 45);
        // Bass: eighths on root and fifth; the B pass walks up through the chord.
        for (int e = 0; e < 8; ++e) {
          // The second motif's pass steps through offsets 0 0 2 2 4 4 0 0; other passes hold the
          // root, with the fifth on eighths 3 and 7.
          int deg = which ? root + (e / 2) % 3 * 2 : ((e == 3 || e == 7) ? root + 4 : root);
          bass.Note(t + e * eighth, eighth - 30, 2, ScaleNote(scale, tonic - 24, deg), e % 2 ? 78 : 100);
        }
        if (intro) {
          for (int e = 0; e < 8; ++e)
            lead.Note(t + e * eighth, eighth - 20, 0, ScaleNote(scale, tonic + 12, root + (e % 4) * 2), 60);
        } else {
          const auto& motif = motifs[which];
          for (size_t m = 0; m < motif.size(); ++m) {
            uint32_t start = t + motif[m].first * eighth;
            uint32_t end = m + 1 < motif.size() ? t + motif[m + 1].first * eighth : t + bar;
            // The last note of a pass comes home to the chord's root.
            int deg = (last_bar && m + 1 == motif.size()) ? root + 7 : root + motif[m].second + lift;
            lead.Note(start, end - start - 15, 0, ScaleNote(scale, tonic + 12, deg), 88 + rng.Below(20));
          }
        }
        // The first bar of the introduction has no drums. Text other than none, dance or soft
        // plays the rock pattern.
        if (drums != "none" && !(intro && i == 0)) {
          for (int e = 0; e < 8; ++e) {
            uint32_t at = t + e * eighth;
            bool fill = last_bar && e >= 6;
            bool kick = drums == "dance" ? (e % 2 == 0) : (e == 0 || e == 4 || (e == 5 && i % 2));
            bool snare = drums != "soft" && (e == 2 || e == 6);
            if (kick) drum.Note(at, 60, 9, 36, 110);
            if (snare) drum.Note(at, 60, 9, 38, 95);
            if (drums == "soft" && (e == 2 || e == 6)) drum.Note(at, 60, 9, 37, 70);
            // On the last two eighths of a pass, paired toms replace the hi-hat: 45 and 47, then
            // 48 and 50.
            if (fill) {
              drum.Note(at, 60, 9, 45 + (e - 6) * 3, 100);
              drum.Note(at + eighth / 2, 60, 9, 47 + (e - 6) * 3, 90);
            } else {
              drum.Note(at, 40, 9, drums == "dance" && e % 2 ? 46 : 42, e % 2 ? 60 : 80);
            }
          }
          if (i == 0) drum.Note(t, 200, 9, 49, 90);
        }
      }
    }
  }

  // The track count of 5 must match the list below. A part with no notes still yields a chunk with
  // its end event, so the count holds for jingles too.
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 5,
                              static_cast<uint8_t>(kTicksPerBeat >> 8),
                              static_cast<uint8_t>(kTicksPerBeat & 0xFF)};
  for (Track* tr : {&meta, &lead, &pad, &bass, &drum}) {
    auto c = tr->Encode();
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

}  // namespace music
