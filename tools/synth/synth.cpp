// qingfeng-synth: renders the game's music and sound effects from fixed scores into 16-bit mono WAV files.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kTau = 2.0 * std::numbers::pi;
constexpr double kNyquistGuard = 0.45 * kRate;     // partials above this are left out: they would alias
const double kPeak = std::pow(10.0, -1.0 / 20.0);  // -1 dBFS

// xorshift64*: our own generator, so the clips are the same on every standard library.
class Noise {
 public:
  // The seed must not be zero: the shifts would keep the state at zero and Next would return -1
  // for ever.
  explicit Noise(std::uint64_t seed) : state_(seed) {}
  double Next() {  // uniform in [-1, 1)
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    const std::uint64_t v = state_ * 0x2545F4914F6CDD1DULL;
    // The top 53 bits fill a double exactly. Scaling takes them to 0 up to just under 2, and the
    // subtraction centres them.
    return static_cast<double>(v >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }

 private:
  std::uint64_t state_;
};

// Table sine with linear interpolation, argument in cycles: far cheaper than std::sin and its error
// (below -120 dB) is inaudible.
class SineTable {
 public:
  static constexpr std::size_t kSize = 4096;
  SineTable() {
    // The loop runs to kSize inclusive: the extra last entry closes the cycle, so interpolation
    // can read table_[i + 1] without wrapping.
    for (std::size_t i = 0; i <= kSize; ++i) table_[i] = std::sin(kTau * static_cast<double>(i) / kSize);
  }
  double operator()(double cycles) const {
    // Taking off the floor accepts negative and large arguments: -0.25 cycles becomes 0.75,
    // position 3072. A tiny negative argument can round up to a full 1.0, which is why the index
    // below is capped.
    const double pos = (cycles - std::floor(cycles)) * kSize;
    const auto i = std::min(static_cast<std::size_t>(pos), kSize - 1);
    const double frac = pos - static_cast<double>(i);
    return table_[i] + frac * (table_[i + 1] - table_[i]);
  }

 private:
  std::array<double, kSize + 1> table_{};
};

const SineTable Sine;

// Note 69 is 440 Hz and twelve steps double it, so 81 gives 880. Fractions are allowed; detuning
// and the glide rely on them.
double Hz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// A mono buffer. In loop mode anything written past the end continues at the start, so a note that
// still rings when the piece repeats is heard over its opening, exactly as if it were played live.
class Buffer {
 public:
  Buffer(std::size_t n, bool loop) : data_(n, 0.0), loop_(loop) {}
  // Adds to what is there, so overlapping notes sum. In a loop of 100 samples, 105 lands on 5 and
  // -3 on 97; the extra step is needed because % keeps the sign. A one-shot drops samples outside
  // its range. A loop buffer must not be empty, since its size is the divisor.
  void Add(std::int64_t i, double v) {
    const auto n = static_cast<std::int64_t>(data_.size());
    if (loop_) {
      i %= n;
      if (i < 0) i += n;
    } else if (i < 0 || i >= n) {
      return;
    }
    data_[static_cast<std::size_t>(i)] += v;
  }
  std::vector<double>& Data() { return data_; }
  bool Loop() const { return loop_; }

 private:
  std::vector<double> data_;
  bool loop_;
};

std::int64_t Samples(double seconds) { return std::llround(seconds * kRate); }

// Attack, then an exponential fall towards the sustain level; the release falls to exactly zero.
struct Adsr {
  // Times are in seconds, and sustain is a fraction of the full level 1 that the attack reaches.
  double attack;
  double decay;  // time constant of the fall after the attack
  double sustain;
  double release;
};

// Falls by a fixed factor each sample: an exponential decay without calling exp() per sample.
class Decay {
 public:
  // The value falls to 1/e, about 0.37, after the given time, which must be above zero. The first
  // Next returns exactly 1.
  explicit Decay(double seconds) : factor_(std::exp(-1.0 / (seconds * kRate))) {}
  double Next() {
    const double v = value_;
    value_ *= factor_;
    return v;
  }

 private:
  double factor_;
  double value_ = 1.0;
};

// Runs an Adsr sample by sample for a note held for `gate` seconds.
class Envelope {
 public:
  Envelope(const Adsr& e, double gate)
      : e_(e),
        attackEnd_(Samples(e.attack)),
        gateEnd_(Samples(gate)),
        releaseLength_(Samples(e.release)),
        fall_(e.decay) {}
  std::int64_t Length() const { return gateEnd_ + releaseLength_; }
  double Next() {
    const std::int64_t i = i_++;
    if (i < gateEnd_) {
      held_ = i < attackEnd_ ? static_cast<double>(i) / static_cast<double>(attackEnd_)
                             : e_.sustain + (1.0 - e_.sustain) * fall_.Next();
      return held_;
    }
    if (i >= gateEnd_ + releaseLength_) return 0.0;
    const double r = static_cast<double>(i - gateEnd_) / static_cast<double>(releaseLength_);
    return held_ * (1.0 - r) * (1.0 - r);
  }

 private:
  Adsr e_;
  std::int64_t attackEnd_;
  std::int64_t gateEnd_;
  std::int64_t releaseLength_;
  Decay fall_;
  std::int64_t i_ = 0;
  double held_ = 0.0;
};

// Zero-delay-feedback state-variable filter; stays stable while its cutoff moves.
class Svf {
 public:
  // Must be called before the first Lowpass, since zero coefficients give silence. The cap on the
  // cutoff keeps tan away from its pole at half the sample rate, so a sweep may ask for more than
  // the limit. A higher q gives a sharper peak at the cutoff. The integrator states are kept, so
  // retuning during a note does not restart the filter.
  void Tune(double cutoff, double q) {
    const double g = std::tan(std::numbers::pi * std::min(cutoff, kNyquistGuard) / kRate);
    const double k = 1.0 / q;
    a1_ = 1.0 / (1.0 + g * (g + k));
    a2_ = g * a1_;
    a3_ = g * a2_;
  }
  double Lowpass(double x) {
    // ic1_ and ic2_ carry the two integrators from one sample to the next, so the calls must
    // follow the signal in order. The band-pass value comes out of the same step and is kept for
    // Band, which therefore describes the latest sample passed in.
    const double v3 = x - ic2_;
    const double v1 = a1_ * ic1_ + a2_ * v3;
    const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2.0 * v1 - ic1_;
    ic2_ = 2.0 * v2 - ic2_;
    band_ = v1;
    return v2;
  }
  double Band() const { return band_; }

 private:
  double a1_ = 0.0;
  double a2_ = 0.0;
  double a3_ = 0.0;
  double ic1_ = 0.0;
  double ic2_ = 0.0;
  double band_ = 0.0;
};

// Correction for the jump of a waveform, spread over the sample on either side of the phase wrap
// to reduce aliasing; dt is the phase step per sample. It rises from 0 to 1 just before the wrap,
// restarts at -1 and returns to 0. A saw at phase 0 thus gives -1 + 1 = 0, the middle of its jump,
// instead of the bare -1.
double PolyBlep(double phase, double dt) {
  if (phase < dt) {
    const double x = phase / dt;
    return x + x - x * x - 1.0;
  }
  if (phase > 1.0 - dt) {
    const double x = (phase - 1.0) / dt;
    return x * x + x + x + 1.0;
  }
  return 0.0;
}

enum class Wave { Sine, Saw, Square, Flute };

struct Patch {
  Wave wave = Wave::Sine;
  Adsr env{0.01, 0.3, 0.6, 0.2};
  double cutoff = 0.0;     // 0: unfiltered
  double cutoffEnv = 0.0;  // extra cutoff at the note's start, falling with cutoffDecay
  double cutoffDecay = 0.1;
  double q = 0.7;
  double detuneCents = 0.0;   // non-zero: two voices spread apart, for width and warmth
  double vibratoDepth = 0.0;  // semitones
  double vibratoDelay = 0.25;
};

// One note of a subtractive voice: oscillator(s), filter with its own envelope, amplitude ADSR.
void Play(Buffer& out, const Patch& p, std::int64_t start, double gate, double midi, double velocity) {
  const int voices = p.detuneCents > 0.0 ? 2 : 1;
  std::array<double, 2> freq{};
  // The second voice starts part-way through its cycle so that two detuned voices do not begin in
  // step and double up at the strike.
  std::array<double, 2> phase{0.0, 0.37};
  for (int v = 0; v < voices; ++v) {
    // Splits the spread evenly: 14 cents puts the voices at -7 and +7. A hundred cents make one
    // semitone, hence the division below.
    const double cents = voices == 1 ? 0.0 : (v == 0 ? -0.5 : 0.5) * p.detuneCents;
    freq[static_cast<std::size_t>(v)] = Hz(midi + cents / 100.0);
  }
  Svf filter;
  Envelope env(p.env, gate);
  Decay sweep(p.cutoffDecay);
  const std::int64_t length = env.Length();
  // Shared between the voices, so a detuned patch is no louder at its peak than a single one.
  const double level = velocity / voices;
  for (std::int64_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double vib = 0.0;
    // Vibrato waits for the delay, then grows to its full depth over 0.3 seconds, so short notes
    // stay plain.
    if (p.vibratoDepth > 0.0 && t > p.vibratoDelay) {
      const double depth = p.vibratoDepth * std::min(1.0, (t - p.vibratoDelay) / 0.3);
      vib = depth * Sine(5.2 * t);
    }
    // Turns semitones into a frequency factor; the test spares the exp2 call while there is no
    // vibrato.
    const double bend = vib == 0.0 ? 1.0 : std::exp2(vib / 12.0);
    double x = 0.0;
    for (std::size_t v = 0; v < static_cast<std::size_t>(voices); ++v) {
      const double dt = freq[v] * bend / kRate;
      const double ph = phase[v];
      switch (p.wave) {
        case Wave::Sine: x += Sine(ph); break;
        case Wave::Saw: x += 2.0 * ph - 1.0 - PolyBlep(ph, dt); break;
        case Wave::Square: {
          // The square jumps up at phase 0 and down at 0.5. This phase is shifted by half a cycle
          // so the downward jump gets its own correction, with the opposite sign.
          const double half = ph < 0.5 ? ph + 0.5 : ph - 0.5;
          x += (ph < 0.5 ? 1.0 : -1.0) + PolyBlep(ph, dt) - PolyBlep(half, dt);
          break;
        }
        case Wave::Flute: {
          // Whole multiples of the phase stay continuous when it wraps, because Sine looks only at
          // the fraction of a cycle. A partial at 2.5 times the phase would click here.
          x += Sine(ph) + 0.18 * Sine(2.0 * ph);
          if (3.0 * freq[v] < kNyquistGuard) x += 0.07 * Sine(3.0 * ph);
          break;
        }
      }
      // One subtraction is enough because the step is far below a whole cycle at the pitches used.
      phase[v] = ph + dt >= 1.0 ? ph + dt - 1.0 : ph + dt;
    }
    if (p.cutoff > 0.0) {
      // Retuning every few samples is inaudible and saves most of the filter's cost.
      const double swept = sweep.Next();
      // The sweep above advances on each sample so that its decay time holds, although its value
      // is used on one in eight. A patch without a cutoff envelope is tuned once, at the first
      // sample. The bass of Fight, for instance, opens at 320 + 1400 = 1720 Hz and falls back
      // towards 320.
      if (i % 8 == 0 && (i == 0 || p.cutoffEnv > 0.0)) filter.Tune(p.cutoff + p.cutoffEnv * swept, p.q);
      x = filter.Lowpass(x);
    }
    out.Add(start + i, x * level * env.Next());
  }
}

// Electric piano by two-operator FM: the modulation index falls after the strike, which gives the
// bright attack and mellow body; a short high partial adds the tine's "ping".
void EPiano(Buffer& out, std::int64_t start, double gate, double midi, double velocity) {
  const double f = Hz(midi);
  Envelope env({0.004, 0.9, 0.25, 0.35}, gate);
  Decay brightness(0.3);
  Decay ping(0.025);
  // The partial sits at seven times the pitch, so notes above roughly 1417 Hz go without it.
  const bool tine = 7.0 * f < kNyquistGuard;
  const std::int64_t length = env.Length();
  for (std::int64_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Velocity also raises the index, so a harder strike is brighter as well as louder: at
    // velocity 1 it starts at 1.25 and settles towards 0.15.
    const double index = 0.15 + 1.1 * brightness.Next() * velocity;
    const double cycles = f * t;
    // The index is in radians while Sine takes cycles, hence the division by kTau. Both operators
    // run at the note's own frequency, so the overtones fall on whole multiples of it.
    double x = Sine(cycles + index / kTau * Sine(cycles));
    const double p = ping.Next();
    // The partial has faded below the threshold after about 0.23 seconds, and skipping it saves a
    // table lookup for the rest of the note.
    if (tine && p > 1e-4) x += 0.12 * p * Sine(7.0 * cycles);
    out.Add(start + i, x * velocity * env.Next());
  }
}

// Struck bell: slightly stretched partials that each die away faster than the one below.
void Bell(Buffer& out, std::int64_t start, double midi, double velocity, double decay) {
  static constexpr std::array<double, 5> ratio{1.0, 2.0, 3.01, 4.13, 5.4};
  static constexpr std::array<double, 5> amp{1.0, 0.45, 0.22, 0.12, 0.06};
  const double f = Hz(midi);
  std::vector<Decay> fades;
  // Stops at the first partial that is too high, which works only while the ratios rise. The size
  // of fades then limits the loop below, so ratio and amp are read just for partials that have a
  // decay.
  for (std::size_t k = 0; k < ratio.size() && ratio[k] * f < kNyquistGuard; ++k) {
    // The divisor grows by one with each partial, so the fifth dies away five times as fast as the
    // first.
    fades.emplace_back(decay / (1.0 + static_cast<double>(k)));
  }
  // Six time constants leave about 0.25 percent of the level, so the bell can stop without a
  // release.
  const std::int64_t length = Samples(decay * 6.0);
  for (std::int64_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double attack = std::min(1.0, t / 0.003);
    double x = 0.0;
    for (std::size_t k = 0; k < fades.size(); ++k) x += amp[k] * fades[k].Next() * Sine(ratio[k] * f * t);
    out.Add(start + i, x * velocity * attack);
  }
}

void Kick(Buffer& out, std::int64_t start, double velocity) {
  double phase = 0.0;
  Decay drop(0.035);
  Decay body(0.16);
  const std::int64_t length = Samples(0.45);
  for (std::int64_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The pitch drops from 138 Hz towards 48 Hz. Since the frequency changes, the phase has to be
    // summed step by step; frequency times time would give a wrong pitch.
    phase += (48.0 + 90.0 * drop.Next()) / kRate;
    const double attack = std::min(1.0, t / 0.002);
    // At the end of the 0.45 seconds the body still stands at about 6 percent, so this linear fade
    // takes it to zero and avoids a click.
    const double tail = 1.0 - static_cast<double>(i) / static_cast<double>(length);
    out.Add(start + i, Sine(phase) * body.Next() * attack * tail * velocity);
  }
}

// Snare: a band of noise around 2 kHz over a short body tone.
void Snare(Buffer& out, Noise& noise, std::int64_t start, double velocity, double decay) {
  Svf band;
  band.Tune(2100.0, 0.9);
  Decay rattle(decay);
  Decay thump(0.04);
  const std::int64_t length = Samples(decay * 5.0);
  for (std::int64_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Called to advance the filter; the low-pass result is dropped, and the band value it leaves
    // behind is read below.
    band.Lowpass(noise.Next());
    const double attack = std::min(1.0, t / 0.0015);
    const double body = 0.5 * Sine(185.0 * t) * thump.Next();
    // Five time constants leave a small remainder, which this fade brings down to zero.
    const double tail = 1.0 - static_cast<double>(i) / static_cast<double>(length);
    out.Add(start + i, (1.6 * band.Band() * rattle.Next() + body) * attack * tail * velocity);
  }
}

// Hi-hat and cymbal: noise with its low part removed.
void Hat(Buffer& out, Noise& noise, std::int64_t start, double velocity, double decay) {
  Svf low;
  low.Tune(6500.0, 0.7);
  Decay fade(decay);
  const std::int64_t length = Samples(decay * 5.0);
  for (std::int64_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double n = noise.Next();
    // What the low-pass lets through is taken away from the noise, leaving the hiss above it. The
    // decay alone decides the kind of hit: 0.022 gives a tick, 0.12 an open hat and 0.5 a crash.
    const double high = n - low.Lowpass(n);
    const double attack = std::min(1.0, t / 0.001);
    const double tail = 1.0 - static_cast<double>(i) / static_cast<double>(length);
    out.Add(start + i, high * fade.Next() * attack * tail * velocity);
  }
}

// One-pole filters. On a loop they run twice round the buffer and keep the second lap, so the state
// they carry across the loop point is the state the end of the piece really leaves behind.
void Lowpass(std::vector<double>& x, double cutoff, bool loop) {
  // The share of the remaining distance that y covers per sample: about 0.77 for a cutoff of 5200
  // Hz, and less for a lower cutoff.
  const double a = 1.0 - std::exp(-kTau * cutoff / kRate);
  double y = 0.0;
  // A one-shot starts at lap 1 and makes a single pass that writes. A loop's first lap only warms
  // up y; if it wrote as well, the signal would be filtered twice.
  for (int lap = loop ? 0 : 1; lap < 2; ++lap) {
    for (double& s : x) {
      y += a * (s - y);
      if (lap == 1) s = y;
    }
  }
}

void Highpass(std::vector<double>& x, double cutoff, bool loop) {
  // Follows the slow part of the signal with the same one-pole step and subtracts it, which
  // removes offset and rumble below the cutoff. Only the second lap subtracts, so y tracks the
  // unchanged input on both.
  const double a = 1.0 - std::exp(-kTau * cutoff / kRate);
  double y = 0.0;
  for (int lap = loop ? 0 : 1; lap < 2; ++lap) {
    for (double& s : x) {
      y += a * (s - y);
      if (lap == 1) s -= y;
    }
  }
}

// Feedback echo with a darkened repeat; on a loop the repeats wrap round to the start.
void Echo(std::vector<double>& x, double seconds, double feedback, double mix, bool loop) {
  const std::size_t n = x.size();
  // The delay must not exceed the buffer, or the wrapped index i + n - d would run below zero.
  const auto d = static_cast<std::size_t>(Samples(seconds));
  std::vector<double> wet(n, 0.0);
  double tone = 0.0;
  for (int lap = loop ? 0 : 1; lap < 2; ++lap) {
    for (std::size_t i = 0; i < n; ++i) {
      double back = 0.0;
      if (i >= d) {
        // wet already holds earlier repeats, so adding it feeds them back: successive echoes are
        // scaled by feedback, then its square, and pass the smoothing again each time.
        back = x[i - d] + wet[i - d];
      } else if (loop) {
        // On the first lap the end of wet is still zero. The second lap finds the echoes the first
        // one left there and carries them over the opening.
        back = x[i + n - d] + wet[i + n - d];
      }
      tone += 0.35 * (back - tone);
      wet[i] = feedback * tone;
    }
  }
  // Added only now, because both laps above must read the dry signal.
  for (std::size_t i = 0; i < n; ++i) x[i] += mix * wet[i];
}

// The track must be at least as long as the target; the pieces make all their buffers with the
// same total.
void Mix(std::vector<double>& into, const std::vector<double>& track, double gain) {
  for (std::size_t i = 0; i < into.size(); ++i) into[i] += gain * track[i];
}

// Removes what offset is left, sets the peak to -1 dBFS and, for one-shots, fades both ends.
void Finish(std::vector<double>& x, bool loop) {
  double mean = 0.0;
  for (double s : x) mean += s;
  mean /= static_cast<double>(x.size());
  for (double& s : x) s -= mean;
  if (!loop) {
    // The fades come before the peak is measured, so the final level is exact. The clip must be
    // longer than the 40 ms fade-out, which is counted back from the last sample.
    const std::size_t in = static_cast<std::size_t>(Samples(0.002));
    const std::size_t out = static_cast<std::size_t>(Samples(0.04));
    for (std::size_t i = 0; i < in; ++i) x[i] *= static_cast<double>(i) / static_cast<double>(in);
    for (std::size_t i = 0; i < out; ++i) {
      const double pos = static_cast<double>(i) / static_cast<double>(out);
      // Half a cosine: zero at the last sample, rising smoothly to 1 further in, so the fade has
      // no corner.
      const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * pos);
      x[x.size() - 1 - i] *= w;
    }
  }
  double peak = 0.0;
  for (double s : x) peak = std::max(peak, std::abs(s));
  // A silent buffer is left alone instead of being divided by zero. A peak of 2 gives a factor of
  // about 0.446.
  if (peak > 0.0) {
    for (double& s : x) s *= kPeak / peak;
  }
}

// Beat grid of a piece; off-beat eighths are pushed late by `swing` of an eighth for a laid-back feel.
struct Grid {
  double samplesPerBeat;
  double swing;
  std::int64_t At(double beat) const {
    const double whole = std::floor(beat);
    const double frac = beat - whole;
    double shifted = frac;
    // With swing 0.18 the fraction 0.5 becomes 0.59, so beat 2.5 is placed at 2.59. Other
    // positions, sixteenths included, stay put. The tolerance allows for rounding in the computed
    // beat.
    if (std::abs(frac - 0.5) < 1e-9) shifted = 0.5 + 0.5 * swing;
    return std::llround((whole + shifted) * samplesPerBeat);
  }
};

// Small fixed timing and loudness spread, so repeated parts do not sound machine-stamped.
class Humanize {
 public:
  // Has its own generator, so its draws do not disturb the drum noise.
  explicit Humanize(std::uint64_t seed) : noise_(seed) {}
  std::int64_t Time(std::int64_t at, double seconds) { return at + Samples(noise_.Next() * seconds); }
  // spread is a proportion: 0.85 with 0.08 lies between about 0.78 and 0.92.
  double Velocity(double v, double spread) { return v * (1.0 + spread * noise_.Next()); }

 private:
  Noise noise_;
};

struct Note {
  double beat;
  double length;  // in beats
  int midi;
};

// The voicing runs from low to high, which is also the order in which City rolls it.
struct Chord {
  double beat;  // absolute, from the start of the piece
  double length;
  std::array<int, 4> voicing;
  int bass;
};

// Calm city-pop loop, 90 BPM, twelve bars in F: IV-iii-ii-I colours, then a short bridge home.
std::vector<double> City() {
  const Grid grid{kRate * 60.0 / 90.0, 0.18};
  const auto total = static_cast<std::size_t>(std::llround(12 * 4 * grid.samplesPerBeat));
  Buffer keys(total, true), pad(total, true), bass(total, true), lead(total, true), drums(total, true);
  Noise noise(0x51A7C17EULL);
  Humanize human(0xC17E5EEDULL);

  const std::vector<Chord> chords{
      {0, 4, {57, 60, 64, 67}, 41},  {4, 4, {55, 59, 62, 64}, 40},  {8, 4, {53, 57, 60, 64}, 38},
      {12, 4, {52, 55, 59, 62}, 36}, {16, 4, {57, 60, 64, 67}, 41}, {20, 4, {55, 59, 62, 64}, 40},
      {24, 2, {53, 57, 60, 64}, 38}, {26, 2, {53, 57, 60, 62}, 43}, {28, 4, {52, 55, 59, 62}, 36},
      {32, 4, {55, 60, 64, 69}, 45}, {36, 4, {53, 57, 60, 64}, 38}, {40, 4, {53, 57, 62, 65}, 46},
      {44, 4, {58, 60, 62, 65}, 36},
  };
  const Patch padPatch{.wave = Wave::Saw, .env = {0.6, 1.0, 1.0, 0.9}, .cutoff = 900.0, .q = 0.6, .detuneCents = 14.0};
  const Patch bassPatch{.wave = Wave::Flute, .env = {0.008, 0.35, 0.55, 0.09}};
  for (const Chord& c : chords) {
    const bool full = c.length >= 4.0;
    // Keys: a rolled chord on the bar, an answer on the "and" of three.
    std::vector<std::pair<double, double>> hits{{0.0, full ? 1.7 : 1.5}};
    if (full) hits.push_back({2.5, 1.2});
    if (full && static_cast<int>(c.beat) % 8 == 4) hits.push_back({1.5, 0.45});
    for (auto [at, len] : hits) {
      const double vel = at == 0.0 ? 0.85 : 0.6;
      for (std::size_t k = 0; k < c.voicing.size(); ++k) {
        const std::int64_t s = grid.At(c.beat + at) + Samples(0.011 * static_cast<double>(k));
        EPiano(keys, human.Time(s, 0.004), len * 60.0 / 90.0, c.voicing[k], human.Velocity(vel, 0.08));
      }
    }
    for (int n : c.voicing) Play(pad, padPatch, grid.At(c.beat), c.length * 60.0 / 90.0, n + 12, 0.25);
    // Bass: root, a pushed root, the fifth and an octave pickup.
    std::vector<Note> line{{0.0, 1.4, c.bass}, {1.5, 0.4, c.bass}};
    if (full) {
      line.push_back({2.5, 0.8, c.bass + 7});
      line.push_back({3.5, 0.35, c.bass + 12});
    }
    for (const Note& n : line) {
      const double vel = n.beat == 0.0 ? 1.0 : 0.7;
      Play(bass, bassPatch, human.Time(grid.At(c.beat + n.beat), 0.003), n.length * 60.0 / 90.0, n.midi,
           human.Velocity(vel, 0.05));
    }
  }

  const std::vector<Note> melody{
      {1.0, 0.5, 72},  {1.5, 0.5, 74},  {2.0, 1.5, 76},  {3.5, 0.5, 74},                    // bar 1
      {4.0, 1.5, 71},  {6.0, 0.5, 67},  {6.5, 0.5, 69},  {7.0, 1.0, 71},                    // bar 2
      {8.5, 0.5, 69},  {9.0, 0.5, 72},  {9.5, 1.0, 74},  {10.5, 0.5, 77}, {11.0, 1.0, 76},  // bar 3
      {12.0, 1.0, 74}, {13.0, 0.5, 71}, {13.5, 2.0, 67},                                    // bar 4
      {17.0, 0.5, 72}, {17.5, 0.5, 74}, {18.0, 0.5, 76}, {18.5, 1.0, 79}, {19.5, 0.5, 76},  // bar 5
      {20.0, 1.0, 74}, {21.0, 0.5, 76}, {21.5, 1.5, 71}, {23.0, 0.5, 67}, {23.5, 0.5, 69},  // bar 6
      {24.0, 0.5, 72}, {24.5, 0.5, 74}, {25.0, 1.0, 77}, {26.0, 0.5, 76}, {26.5, 0.5, 74},  // bar 7
      {27.0, 0.5, 72}, {27.5, 0.5, 74},                                                     //
      {28.0, 2.5, 76}, {31.0, 0.5, 74}, {31.5, 0.5, 72},                                    // bar 8
      {32.0, 1.0, 72}, {33.0, 0.5, 76}, {33.5, 1.5, 79}, {35.0, 1.0, 76},                   // bar 9
      {36.0, 1.0, 77}, {37.0, 0.5, 76}, {37.5, 0.5, 74}, {38.0, 1.0, 72}, {39.0, 1.0, 69},  // bar 10
      {40.0, 1.5, 74}, {41.5, 0.5, 77}, {42.0, 1.0, 81}, {43.0, 0.5, 77}, {43.5, 0.5, 74},  // bar 11
      {44.0, 1.0, 79}, {45.0, 0.5, 77}, {45.5, 0.5, 74}, {46.0, 1.0, 72}, {47.0, 0.5, 70},  // bar 12
      {47.5, 1.0, 69},
  };
  const Patch leadPatch{
      .wave = Wave::Flute, .env = {0.025, 0.5, 0.7, 0.22}, .vibratoDepth = 0.12, .vibratoDelay = 0.22};
  for (const Note& n : melody) {
    Play(lead, leadPatch, human.Time(grid.At(n.beat), 0.005), n.length * 60.0 / 90.0 * 0.92, n.midi,
         human.Velocity(0.8, 0.07));
  }
  Echo(lead.Data(), 0.75 * 60.0 / 90.0, 0.32, 0.45, true);

  for (int bar = 0; bar < 12; ++bar) {
    const double b = bar * 4.0;
    Kick(drums, grid.At(b), 1.0);
    Kick(drums, grid.At(b + 1.5), 0.55);
    Kick(drums, grid.At(b + 2.5), 0.75);
    Snare(drums, noise, human.Time(grid.At(b + 1.0), 0.003), 0.55, 0.09);
    Snare(drums, noise, human.Time(grid.At(b + 3.0), 0.003), 0.55, 0.09);
    if (bar == 11) Snare(drums, noise, grid.At(b + 3.5), 0.25, 0.06);
    for (int e = 0; e < 8; ++e) {
      const double vel = e % 2 == 0 ? 0.3 : 0.2;
      Hat(drums, noise, human.Time(grid.At(b + 0.5 * e), 0.003), human.Velocity(vel, 0.15), 0.022);
    }
  }
  Lowpass(drums.Data(), 5200.0, true);

  std::vector<double> mix(total, 0.0);
  Mix(mix, keys.Data(), 0.22);
  Mix(mix, pad.Data(), 0.18);
  Mix(mix, bass.Data(), 0.55);
  Mix(mix, lead.Data(), 0.30);
  Mix(mix, drums.Data(), 0.5);
  Lowpass(mix, 6000.0, true);
  Highpass(mix, 28.0, true);
  Finish(mix, true);
  return mix;
}

// Tense, driving loop for crises, 126 BPM, twelve bars in A minor over i-VI-VII-V.
std::vector<double> Fight() {
  const Grid grid{kRate * 60.0 / 126.0, 0.0};
  const double beatSeconds = 60.0 / 126.0;
  const auto total = static_cast<std::size_t>(std::llround(12 * 4 * grid.samplesPerBeat));
  Buffer bass(total, true), arp(total, true), strings(total, true), lead(total, true), drums(total, true);
  Noise noise(0xF16B7ULL);
  Humanize human(0xBEA75ULL);

  struct Harmony {
    int root;  // bass note
    std::array<int, 4> arp;
    std::array<int, 3> pad;
  };
  const Harmony am{45, {69, 72, 76, 81}, {57, 60, 64}};
  const Harmony f{41, {69, 72, 77, 81}, {57, 60, 65}};
  const Harmony g{43, {71, 74, 79, 83}, {55, 59, 62}};
  const Harmony e{40, {68, 71, 76, 80}, {56, 59, 64}};
  const Harmony dm{38, {69, 74, 77, 81}, {57, 62, 65}};
  const std::array<Harmony, 12> bars{am, f, g, e, am, f, g, e, dm, am, f, e};

  const Patch bassPatch{.wave = Wave::Saw,
                        .env = {0.004, 0.12, 0.6, 0.05},
                        .cutoff = 320.0,
                        .cutoffEnv = 1400.0,
                        .cutoffDecay = 0.07,
                        .q = 1.1};
  const Patch arpPatch{.wave = Wave::Square,
                       .env = {0.003, 0.08, 0.3, 0.05},
                       .cutoff = 1300.0,
                       .cutoffEnv = 2200.0,
                       .cutoffDecay = 0.04,
                       .q = 0.9};
  const Patch padPatch{
      .wave = Wave::Saw, .env = {0.25, 1.0, 1.0, 0.4}, .cutoff = 1500.0, .q = 0.6, .detuneCents = 16.0};
  const Patch leadPatch{.wave = Wave::Saw,
                        .env = {0.02, 0.3, 0.75, 0.12},
                        .cutoff = 1700.0,
                        .cutoffEnv = 1800.0,
                        .cutoffDecay = 0.12,
                        .q = 1.0,
                        .detuneCents = 9.0,
                        .vibratoDepth = 0.15,
                        .vibratoDelay = 0.3};
  static constexpr std::array<int, 16> arpOrder{0, 1, 2, 3, 2, 1, 0, 1, 0, 2, 1, 3, 2, 3, 1, 2};

  for (std::size_t bar = 0; bar < bars.size(); ++bar) {
    const Harmony& h = bars[bar];
    const double b = static_cast<double>(bar) * 4.0;
    for (int k = 0; k < 8; ++k) {
      const int note = (k == 7 || k == 3) ? h.root + 12 : h.root;
      const double vel = k % 2 == 0 ? 1.0 : 0.75;
      Play(bass, bassPatch, grid.At(b + 0.5 * k), beatSeconds * 0.42, note, vel);
    }
    const bool second = bar >= 4;
    for (int k = 0; k < 16; ++k) {
      const int step = second ? arpOrder[static_cast<std::size_t>(k)] : k % 4;
      const auto idx = static_cast<std::size_t>(step);
      const double vel = (k % 4 == 0 ? 0.9 : 0.6) * (second ? 1.0 : 0.8);
      Play(arp, arpPatch, grid.At(b + 0.25 * k), beatSeconds * 0.18, h.arp[idx], human.Velocity(vel, 0.06));
    }
    for (int n : h.pad) Play(strings, padPatch, grid.At(b), 4.0 * beatSeconds - 0.05, n, 0.3);

    Kick(drums, grid.At(b), 1.0);
    Kick(drums, grid.At(b + 1.0), 0.9);
    Kick(drums, grid.At(b + 2.0), 1.0);
    Kick(drums, grid.At(b + 3.0), 0.9);
    if (bar % 2 == 1) Kick(drums, grid.At(b + 3.5), 0.6);
    Snare(drums, noise, grid.At(b + 1.0), 0.9, 0.12);
    Snare(drums, noise, grid.At(b + 3.0), 0.9, 0.12);
    if (bar == 11) {
      for (int k = 0; k < 4; ++k) Snare(drums, noise, grid.At(b + 3.0 + 0.25 * k), 0.35 + 0.15 * k, 0.07);
    }
    for (int k = 0; k < 16; ++k) {
      if (bar % 2 == 1 && k == 14) {
        Hat(drums, noise, grid.At(b + 0.25 * k), 0.35, 0.12);  // open hat into the next phrase
        continue;
      }
      const double vel = k % 4 == 2 ? 0.4 : (k % 2 == 0 ? 0.28 : 0.18);
      Hat(drums, noise, human.Time(grid.At(b + 0.25 * k), 0.002), human.Velocity(vel, 0.1), 0.025);
    }
    if (bar == 0 || bar == 8) Hat(drums, noise, grid.At(b), 0.35, 0.5);  // crash
  }

  const std::vector<Note> motif{
      {16.0, 1.5, 76}, {17.5, 0.5, 77}, {18.0, 1.0, 76}, {19.0, 1.0, 72},                   // bar 5
      {20.0, 1.5, 69}, {21.5, 0.5, 72}, {22.0, 2.0, 77},                                    // bar 6
      {24.0, 1.5, 79}, {25.5, 0.5, 77}, {26.0, 1.0, 74}, {27.0, 1.0, 71},                   // bar 7
      {28.0, 1.0, 68}, {29.0, 1.0, 71}, {30.0, 2.0, 76},                                    // bar 8
      {32.0, 1.5, 77}, {33.5, 0.5, 76}, {34.0, 1.0, 74}, {35.0, 1.0, 69},                   // bar 9
      {36.0, 1.5, 76}, {37.5, 0.5, 72}, {38.0, 2.0, 69},                                    // bar 10
      {40.0, 1.0, 81}, {41.0, 0.5, 79}, {41.5, 0.5, 77}, {42.0, 1.0, 76}, {43.0, 1.0, 72},  // bar 11
      {44.0, 1.0, 71}, {45.0, 1.0, 74}, {46.0, 1.5, 80},                                    // bar 12
  };
  for (const Note& n : motif) {
    Play(lead, leadPatch, grid.At(n.beat), n.length * beatSeconds * 0.9, n.midi, human.Velocity(0.8, 0.05));
  }
  Echo(lead.Data(), 0.75 * beatSeconds, 0.25, 0.35, true);
  Echo(arp.Data(), 0.75 * beatSeconds, 0.2, 0.3, true);
  Lowpass(drums.Data(), 7000.0, true);

  std::vector<double> mix(total, 0.0);
  Mix(mix, bass.Data(), 0.45);
  Mix(mix, arp.Data(), 0.16);
  Mix(mix, strings.Data(), 0.16);
  Mix(mix, lead.Data(), 0.26);
  Mix(mix, drums.Data(), 0.5);
  // Gentle saturation glues the parts and tames drum peaks before normalising.
  double peak = 0.0;
  for (double s : mix) peak = std::max(peak, std::abs(s));
  for (double& s : mix) s = std::tanh(1.6 * s / peak) / std::tanh(1.6);
  Lowpass(mix, 7500.0, true);
  Highpass(mix, 30.0, true);
  Finish(mix, true);
  return mix;
}

// Rising major arpeggio over a soft upward glide: "something is about to happen".
std::vector<double> FightStart() {
  Buffer out(static_cast<std::size_t>(Samples(0.9)), false);
  const std::array<int, 4> notes{69, 73, 76, 81};
  for (std::size_t k = 0; k < notes.size(); ++k) {
    // The last note is louder and rings longer. It would outlast the 0.9 second buffer, so its
    // tail is cut there and smoothed by the fade in Finish.
    Bell(out, Samples(0.075 * static_cast<double>(k)), notes[k], k == 3 ? 1.0 : 0.7, k == 3 ? 0.22 : 0.12);
  }
  double phase = 0.0;
  const std::int64_t glide = Samples(0.32);
  for (std::int64_t i = 0; i < glide; ++i) {
    const double x = static_cast<double>(i) / static_cast<double>(glide);
    // Glides two octaves, from 220 to 880 Hz, evenly in pitch. The phase is summed because the
    // frequency moves, and the half-sine shape starts and ends the glide at zero.
    phase += Hz(57.0 + 24.0 * x) / kRate;
    out.Add(i, 0.25 * Sine(phase) * std::sin(std::numbers::pi * x));
  }
  Lowpass(out.Data(), 7000.0, false);
  Finish(out.Data(), false);
  return out.Data();
}

// Dominant seventh resolving to a bright tonic chord: "it is over".
std::vector<double> FightEnd() {
  Buffer out(static_cast<std::size_t>(Samples(1.4)), false);
  for (int n : {67, 71, 74, 77}) Bell(out, 0, n, 0.45, 0.12);
  const std::int64_t hit = Samples(0.2);
  // The spacing follows the pitch: the four notes start 0, 12, 21 and 36 ms after the hit, a quick
  // upward strum.
  for (int n : {72, 76, 79, 84}) Bell(out, hit + Samples(0.012 * (n - 72) / 4.0), n, 0.55, 0.28);
  const Patch warm{.wave = Wave::Flute, .env = {0.02, 0.4, 0.5, 0.5}};
  // A held tone an octave below the lowest bell gives the closing chord its body.
  Play(out, warm, hit, 0.5, 60, 0.5);
  Lowpass(out.Data(), 7000.0, false);
  Finish(out.Data(), false);
  return out.Data();
}

// Two quick rising blips, the familiar sound of a coin collected.
std::vector<double> FightFit() {
  Buffer out(static_cast<std::size_t>(Samples(0.45)), false);
  const Patch blip{.wave = Wave::Square,
                   .env = {0.002, 0.08, 0.5, 0.02},
                   .cutoff = 2600.0,
                   .cutoffEnv = 3000.0,
                   .cutoffDecay = 0.05,
                   .q = 0.8};
  Play(out, blip, 0, 0.06, 83, 0.5);
  const Patch ring{.wave = Wave::Square,
                   .env = {0.002, 0.1, 0.0, 0.2},
                   .cutoff = 2600.0,
                   .cutoffEnv = 3000.0,
                   .cutoffDecay = 0.06,
                   .q = 0.8};
  Play(out, ring, Samples(0.07), 0.12, 88, 0.55);
  Bell(out, Samples(0.07), 88, 0.35, 0.07);
  Finish(out.Data(), false);
  return out.Data();
}

// Low byte first whatever the byte order of the machine: 22050, or 0x5622, is written as 22 56.
void PutLe(std::string& bytes, std::uint32_t v, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

bool WriteWav(const std::filesystem::path& path, const std::vector<double>& samples) {
  // Two bytes per sample. The size fields of the format are 32 bits wide, which limits the length
  // of a clip.
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string bytes;
  bytes.reserve(44 + dataBytes);
  bytes += "RIFF";
  // The RIFF size leaves out the first 8 bytes of the file, so the 44-byte header counts as 36.
  PutLe(bytes, 36 + dataBytes, 4);
  bytes += "WAVEfmt ";
  // Length of the format block that follows: the coding, channels, sample rate, bytes per second,
  // bytes per frame and bits per sample.
  PutLe(bytes, 16, 4);
  PutLe(bytes, 1, 2);  // PCM
  PutLe(bytes, 1, 2);  // mono
  PutLe(bytes, kRate, 4);
  PutLe(bytes, kRate * 2, 4);
  PutLe(bytes, 2, 2);
  PutLe(bytes, 16, 2);
  bytes += "data";
  PutLe(bytes, dataBytes, 4);
  for (double s : samples) {
    // Clamped before scaling, and scaled by 32767 so that a full +1.0 still fits in 16 bits.
    const auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767.0));
    PutLe(bytes, static_cast<std::uint16_t>(v), 2);
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state and the write then does nothing, so this one
  // test covers it too.
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qingfeng-synth OUTDIR\n");
    return 2;
  }
  const std::filesystem::path dir(argv[1]);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "qingfeng-synth: cannot create %s: %s\n", dir.string().c_str(), ec.message().c_str());
    return 1;
  }
  struct Clip {
    const char* name;
    std::vector<double> (*render)();
  };
  const std::array<Clip, 5> clips{{{"City.wav", City},
                                   {"Fight.wav", Fight},
                                   {"FightStart.wav", FightStart},
                                   {"FightEnd.wav", FightEnd},
                                   {"FightFit.wav", FightFit}}};
  for (const Clip& clip : clips) {
    if (!WriteWav(dir / clip.name, clip.render())) {
      std::fprintf(stderr, "qingfeng-synth: cannot write %s\n", (dir / clip.name).string().c_str());
      return 1;
    }
  }
  return 0;
}
