/*
 * Synthesises the sound effects and a spoken test phrase, writes them as WAV bytes or AAC files,
 * and reads audio files back to measure them. The builders work on mono buffers of doubles:
 * noiseBurst, tone and voice render pieces, mixAt adds them at their start times, and finish
 * fades, scales and converts the sum to 16-bit samples. synthesizeSound picks a builder by name
 * from a table. Random numbers come from generators with fixed seeds, so the order of the draws is
 * part of each sound. writeM4a and probeAudioFile wrap FFmpeg and release what they allocate at
 * one place near their end.
 */
#include "tools/zibbo-art/ZibboSounds.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "tools/zibbo-art/ZibboAnimations.h"

namespace zibboart {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

using Buf = std::vector<double>;

// xorshift32: small, fast and the same everywhere.
struct Rng {
    // Must not be 0: the shifts and xors would then yield 0 for ever, so the constructor replaces
    // a zero seed.
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed ? seed : 0x9E3779B9u) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Keeps the upper 24 bits and divides by 2^24, giving 0 up to just below 1; noise stretches
    // that to -1 up to just below 1.
    double uni() { return (next() >> 8) * (1.0 / 16777216.0); }
    double noise() { return 2 * uni() - 1; }
};

// RBJ biquad, transposed direct form II.
struct Biquad {
    // Starts as a filter that passes its input unchanged. z1 and z2 are the memory; the setters
    // leave them alone, so a filter can be retuned in mid-sound without a restart.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    // Divides by a0 once here, so run can do without it for every sample.
    void set(double nb0, double nb1, double nb2, double a0, double na1, double na2) {
        b0 = nb0 / a0;
        b1 = nb1 / a0;
        b2 = nb2 / a0;
        a1 = na1 / a0;
        a2 = na2 / a0;
    }
    void bandpass(double f, double q, double sr) {
        // Keeps the frequency above zero and below half the sample rate, where the formulas hold.
        // At 22050 Hz the ceiling is 9922.5 Hz, at 11025 Hz it is 4961.25 Hz.
        f = std::clamp(f, 20.0, sr * 0.45);
        // This form has gain 1 at the centre frequency whatever q is, so a narrower band does not
        // get louder there.
        double w = kTwoPi * f / sr, al = std::sin(w) / (2 * q);
        set(al, 0, -al, 1 + al, -2 * std::cos(w), 1 - al);
    }
    void lowpass(double f, double q, double sr) {
        f = std::clamp(f, 20.0, sr * 0.45);
        double w = kTwoPi * f / sr, al = std::sin(w) / (2 * q), c = std::cos(w);
        set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al);
    }
    void highpass(double f, double q, double sr) {
        f = std::clamp(f, 20.0, sr * 0.45);
        double w = kTwoPi * f / sr, al = std::sin(w) / (2 * q), c = std::cos(w);
        set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al);
    }
    double run(double x) {
        double y = b0 * x + z1;
        // z1 needs the old z2, so these two updates cannot change places.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// A negative length gives an empty buffer.
Buf silence(double seconds, int sr) { return Buf(static_cast<size_t>(std::max(0.0, seconds) * sr), 0.0); }

// Adds src on top of dst, growing dst when src runs past its end, so the length given to silence
// is a minimum. In stars the last ping starts at 1.71 s and lasts 0.5 s, which stretches the 2 s
// buffer to about 2.21 s. A negative start counts as 0.
void mixAt(Buf& dst, const Buf& src, double startSeconds, int sr, double gain = 1.0) {
    auto start = static_cast<size_t>(std::max(0.0, startSeconds) * sr);
    if (dst.size() < start + src.size()) dst.resize(start + src.size(), 0.0);
    for (size_t i = 0; i < src.size(); ++i) dst[start + i] += src[i] * gain;
}

// Attack-decay envelope: rises over a, falls exponentially with time constant d.
double ad(double t, double a, double d) {
    // With a = 0.002 and d = 0.05 the level is 1 at 2 ms and about 0.37 at 52 ms.
    if (t < 0) return 0;
    if (t < a) return t / a;
    return std::exp(-(t - a) / d);
}

// Smooth window over [0, len]: raised-cosine edges of length edge.
double window(double t, double len, double edge) {
    if (t < 0 || t > len) return 0;
    // Halfway through an edge the value is 0.5, as at 0.02 s with an edge of 0.04 s. The edge
    // should be at most half of len, or the rising and falling parts meet below full level.
    if (t < edge) return 0.5 - 0.5 * std::cos(std::numbers::pi * t / edge);
    if (t > len - edge) return 0.5 - 0.5 * std::cos(std::numbers::pi * (len - t) / edge);
    return 1;
}

// Last step of the builders. It rescales the mix to the wanted peak, so the gains inside a builder
// matter only relative to each other.
Sound finish(const std::string& name, int sr, Buf buf, double peak) {
    // Short fades against clicks, then scale to the wanted peak.
    size_t fade = std::min(buf.size() / 2, static_cast<size_t>(sr * 0.004));
    // 4 ms is 88 samples at 22050 Hz; the cap at half the buffer keeps the two fades apart in very
    // short sounds. The first and last samples become 0.
    for (size_t i = 0; i < fade; ++i) {
        double g = double(i) / fade;
        buf[i] *= g;
        buf[buf.size() - 1 - i] *= g;
    }
    // Measured after the fades, since they may have lowered the loudest sample.
    double m = 0;
    for (double v : buf) m = std::max(m, std::fabs(v));
    // A silent buffer gets gain 0 instead of a division by zero.
    double g = m > 1e-9 ? peak / m : 0;
    Sound s;
    s.name = name;
    s.sampleRate = sr;
    s.samples.reserve(buf.size());
    for (double v : buf) {
        // Keeps the rounded value within int16_t even for a peak above 1. A peak of 0.8 comes out
        // as 26214.
        double x = std::clamp(v * g, -1.0, 1.0);
        s.samples.push_back(static_cast<int16_t>(std::lround(x * 32767)));
    }
    return s;
}

// ------------------------------------------------------------ the voice

struct Formants {
    // f1 to f3 are the centre frequencies in Hz of the three band-pass filters in voice.
    double f1, f2, f3, nasal;  // nasal 0..1 damps the upper formants
};

// Maps a letter to a mouth position that can be held. Consonants such as 'm' and 'l' are treated
// as quiet vowels, and a letter without a case gets a neutral middle setting.
Formants vowel(char v) {
    switch (v) {
        case 'a': return {800, 1250, 2600, 0};
        case 'e': return {520, 1850, 2600, 0};
        case 'i': return {320, 2300, 3000, 0};
        case 'o': return {520, 900, 2500, 0};
        case 'u': return {340, 850, 2300, 0};
        case 'm': return {260, 1100, 2400, 0.9};
        case 'n': return {280, 1600, 2600, 0.8};
        case 'l': return {380, 1100, 2700, 0.3};
        case 'r': return {450, 1200, 1700, 0.2};
        case 'w': return {300, 700, 2300, 0.2};
        default: return {500, 1500, 2500, 0};
    }
}

Formants mixF(const Formants& a, const Formants& b, double t) {
    // Clamping keeps the result between a and b, so frequencies are not extrapolated.
    t = std::clamp(t, 0.0, 1.0);
    return {a.f1 + (b.f1 - a.f1) * t, a.f2 + (b.f2 - a.f2) * t, a.f3 + (b.f3 - a.f3) * t,
            a.nasal + (b.nasal - a.nasal) * t};
}

// Formants along a path of vowels at given times (seconds).
struct VowelPath {
    // Times must ascend, because at takes the first segment that ends at or after t.
    std::vector<std::pair<double, char>> points;
    Formants at(double t) const {
        if (points.empty()) return vowel('a');
        // Before the first point and after the last the mouth holds still, so a path may cover
        // less than its syllable; a path of one point is a constant vowel.
        if (t <= points.front().first) return vowel(points.front().second);
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            if (t <= points[i + 1].first) {
                double u = (t - points[i].first) / (points[i + 1].first - points[i].first);
                // Smoothstep: the glide starts and ends with zero slope. Between {0, 'm'} and
                // {0.1, 'e'}, t = 0.05 gives u = 0.5 and f1 = 260 + 260 * 0.5 = 390 Hz.
                u = u * u * (3 - 2 * u);
                return mixF(vowel(points[i].second), vowel(points[i + 1].second), u);
            }
        }
        return vowel(points.back().second);
    }
};

// Describes one utterance as functions of the time in seconds since its start. f0, formants, amp
// and breath must all be set, because voice calls each of them and an empty std::function throws.
struct VoiceSpec {
    double seconds = 1;
    std::function<double(double)> f0;        // Hz
    std::function<Formants(double)> formants;
    std::function<double(double)> amp;       // 0..1
    std::function<double(double)> breath;    // 0 voiced .. 1 whisper
    double vibrato = 0.015;
    double roughness = 0;  // growl: amplitude modulation at 30 Hz
    uint32_t seed = 1;
};

// Source and filter synthesis: a buzz of harmonics and some noise form the excitation, three
// parallel band-pass filters shape it into a vowel, and amp sets the loudness. voice does not
// normalise its result.
Buf voice(int sr, const VoiceSpec& v) {
    Buf out(static_cast<size_t>(v.seconds * sr), 0.0);
    Rng rng(v.seed);
    Biquad f1, f2, f3;
    double phase = 0, jitter = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / sr;
        // Retunes the filters every 16 samples, under 1 ms at 22050 Hz, to save trigonometry.
        // Sample 0 is included, so they are set before their first use.
        if (i % 16 == 0) {
            Formants f = v.formants(t);
            double f0 = v.f0(t);
            // Q is centre over bandwidth, with the bandwidth widened to at least 0.6 of the pitch:
            // harmonics of a high voice lie far apart and could miss a narrow filter. At 300 Hz
            // the first formant of 'a' gets 800 / 180, about 4.4.
            auto q = [&](double fc, double bw) { return fc / std::max(bw, f0 * 0.6); };
            f1.bandpass(f.f1, q(f.f1, 90), sr);
            f2.bandpass(f.f2, q(f.f2, 110), sr);
            f3.bandpass(f.f3, q(f.f3, 160), sr);
            // Smoothed noise, so the pitch drifts a little rather than jumping.
            jitter = 0.9 * jitter + 0.1 * rng.noise();
        }
        // Vibrato at 5.5 Hz plus at most 0.4 percent of jitter.
        double f0 = v.f0(t) * (1 + v.vibrato * std::sin(kTwoPi * 5.5 * t) + 0.004 * jitter);
        phase += kTwoPi * f0 / sr;
        // Takes off whole turns only, so sin(k * phase) is unchanged for whole k while the phase
        // stays small enough to be precise.
        if (phase > kTwoPi * 1000) phase -= kTwoPi * 1000;
        // Stops the harmonics below 0.45 of the sample rate, since higher ones would fold back as
        // false tones. A 440 Hz voice at 22050 Hz gets 22 of them; the limits are 1 and 40.
        int harmonics = std::max(1, std::min(40, static_cast<int>(0.45 * sr / std::max(f0, 50.0))));
        double src = 0;
        // Falling as 1/k, the harmonics make a sawtooth-like buzz.
        for (int k = 1; k <= harmonics; ++k) src += std::sin(k * phase) / k;
        // b fades from buzz to noise: 0 is fully voiced, 1 is a whisper.
        double b = std::clamp(v.breath(t), 0.0, 1.0);
        double excite = (1 - b) * src * 0.35 + b * rng.noise() * 0.6;
        Formants f = v.formants(t);
        // The nasal value weakens the second and third formants only. For 'm' with 0.9 their
        // weights drop from 0.6 to about 0.17 and from 0.35 to about 0.07.
        double y = f1.run(excite) + (0.6 * (1 - 0.8 * f.nasal)) * f2.run(excite) +
                   (0.35 * (1 - 0.9 * f.nasal)) * f3.run(excite);
        double a = v.amp(t);
        // Swings the level 31 times a second; a roughness of 0.6 moves it between 0.4 and 1 of its
        // value.
        if (v.roughness > 0) a *= 1 - v.roughness * (0.5 + 0.5 * std::sin(kTwoPi * 31 * t));
        out[i] = y * a;
    }
    return out;
}

// Filtered noise burst.
Buf noiseBurst(int sr, double seconds, uint32_t seed, double lo, double hi, std::function<double(double)> env) {
    Buf out(static_cast<size_t>(seconds * sr), 0.0);
    Rng rng(seed);
    Biquad hp, lp;
    // High-pass at lo and low-pass at hi together leave the band between them, with gentle slopes
    // and hardly any resonance at q = 0.7.
    hp.highpass(lo, 0.7, sr);
    lp.lowpass(hi, 0.7, sr);
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / sr;
        out[i] = lp.run(hp.run(rng.noise())) * env(t);
    }
    return out;
}

// Sums the momentary frequency into a phase. Computing sin(freq(t) * t) instead would bend the
// pitch of a gliding tone.
Buf tone(int sr, double seconds, std::function<double(double)> freq, std::function<double(double)> env,
         double phase0 = 0) {
    Buf out(static_cast<size_t>(seconds * sr), 0.0);
    double ph = phase0;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / sr;
        ph += kTwoPi * freq(t) / sr;
        out[i] = std::sin(ph) * env(t);
    }
    return out;
}

// ------------------------------------------------------------ the sounds

Sound slap(const std::string& name, int n) {
    const int sr = 22050;
    Buf b = silence(0.32, sr);
    // Even variants begin with 50 ms of whoosh and strike after it; odd ones strike at once.
    double pre = (n % 2 == 0) ? 0.05 : 0.0;
    if (pre > 0) {
        // A quick whoosh of the paw.
        Rng rng(100 + n);
        Biquad bp;
        Buf w(static_cast<size_t>(pre * sr));
        for (size_t i = 0; i < w.size(); ++i) {
            double t = double(i) / sr;
            // The band climbs from 800 to 3800 Hz while the noise swells towards the strike.
            if (i % 16 == 0) bp.bandpass(800 + 3000 * t / pre, 2.0, sr);
            w[i] = bp.run(rng.noise()) * (t / pre) * 0.35;
        }
        mixAt(b, w, 0, sr);
    }
    // A higher n makes a brighter slap: variant 1 has its noise between 850 and 3740 Hz, variant 6
    // between 1600 and 7040 Hz.
    double centre = 1400 + 300 * n;
    Buf hit = noiseBurst(sr, 0.25, 200 + n, centre * 0.5, centre * 2.2,
                         [](double t) { return ad(t, 0.0015, 0.025); });
    Buf thud = tone(sr, 0.25, [n](double t) { return (130 + 10 * n) * (1 - 0.3 * t); },
                    [](double t) { return ad(t, 0.002, 0.05); });
    mixAt(b, hit, pre, sr, 1.0);
    mixAt(b, thud, pre, sr, 0.7);
    return finish(name, sr, b, 0.8);
}

// A falling whistle, then two impacts at 0.45 s and 0.64 s, the second at 0.35 of the strength,
// like a bounce.
Sound fall() {
    const int sr = 22050;
    Buf b = silence(1.05, sr);
    // The power makes the pitch drop by equal ratios in equal times, from 1400 to 250 Hz over 0.48
    // s, with a slight wobble on top.
    Buf whistle = tone(sr, 0.48, [](double t) { return 1400 * std::pow(250.0 / 1400.0, t / 0.48) * (1 + 0.01 * std::sin(40 * t)); },
                       [](double t) { return 0.3 * window(t, 0.48, 0.04); });
    mixAt(b, whistle, 0, sr);
    for (int k = 0; k < 2; ++k) {
        double at = k == 0 ? 0.45 : 0.64, g = k == 0 ? 1.0 : 0.35;
        // Two low tones and a burst of dull noise sound together; boom slides from 75 to 67 Hz
        // over its 0.4 s.
        Buf boom = tone(sr, 0.4, [](double t) { return 75 - 20 * t; }, [](double t) { return ad(t, 0.003, 0.12); });
        Buf boom2 = tone(sr, 0.4, [](double t) { return 48; }, [](double t) { return ad(t, 0.004, 0.16); });
        Buf crunch = noiseBurst(sr, 0.2, 300 + k, 60, 1200, [](double t) { return ad(t, 0.002, 0.04); });
        mixAt(b, boom, at, sr, 0.9 * g);
        mixAt(b, boom2, at, sr, 0.6 * g);
        mixAt(b, crunch, at, sr, 0.8 * g);
    }
    return finish("fall", sr, b, 0.85);
}

Sound stars() {
    const int sr = 22050;
    Buf b = silence(2.0, sr);
    const double notes[] = {1568, 1760, 2093, 2349, 2637, 3136};
    Rng rng(77);
    for (int i = 0; i < 14; ++i) {
        double at = 0.02 + i * 0.13;
        // The note is drawn before the loudness; swapping the two draws would change the tune.
        double f = notes[rng.next() % 6];
        double g = 0.5 + 0.5 * rng.uni();
        Buf ping = tone(sr, 0.5, [f](double) { return f; }, [](double t) { return ad(t, 0.002, 0.16); });
        // At 2.76 times the note, this overtone is not a harmonic, which gives a bell-like ring;
        // it dies away sooner than the ping.
        Buf partial = tone(sr, 0.5, [f](double) { return f * 2.76; }, [](double t) { return ad(t, 0.001, 0.06); });
        // Later pings are softer: the factor falls from about 0.99 to about 0.22 at 1.71 s.
        mixAt(b, ping, at, sr, g * (1 - at / 2.2));
        mixAt(b, partial, at, sr, 0.25 * g * (1 - at / 2.2));
        // True for i = 1, 5, 9 and 13.
        if (i % 4 == 1) {
            // A little chirp, as from a circling bird.
            Buf chirp = tone(sr, 0.06, [](double t) { return 2600 + 16000 * t; },
                             [](double t) { return window(t, 0.06, 0.01); });
            mixAt(b, chirp, at + 0.06, sr, 0.25);
            mixAt(b, chirp, at + 0.14, sr, 0.2);
        }
    }
    return finish("p_stars2s", sr, b, 0.7);
}

// The longer variant is lower in pitch and closes on an 'u'. The 11025 Hz rate also makes writeM4a
// pick the smaller bit rate.
Sound yawn(const std::string& name, bool longer) {
    const int sr = 11025;
    VoiceSpec v;
    v.seconds = longer ? 2.6 : 2.2;
    double L = v.seconds;
    v.seed = longer ? 31 : 30;
    double top = longer ? 470 : 540;
    v.f0 = [=](double t) {
        double u = t / L;
        // The shorter yawn starts at 540 + 60 = 600 Hz, loses the extra 60 Hz in the first 12
        // percent, and sinks to 297 Hz at the end.
        return top * (1 - 0.45 * u) + (u < 0.12 ? 60 * (0.12 - u) / 0.12 : 0);
    };
    // The points are fractions of L, so the mouth opens and closes in step with either length.
    VowelPath path{{{0.0, 'm'}, {0.15 * L, 'i'}, {0.35 * L, 'a'}, {0.75 * L, 'a'}, {0.95 * L, 'o'}}};
    if (longer) path.points.push_back({L, 'u'});
    v.formants = [path](double t) { return path.at(t); };
    v.amp = [=](double t) { return window(t, L, 0.25) * (0.6 + 0.4 * std::sin(std::numbers::pi * std::min(1.0, t / L))); };
    v.breath = [=](double t) { return 0.35 + 0.45 * t / L; };
    v.vibrato = 0.01;
    return finish(name, sr, voice(sr, v), 0.75);
}

Sound sneeze() {
    const int sr = 22050;
    Buf b = silence(1.7, sr);
    // One breathy intake 'a' whose pitch and loudness grow to the end, mixed straight into b.
    auto ah = [&](double at, double len, double f0a, double f0b, double loud, uint32_t seed) {
        VoiceSpec v;
        v.seconds = len;
        v.seed = seed;
        v.f0 = [=](double t) { return f0a + (f0b - f0a) * t / len; };
        v.formants = [](double) { return vowel('a'); };
        v.amp = [=](double t) { return window(t, len, 0.06) * (0.4 + 0.6 * t / len); };
        v.breath = [](double) { return 0.55; };
        mixAt(b, voice(sr, v), at, sr, loud);
    };
    // The second intake is higher and louder; it ends at 0.90 s, leaving a short hold before the
    // burst at 1.0 s.
    ah(0.12, 0.32, 430, 480, 0.45, 41);
    ah(0.55, 0.35, 470, 560, 0.7, 42);
    // "CH": a hissing burst; "OO": a voiced tail.
    Buf ch = noiseBurst(sr, 0.12, 43, 2200, 7000, [](double t) { return ad(t, 0.004, 0.05); });
    mixAt(b, ch, 1.0, sr, 1.2);
    VoiceSpec oo;
    oo.seconds = 0.35;
    oo.seed = 44;
    // Drops from 640 to 465 Hz over 0.35 s. The tail begins at 1.05 s, while the hiss is still
    // dying away.
    oo.f0 = [](double t) { return 640 - 500 * t; };
    oo.formants = [](double) { return vowel('u'); };
    oo.amp = [](double t) { return ad(t, 0.01, 0.12); };
    oo.breath = [](double) { return 0.45; };
    mixAt(b, voice(sr, oo), 1.05, sr, 1.3);
    // A little sniff at the end.
    Buf sniff = noiseBurst(sr, 0.12, 45, 1500, 5000, [](double t) { return window(t, 0.12, 0.03) * 0.3; });
    mixAt(b, sniff, 1.5, sr);
    return finish("p_sneeze", sr, b, 0.8);
}

// A voiced piece with a straight pitch glide from f0a to f0b and constant breath, the common shape
// for the short calls below. len must be above 0, since the glide divides by it.
Buf syllable(int sr, double len, double f0a, double f0b, const VowelPath& path, double breath, uint32_t seed,
             double rough = 0) {
    VoiceSpec v;
    v.seconds = len;
    v.seed = seed;
    v.f0 = [=](double t) { return f0a + (f0b - f0a) * t / len; };
    v.formants = [path](double t) { return path.at(t); };
    // The edges are 40 ms, or a quarter of a short syllable: 17.5 ms for 0.07 s, so there is still
    // a level middle.
    v.amp = [=](double t) { return window(t, len, std::min(0.04, len / 4)); };
    v.breath = [=](double) { return breath; };
    v.roughness = rough;
    return voice(sr, v);
}

Sound belly(const std::string& name, bool second) {
    const int sr = 22050;
    Buf b = silence(1.35, sr);
    if (!second) {
        mixAt(b, syllable(sr, 0.22, 330, 230, VowelPath{{{0, 'o'}, {0.2, 'u'}}}, 0.35, 51), 0.0, sr, 1.0);
        // Five giggles 0.13 s apart, each starting 25 Hz lower and a little softer, from 760 Hz at
        // 0.38 s to 660 Hz at 0.90 s.
        for (int i = 0; i < 5; ++i)
            mixAt(b, syllable(sr, 0.075, 760 - i * 25, 700 - i * 25, VowelPath{{{0, 'i'}}}, 0.25, 52 + i),
                  0.38 + i * 0.13, sr, 0.8 - i * 0.08);
    } else {
        mixAt(b, syllable(sr, 0.18, 420, 520, VowelPath{{{0, 'm'}, {0.1, 'r'}}}, 0.2, 61), 0.0, sr, 0.7);
        // Six giggles that alternate between starting pitches of 640 and 680 Hz.
        for (int i = 0; i < 6; ++i)
            mixAt(b, syllable(sr, 0.07, 640 + (i % 2) * 40, 600, VowelPath{{{0, 'e'}}}, 0.3, 62 + i),
                  0.28 + i * 0.12, sr, 0.85 - i * 0.07);
    }
    return finish(name, sr, b, 0.75);
}

Sound foot(const std::string& name, bool second) {
    const int sr = 22050;
    Buf b = silence(1.0, sr);
    if (!second) {
        // Two cries, the second shorter and softer at 0.5 s.
        mixAt(b, syllable(sr, 0.38, 760, 560, VowelPath{{{0, 'a'}, {0.25, 'o'}, {0.38, 'u'}}}, 0.2, 71), 0.0, sr);
        mixAt(b, syllable(sr, 0.26, 820, 600, VowelPath{{{0, 'a'}, {0.2, 'u'}}}, 0.2, 72), 0.5, sr, 0.7);
    } else {
        mixAt(b, syllable(sr, 0.62, 820, 620, VowelPath{{{0, 'i'}, {0.15, 'a'}, {0.4, 'o'}, {0.6, 'u'}}}, 0.15, 73),
              0.0, sr);
        // The hiss begins at 0.62 s, just as the long cry ends.
        Buf ch = noiseBurst(sr, 0.1, 74, 2500, 7000, [](double t) { return ad(t, 0.01, 0.04); });
        mixAt(b, ch, 0.62, sr, 0.5);
    }
    return finish(name, sr, b, 0.75);
}

Sound drinkMilk() {
    const int sr = 22050;
    Buf b = silence(2.15, sr);
    // Five gulps 0.34 s apart, each a falling tone with a resonant noise blip 20 ms behind it.
    for (int i = 0; i < 5; ++i) {
        double at = 0.08 + i * 0.34;
        // Slides from 320 to 176 Hz within 0.16 s.
        Buf glug = tone(sr, 0.16, [](double t) { return 320 - 900 * t; }, [](double t) { return ad(t, 0.006, 0.05); });
        Rng rng(80 + i);
        Biquad bp;
        // The resonance rises by 40 Hz per gulp, from 650 to 810 Hz.
        bp.bandpass(650 + 40 * i, 6, sr);
        Buf bub(static_cast<size_t>(0.12 * sr));
        for (size_t k = 0; k < bub.size(); ++k) bub[k] = bp.run(rng.noise()) * ad(double(k) / sr, 0.004, 0.03);
        mixAt(b, glug, at, sr, 0.8);
        mixAt(b, bub, at + 0.02, sr, 1.6);
    }
    // A breathy 'a' as the closing sigh, after the last gulp has ended at 1.60 s.
    mixAt(b, syllable(sr, 0.3, 520, 430, VowelPath{{{0, 'a'}, {0.3, 'a'}}}, 0.6, 86), 1.82, sr, 0.7);
    return finish("p_drink_milk", sr, b, 0.75);
}

Sound pourMilk() {
    const int sr = 22050;
    const double L = 1.6;
    Buf b = silence(L, sr);
    Rng rng(90);
    Biquad bp;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / sr;
        // The hiss of the pouring rises from 700 to 1200 Hz, in step with the bubbles.
        if (i % 16 == 0) bp.bandpass(700 + 500 * t / L, 2.0, sr);
        b[i] = bp.run(rng.noise()) * 0.25 * window(t, L, 0.15);
    }
    // Bubbles: short resonant pings rising as the glass fills.
    for (int k = 0; k < 60; ++k) {
        // Continues the random sequence of the hiss, so changing L or sr also moves the bubbles.
        // Starts lie between 0.05 and 1.45 s, so the 0.05 s pings end inside the buffer.
        double at = 0.05 + rng.uni() * (L - 0.2);
        // Later bubbles are higher on average, with up to 300 Hz of scatter.
        double f = 500 + 700 * at / L + 300 * rng.uni();
        Buf ping = tone(sr, 0.05, [f](double t) { return f * (1 + 2 * t); }, [](double t) { return ad(t, 0.002, 0.012); });
        mixAt(b, ping, at, sr, 0.35 * window(at, L, 0.15));
    }
    return finish("pour_milk", sr, b, 0.7);
}

Sound purr() {
    const int sr = 22050;
    const double L = 2.3;
    Buf b = silence(L, sr);
    Rng rng(95);
    Biquad lp, lp2;
    lp.lowpass(380, 0.8, sr);
    lp2.lowpass(900, 0.7, sr);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / sr;
        // The squared sine has a period of 0.45 s, so the level swells between 0.55 and 1 about
        // twice in 0.9 s.
        double breath = 0.55 + 0.45 * std::sin(kTwoPi * t / 0.9 - std::numbers::pi / 2) * std::sin(kTwoPi * t / 0.9 - std::numbers::pi / 2);
        // 25 pulses a second; the cube narrows them, turning a half-way value of 0.5 into 0.125.
        double pulse = std::pow(0.5 + 0.5 * std::sin(kTwoPi * 25 * t), 3);
        // The 50 Hz hum runs at twice the pulse rate, so it meets each pulse in the same phase.
        double rumble = lp.run(rng.noise()) * 2.2 + 0.25 * std::sin(kTwoPi * 50 * t);
        b[i] = (rumble * pulse + 0.05 * lp2.run(rng.noise())) * breath * window(t, L, 0.2);
    }
    return finish("purr", sr, b, 0.7);
}

Sound angryNoo() {
    const int sr = 22050;
    Buf b = silence(1.15, sr);
    // The last argument is the roughness: the growl swings the level between 0.5 and 1.
    mixAt(b, syllable(sr, 0.6, 460, 380, VowelPath{{{0, 'n'}, {0.08, 'o'}, {0.6, 'u'}}}, 0.2, 101, 0.5), 0.0, sr);
    Buf hiss = noiseBurst(sr, 0.5, 102, 2500, 9000, [](double t) { return window(t, 0.5, 0.05) * (1 - 0.6 * t); });
    mixAt(b, hiss, 0.6, sr, 0.6);
    return finish("p_noo", sr, b, 0.8);
}

Sound angryMeow() {
    const int sr = 22050;
    Buf b = silence(1.1, sr);
    VoiceSpec v;
    v.seconds = 0.85;
    v.seed = 111;
    // The two lines meet at 660 Hz at 0.3 s, so the pitch turns without a jump; it ends at 495 Hz.
    v.f0 = [](double t) { return t < 0.3 ? 480 + 600 * t : 660 - 300 * (t - 0.3); };
    VowelPath path{{{0, 'm'}, {0.1, 'e'}, {0.45, 'a'}, {0.85, 'u'}}};
    v.formants = [path](double t) { return path.at(t); };
    v.amp = [](double t) { return window(t, 0.85, 0.05); };
    v.breath = [](double) { return 0.25; };
    v.roughness = 0.6;
    mixAt(b, voice(sr, v), 0.0, sr);
    Buf hiss = noiseBurst(sr, 0.25, 112, 3000, 9000, [](double t) { return ad(t, 0.01, 0.08); });
    mixAt(b, hiss, 0.85, sr, 0.4);
    return finish("p_meuu", sr, b, 0.8);
}

// variant changes the noise seeds, the strength of the squelch and the pitch of the drips.
Sound splat(const std::string& name, int variant) {
    const int sr = 22050;
    Buf b = silence(0.75, sr);
    Buf hit = noiseBurst(sr, 0.3, 120 + variant, 80, 1600, [](double t) { return ad(t, 0.002, 0.07); });
    Buf thump = tone(sr, 0.3, [](double t) { return 95 - 40 * t; }, [](double t) { return ad(t, 0.002, 0.06); });
    mixAt(b, hit, 0, sr, 1.0);
    mixAt(b, thump, 0, sr, 0.8);
    // Squelch: a resonance sliding down.
    Rng rng(130 + variant);
    Biquad bp;
    Buf sq(static_cast<size_t>(0.3 * sr));
    for (size_t i = 0; i < sq.size(); ++i) {
        double t = double(i) / sr;
        // Slides down from 1300 to about 460 Hz over the 0.3 s.
        if (i % 16 == 0) bp.bandpass(1300 - 2800 * t, 5, sr);
        sq[i] = bp.run(rng.noise()) * ad(t, 0.01, 0.08);
    }
    mixAt(b, sq, 0.02, sr, variant == 5 ? 2.2 : 1.4);
    const double drips[] = {0.36, 0.52};
    for (int k = 0; k < 2; ++k) {
        // Variant 1 drips at 1000 and 1300 Hz, variant 5 at 1400 and 1700 Hz; each drip bends up
        // by about a quarter.
        double f = 900 + 300 * k + 100 * variant;
        Buf drip = tone(sr, 0.06, [f](double t) { return f * (1 + 4 * t); }, [](double t) { return ad(t, 0.002, 0.015); });
        mixAt(b, drip, drips[k], sr, 0.35);
    }
    return finish(name, sr, b, 0.8);
}

Sound eat() {
    const int sr = 22050;
    Buf b = silence(2.0, sr);
    // One bite: nine tiny noise bursts about 12 ms apart. The random shift of up to 10 ms breaks
    // the regular spacing, which would otherwise be heard as a buzz.
    auto crunch = [&](double at, uint32_t seed, double g) {
        Rng rng(seed);
        for (int k = 0; k < 9; ++k) {
            double t0 = at + k * 0.012 + rng.uni() * 0.01;
            // seed * 10 + k gives each burst of a bite its own noise; seeds that differ by 1
            // cannot collide, as k stays below 9.
            Buf c = noiseBurst(sr, 0.03, seed * 10 + k, 1500, 6500, [](double t) { return ad(t, 0.001, 0.006); });
            mixAt(b, c, t0, sr, g * (1 - k * 0.08));
        }
    };
    crunch(0.0, 140, 1.0);
    crunch(0.6, 141, 0.9);
    // Chewing: a closed-mouth murmur every 0.3 s from 0.2 s on, each followed 0.1 s later by a
    // faint crunch.
    for (int i = 0; i < 4; ++i) {
        mixAt(b, syllable(sr, 0.14, 380, 360, VowelPath{{{0, 'm'}, {0.1, 'o'}, {0.14, 'm'}}}, 0.15, 150 + i), 0.2 + i * 0.3,
              sr, 0.45);
        crunch(0.3 + i * 0.3, 160 + i, 0.35);
    }
    mixAt(b, syllable(sr, 0.4, 420, 560, VowelPath{{{0, 'm'}, {0.4, 'm'}}}, 0.1, 170), 1.5, sr, 0.6);
    return finish("p_eat", sr, b, 0.75);
}

Sound cymbal() {
    const int sr = 22050;
    const double L = 2.0;
    Buf b = silence(L, sr);
    Rng rng(180);
    struct Partial {
        double f, decay, gain, phase;
    };
    std::vector<Partial> partials;
    for (int i = 0; i < 48; ++i) {
        // Spreads the partials evenly in octaves from 320 to about 8900 Hz, below half the sample
        // rate.
        double f = 320 * std::pow(2.0, rng.uni() * 4.8);
        // High partials fade sooner: the time constant is about 1.4 s at 320 Hz and 0.4 s near
        // 8900 Hz. Braces evaluate from left to right, so the gain is drawn before the phase.
        partials.push_back({f, 0.25 + 1.2 * (1 - f / 10000), 0.3 + 0.7 * rng.uni(), rng.uni() * kTwoPi});
    }
    Biquad hp;
    hp.highpass(3000, 0.7, sr);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / sr;
        double s = 0;
        for (const auto& p : partials) s += p.gain * std::sin(kTwoPi * p.f * t + p.phase) * std::exp(-t / p.decay);
        s = s / 12 + hp.run(rng.noise()) * 0.9 * std::exp(-t / 0.45);
        // The long decay of 10 s makes ad serve almost only as a 1 ms attack; the partials and the
        // wash decay by themselves.
        b[i] = s * ad(t, 0.001, 10) * window(t, L, 0.2);
    }
    return finish("cymbal", sr, b, 0.8);
}

Sound fart(const std::string& name, int variant) {
    const int sr = 11025;
    const double L = variant == 1 ? 0.6 : variant == 2 ? 0.9 : 2.0;
    // The extra 0.15 s leaves room for the noise tail, which starts 0.05 s before L and ends 0.10
    // s after it.
    Buf b = silence(L + 0.15, sr);
    Rng rng(190 + variant);
    Biquad lp;
    lp.lowpass(variant == 3 ? 700 : 550, 1.2, sr);
    double ph = 0, wob = 0;
    for (size_t i = 0; i < static_cast<size_t>(L * sr); ++i) {
        double t = double(i) / sr;
        // A slow random drift, renewed every 64 samples, that bends both the pitch and the flutter
        // rate.
        if (i % 64 == 0) wob = 0.8 * wob + 0.2 * rng.noise();
        double f0;
        if (variant == 1) f0 = 110 - 30 * t / L;
        else if (variant == 2) f0 = 85 + 40 * std::sin(std::numbers::pi * t / L);
        else f0 = 95 + 50 * std::sin(kTwoPi * t / 0.7) * (1 - t / L) + (t > 1.5 ? 60 * (t - 1.5) : 0);
        f0 *= 1 + 0.12 * wob;
        // The phase is counted in turns, not radians, so its fractional part gives the sawtooth
        // directly.
        ph += f0 / sr;
        double saw = 2 * (ph - std::floor(ph)) - 1;
        // High for the top 30 percent of the sawtooth's range, which makes a narrow, buzzing
        // pulse.
        double pulse = saw > 0.4 ? 1.0 : -0.3;
        double flutter = 0.6 + 0.4 * std::sin(kTwoPi * (22 + 6 * wob) * t);
        double env = window(t, L, 0.03) * (variant == 3 ? (0.7 + 0.3 * std::sin(kTwoPi * t / 0.35)) : 1.0);
        b[i] = lp.run(pulse + 0.3 * rng.noise()) * flutter * env;
    }
    Buf tail = noiseBurst(sr, 0.15, 195 + variant, 200, 3000, [](double t) { return ad(t, 0.01, 0.04); });
    mixAt(b, tail, L - 0.05, sr, 0.25);
    return finish(name, sr, b, 0.8);
}

Sound scratch() {
    const int sr = 22050;
    const double L = 1.4;
    Buf b = silence(L, sr);
    Rng rng(200);
    Biquad r1, r2, hp;
    r1.bandpass(3100, 6, sr);
    r2.bandpass(5300, 8, sr);
    hp.highpass(1200, 0.7, sr);
    // Four strokes 0.33 s apart, each 0.24 s long, with levels 1, 0.88, 0.76 and 0.64.
    for (int s = 0; s < 4; ++s) {
        double at = 0.02 + s * 0.33, len = 0.24;
        for (size_t i = 0; i < static_cast<size_t>(len * sr); ++i) {
            double t = double(i) / sr;
            // Stick-slip: dense random clicks.
            double click = rng.uni() < 0.05 ? rng.noise() * 3 : rng.noise() * 0.3;
            double y = r1.run(click) + 0.7 * r2.run(click) + 0.3 * hp.run(rng.noise());
            // The frequency itself grows with t, so the heard pitch rises at twice that slope,
            // from 1900 to 2700 Hz at the end of a stroke.
            double squeal = 0.15 * std::sin(kTwoPi * (1900 + 400 * t / len) * t);
            size_t k = static_cast<size_t>((at + t) * sr);
            // Strokes are added straight into b without mixAt, so the bound is checked here.
            if (k < b.size()) b[k] += (y + squeal) * window(t, len, 0.03) * (1 - 0.12 * s);
        }
    }
    return finish("scratch_kratzen", sr, b, 0.75);
}

// The table is built on first use and only read afterwards; C++ makes that first initialisation
// thread-safe, which matters because generateResources calls synthesizeSound from several threads.
// The name a builder puts into its Sound has to equal its key, since the output file is named
// after it.
const std::map<std::string, std::function<Sound()>>& generators() {
    static const std::map<std::string, std::function<Sound()>> table = {
        {"slap1", [] { return slap("slap1", 1); }},
        {"slap2", [] { return slap("slap2", 2); }},
        {"slap3", [] { return slap("slap3", 3); }},
        {"slap4", [] { return slap("slap4", 4); }},
        {"slap5", [] { return slap("slap5", 5); }},
        {"slap6", [] { return slap("slap6", 6); }},
        {"fall", fall},
        {"p_stars2s", stars},
        {"p_yawn2_11a", [] { return yawn("p_yawn2_11a", false); }},
        {"p_yawn3_11a", [] { return yawn("p_yawn3_11a", true); }},
        {"p_sneeze", sneeze},
        {"p_belly1", [] { return belly("p_belly1", false); }},
        {"p_belly2", [] { return belly("p_belly2", true); }},
        {"p_foot3", [] { return foot("p_foot3", false); }},
        {"p_foot4", [] { return foot("p_foot4", true); }},
        {"p_drink_milk", drinkMilk},
        {"pour_milk", pourMilk},
        {"purr", purr},
        {"p_noo", angryNoo},
        {"p_meuu", angryMeow},
        {"splat_01", [] { return splat("splat_01", 1); }},
        {"splat_05", [] { return splat("splat_05", 5); }},
        {"p_eat", eat},
        {"cymbal", cymbal},
        {"fart001_11025", [] { return fart("fart001_11025", 1); }},
        {"fart002_11025", [] { return fart("fart002_11025", 2); }},
        {"fart003_11025", [] { return fart("fart003_11025", 3); }},
        {"scratch_kratzen", scratch},
    };
    return table;
}

void putLE(std::vector<unsigned char>& out, uint32_t v, int bytes) {
    // Low byte first on any host: 0x1234 in two bytes becomes 0x34, 0x12.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
}

}  // namespace

std::string avErrorText(int rc) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(rc, buf, sizeof buf);
    return buf;
}

// Finds the builder by name and runs it anew on each call; nothing is cached. An unknown name
// throws std::invalid_argument.
Sound synthesizeSound(const std::string& name) {
    auto it = generators().find(name);
    if (it == generators().end()) throw std::invalid_argument("no such sound: " + name);
    return it->second();
}

std::vector<Sound> synthesizeAllSounds() {
    std::vector<Sound> out;
    for (const auto& name : zibboSoundNames()) out.push_back(synthesizeSound(name));
    return out;
}

Sound voiceSample() {
    // "Hello Zibbo, how are you?" in a synthesised voice at the recorder's
    // rate, 5 s of silence before (the app starts with a yawn that keeps the
    // microphone shut for about 4 s of it) and 1.6 s after.
    const int sr = 11025;
    const double lead = 5.0;
    // Holds only the lead; mixAt lengthens the buffer syllable by syllable.
    Buf b = silence(lead, sr);
    struct Syl {
        // len covers the voiced part alone, and the times in path count from its start; the onset
        // adds time of its own before it.
        double len, f0a, f0b;
        std::vector<std::pair<double, char>> path;
        double breath;
        char onset;  // 'h' breath, 'z' buzz, 'b' stop, 0 none
        double gapAfter;
    };
    const std::vector<Syl> syllables = {
        {0.20, 190, 215, {{0, 'e'}, {0.2, 'e'}}, 0.15, 'h', 0.0},
        {0.26, 215, 175, {{0, 'l'}, {0.06, 'o'}, {0.26, 'u'}}, 0.1, 0, 0.12},
        {0.18, 230, 240, {{0, 'i'}, {0.18, 'i'}}, 0.1, 'z', 0.0},
        {0.30, 225, 160, {{0, 'o'}, {0.3, 'u'}}, 0.1, 'b', 0.28},
        {0.26, 200, 185, {{0, 'a'}, {0.14, 'a'}, {0.26, 'u'}}, 0.12, 'h', 0.02},
        {0.20, 185, 175, {{0, 'a'}, {0.2, 'r'}}, 0.1, 0, 0.02},
        {0.36, 195, 235, {{0, 'i'}, {0.08, 'i'}, {0.36, 'u'}}, 0.1, 0, 0.0},
    };
    // Running position in seconds, moved on by onsets, syllables and gaps.
    double t = lead;
    // Advances with each noisy piece, so no two share the same noise.
    uint32_t seed = 300;
    for (const auto& s : syllables) {
        if (s.onset == 'h') {
            Buf h = noiseBurst(sr, 0.07, seed++, 400, 4000, [](double u) { return window(u, 0.07, 0.02) * 0.25; });
            mixAt(b, h, t, sr);
            // Moves 20 ms less than the breath lasts, so the vowel starts under its end.
            t += 0.05;
        } else if (s.onset == 'z') {
            Buf z = noiseBurst(sr, 0.09, seed++, 3000, 5000, [](double u) { return window(u, 0.09, 0.02) * 0.3; });
            mixAt(b, z, t, sr);
            // A quiet voiced hum under the hiss makes the buzz; it stays on the syllable's
            // starting pitch.
            mixAt(b, syllable(sr, 0.09, s.f0a, s.f0a, VowelPath{{{0, 'i'}}}, 0.2, seed++), t, sr, 0.3);
            t += 0.08;
        } else if (s.onset == 'b') {
            // The silence before the burst is what makes a stop audible. The burst then overlaps
            // the start of the vowel, as t does not move again.
            t += 0.05;  // closure
            Buf burst = noiseBurst(sr, 0.015, seed++, 200, 3000, [](double u) { return ad(u, 0.001, 0.004); });
            mixAt(b, burst, t, sr, 0.5);
        }
        VowelPath path{s.path};
        mixAt(b, syllable(sr, s.len, s.f0a, s.f0b, path, s.breath, seed++), t, sr);
        t += s.len + s.gapAfter;
    }
    // Sets the final length from the cursor. The syllables take 2.43 s, so the result lasts 5 +
    // 2.43 + 1.6 = 9.03 s.
    b.resize(static_cast<size_t>((t + 1.6) * sr), 0.0);
    return finish("voice_sample", sr, b, 0.55);
}

// Builds a 44-byte header followed by the samples, all little-endian as RIFF requires.
std::vector<unsigned char> wavBytes(const Sound& sound) {
    std::vector<unsigned char> out;
    const uint32_t dataBytes = static_cast<uint32_t>(sound.samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // Size of everything after this field: one second at 11025 Hz has 22050 data bytes, so 22086
    // is stored.
    putLE(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLE(out, 16, 4);
    putLE(out, 1, 2);  // PCM
    putLE(out, 1, 2);  // mono
    putLE(out, static_cast<uint32_t>(sound.sampleRate), 4);
    // Bytes per second, then bytes per sample frame, then bits per sample; all three must agree
    // with 16-bit mono.
    putLE(out, static_cast<uint32_t>(sound.sampleRate * 2), 4);
    putLE(out, 2, 2);
    putLE(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLE(out, dataBytes, 4);
    // The unsigned cast keeps the bit pattern, so -2 is stored as 0xFE, 0xFF.
    for (int16_t s : sound.samples) putLE(out, static_cast<uint16_t>(s), 2);
    return out;
}

// Encodes a mono Sound as AAC in an MPEG-4 audio file. After the allocations, failures record a
// message and break out of the one-pass loop, so everything is released in one place before the
// exception is thrown.
void writeM4a(const Sound& sound, const std::filesystem::path& path) {
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) throw std::runtime_error("writeM4a: no AAC encoder");
    AVFormatContext* oc = nullptr;
    int rc = avformat_alloc_output_context2(&oc, nullptr, "ipod", path.c_str());
    if (rc < 0 || !oc) throw std::runtime_error("writeM4a: " + avErrorText(rc));
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    std::string error;
    auto fail = [&](const std::string& what, int code) {
        // Keeps the first error, which is the cause; later ones tend to be consequences.
        if (error.empty()) error = what + ": " + avErrorText(code);
    };
    // Moves finished packets from the encoder to the file. EAGAIN means it wants more input and
    // EOF that it is done, so neither is an error.
    auto drain = [&](AVStream* st) {
        while (true) {
            int r = avcodec_receive_packet(ctx, pkt);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            if (r < 0) {
                fail("receive", r);
                return;
            }
            // The muxer may choose another time base when the header is written, so the
            // sample-based times are converted to the stream's own.
            av_packet_rescale_ts(pkt, ctx->time_base, st->time_base);
            pkt->stream_index = st->index;
            // Takes over the packet's data and leaves pkt blank, ready for the next receive.
            r = av_interleaved_write_frame(oc, pkt);
            if (r < 0) {
                fail("write", r);
                return;
            }
        }
    };
    do {
        // Asks the muxer, and below the encoder, to leave out varying data, so that equal input
        // can give equal files.
        oc->flags |= AVFMT_FLAG_BITEXACT;
        AVStream* st = avformat_new_stream(oc, nullptr);
        if (!st || !ctx || !frame || !pkt) {
            error = "out of memory";
            break;
        }
        ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
        ctx->sample_rate = sound.sampleRate;
        av_channel_layout_default(&ctx->ch_layout, 1);
        ctx->bit_rate = sound.sampleRate >= 22050 ? 64000 : 40000;
        // One tick is one sample, so a frame's pts is simply its sample position.
        ctx->time_base = AVRational{1, sound.sampleRate};
        ctx->flags |= AV_CODEC_FLAG_BITEXACT;
        ctx->thread_count = 1;
        // The container keeps the codec setup in its header rather than in the packets; the
        // encoder must be told before it is opened.
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((rc = avcodec_open2(ctx, codec, nullptr)) < 0) {
            fail("open encoder", rc);
            break;
        }
        // Has to follow avcodec_open2, which fills in the setup data copied here.
        if ((rc = avcodec_parameters_from_context(st->codecpar, ctx)) < 0) {
            fail("parameters", rc);
            break;
        }
        st->time_base = ctx->time_base;
        if ((rc = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
            fail("open " + path.string(), rc);
            break;
        }
        if ((rc = avformat_write_header(oc, nullptr)) < 0) {
            fail("header", rc);
            break;
        }
        const int frameSize = ctx->frame_size > 0 ? ctx->frame_size : 1024;
        int64_t pos = 0;
        const auto total = static_cast<int64_t>(sound.samples.size());
        while (pos < total && error.empty()) {
            // The last frame may be short, which the encoder accepts only at the end: with frames
            // of 1024, 2500 samples go out as 1024, 1024 and 452.
            int n = static_cast<int>(std::min<int64_t>(frameSize, total - pos));
            // Each round gets a fresh buffer, because the encoder may still hold a reference to
            // the previous one.
            av_frame_unref(frame);
            frame->format = ctx->sample_fmt;
            frame->sample_rate = ctx->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
            frame->nb_samples = n;
            if ((rc = av_frame_get_buffer(frame, 0)) < 0) {
                fail("frame", rc);
                break;
            }
            auto* dst = reinterpret_cast<float*>(frame->data[0]);
            // Maps -32768..32767 to -1 up to just below 1, the range of float samples.
            for (int i = 0; i < n; ++i) dst[i] = sound.samples[static_cast<size_t>(pos + i)] / 32768.0f;
            frame->pts = pos;
            if ((rc = avcodec_send_frame(ctx, frame)) < 0) {
                fail("encode", rc);
                break;
            }
            // Emptying the encoder after each frame keeps it ready to accept the next one.
            drain(st);
            pos += n;
        }
        if (!error.empty()) break;
        // A null frame ends the input; the drain after it collects the packets the encoder was
        // still holding back.
        if ((rc = avcodec_send_frame(ctx, nullptr)) < 0) {
            fail("flush", rc);
            break;
        }
        drain(st);
        // The trailer completes the file's index, so it is written only when all packets went
        // through.
        if (error.empty() && (rc = av_write_trailer(oc)) < 0) fail("trailer", rc);
    } while (false);
    if (oc->pb) avio_closep(&oc->pb);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    avformat_free_context(oc);
    if (!error.empty()) throw std::runtime_error("writeM4a " + path.string() + ": " + error);
}

// Decodes a whole file to measure it. Failures do not throw: ok stays false, although codec, rate
// and channels may already be filled in.
AudioFileInfo probeAudioFile(const std::filesystem::path& path) {
    AudioFileInfo info;
    AVFormatContext* fc = nullptr;
    if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) return info;
    AVCodecContext* ctx = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = false;
    do {
        if (avformat_find_stream_info(fc, nullptr) < 0) break;
        int idx = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (idx < 0) break;
        const AVCodec* dec = avcodec_find_decoder(fc->streams[idx]->codecpar->codec_id);
        if (!dec) break;
        ctx = avcodec_alloc_context3(dec);
        if (!ctx || avcodec_parameters_to_context(ctx, fc->streams[idx]->codecpar) < 0) break;
        if (avcodec_open2(ctx, dec, nullptr) < 0) break;
        info.codec = dec->name;
        info.sampleRate = ctx->sample_rate;
        info.channels = ctx->ch_layout.nb_channels;
        // Collects the frames the decoder has ready, counting samples per channel and tracking the
        // loudest value. Only plane 0 is read, which holds all samples of a mono file; in sample
        // formats other than float and 16-bit the peak is left as it was.
        auto take = [&] {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                info.decodedSamples += frame->nb_samples;
                if (frame->format == AV_SAMPLE_FMT_FLTP || frame->format == AV_SAMPLE_FMT_FLT) {
                    auto* d = reinterpret_cast<const float*>(frame->data[0]);
                    for (int i = 0; i < frame->nb_samples; ++i) info.peak = std::max(info.peak, double(std::fabs(d[i])));
                } else if (frame->format == AV_SAMPLE_FMT_S16 || frame->format == AV_SAMPLE_FMT_S16P) {
                    auto* d = reinterpret_cast<const int16_t*>(frame->data[0]);
                    for (int i = 0; i < frame->nb_samples; ++i)
                        info.peak = std::max(info.peak, std::fabs(d[i] / 32768.0));
                }
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(fc, pkt) >= 0) {
            // A packet of another stream, or one the decoder refuses, is skipped and does not end
            // the probe.
            if (pkt->stream_index == idx && avcodec_send_packet(ctx, pkt) >= 0) take();
            av_packet_unref(pkt);
        }
        // A null packet tells the decoder that the input is over, and take then fetches the frames
        // it had delayed.
        avcodec_send_packet(ctx, nullptr);
        take();
        // A file that opens but yields no samples does not count as ok.
        ok = info.decodedSamples > 0;
    } while (false);
    info.ok = ok;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fc);
    return info;
}

}  // namespace zibboart
