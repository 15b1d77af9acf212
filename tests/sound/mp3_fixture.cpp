#include "mp3_fixture.h"

#include <lame/lame.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace soundtest {

std::vector<uint8_t> Encode(const std::vector<float>& mono, const Lame& how) {
  lame_global_flags* gf = lame_init();
  lame_set_in_samplerate(gf, how.rate);
  lame_set_out_samplerate(gf, how.rate);
  lame_set_num_channels(gf, how.channels);
  lame_set_mode(gf, how.channels == 1 ? MONO : JOINT_STEREO);
  if (how.vbrQuality >= 0) {
    lame_set_VBR(gf, vbr_default);
    lame_set_VBR_q(gf, how.vbrQuality);
  } else {
    lame_set_brate(gf, how.kbps);
  }
  lame_set_free_format(gf, how.freeFormat);
  lame_set_bWriteVbrTag(gf, how.tag);
  lame_set_quality(gf, 5);
  if (lame_init_params(gf) < 0) throw std::runtime_error("lame_init_params");
  std::vector<uint8_t> out(mono.size() * 5 / 4 + 7200 + 16384);
  int n = lame_encode_buffer_ieee_float(gf, mono.data(), mono.data(), int(mono.size()), out.data(), int(out.size()));
  if (n < 0) throw std::runtime_error("lame_encode");
  int m = lame_encode_flush(gf, out.data() + n, int(out.size()) - n);
  if (m < 0) throw std::runtime_error("lame_flush");
  out.resize(size_t(n + m));
  // The first frame is a placeholder for the gapless tag until the end is known.
  std::vector<uint8_t> tag(2880);
  size_t tagSize = how.tag ? lame_get_lametag_frame(gf, tag.data(), tag.size()) : 0;
  if (tagSize > 0 && tagSize <= out.size()) std::copy(tag.begin(), tag.begin() + long(tagSize), out.begin());
  lame_close(gf);
  return out;
}

std::vector<uint8_t> EncodeTone(double hz, double seconds, int rate, int channels, float amp) {
  std::vector<float> s(size_t(seconds * rate));
  for (size_t i = 0; i < s.size(); ++i) s[i] = amp * float(std::sin(2 * M_PI * hz * double(i) / rate));
  Lame how;
  how.rate = rate;
  how.channels = channels;
  return Encode(s, how);
}

std::vector<float> Sweep(double fromHz, double toHz, double seconds, int rate) {
  std::vector<float> s(size_t(seconds * rate));
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double hz = fromHz + (toHz - fromHz) * double(i) / double(s.size());
    phase += 2 * M_PI * hz / rate;
    s[i] = 0.3f * float(std::sin(phase));
  }
  return s;
}

std::vector<uint8_t> EncodeSweep(double fromHz, double toHz, double seconds, int rate) {
  Lame how;
  how.rate = rate;
  return Encode(Sweep(fromHz, toHz, seconds, rate), how);
}

mpg123_handle* OpenFloat(const std::string& path, long* rate, int* channels) {
  mpg123_handle* mh = mpg123_new(nullptr, nullptr);
  if (!mh) return nullptr;
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  int encoding = 0;
  if (mpg123_open(mh, path.c_str()) != MPG123_OK || mpg123_getformat(mh, rate, channels, &encoding) != MPG123_OK) {
    mpg123_delete(mh);
    return nullptr;
  }
  return mh;
}

Decoded DecodeStraight(const std::string& path) {
  Decoded d;
  long rate = 0;
  int channels = 0;
  mpg123_handle* mh = OpenFloat(path, &rate, &channels);
  if (!mh) return d;
  std::vector<float> chunk(16384);
  int r;
  do {
    size_t bytes = 0;
    r = mpg123_read(mh, reinterpret_cast<unsigned char*>(chunk.data()), chunk.size() * sizeof(float), &bytes);
    for (size_t i = 0; i < bytes / sizeof(float); i += size_t(channels)) {
      d.stereo.push_back(chunk[i]);
      d.stereo.push_back(chunk[i + size_t(channels) - 1]);
    }
  } while (r == MPG123_OK);
  d.rate = int(rate);
  mpg123_delete(mh);
  return d;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

double ToneLevel(const std::vector<float>& stereo, int rate, double hz) {
  size_t n = stereo.size() / 2;
  double re = 0, im = 0;
  for (size_t i = 0; i < n; ++i) {
    double a = 2 * M_PI * hz * double(i) / rate;
    re += stereo[2 * i] * std::cos(a);
    im += stereo[2 * i] * std::sin(a);
  }
  return n ? (re * re + im * im) / (double(n) * double(n)) : 0;
}

double Peak(const std::vector<float>& stereo, size_t fromFrame, size_t frames) {
  double peak = 0;
  size_t end = std::min(stereo.size() / 2, frames == SIZE_MAX ? SIZE_MAX : fromFrame + frames);
  for (size_t i = fromFrame * 2; i < end * 2; ++i) peak = std::max(peak, double(std::fabs(stereo[i])));
  return peak;
}

}  // namespace soundtest

#include "graph_util.h"
#include "vx_sound_testing.h"

namespace soundtest {

std::vector<float> Pull(int frames) {
  std::vector<float> out(size_t(frames) * 2, 0.0f);
  if (!vxtest::PullMixerOutput(out.data(), frames)) throw std::runtime_error("mixer not in manual mode");
  return out;
}

double Seconds(LONGLONG units) { return double(units) / 1e7; }

}  // namespace soundtest
