// MP3 files made at test time with LAME from synthetic signals.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct mpg123_handle_struct;

namespace soundtest {

// How LAME is to encode.
struct Lame {
  int rate = 44100;
  int channels = 2;
  int kbps = 128;       // the constant bitrate; with freeFormat, the free one
  int vbrQuality = -1;  // 0 (best) to 9: a variable bitrate instead
  bool freeFormat = false;
  bool tag = true;  // the Info or Xing tag, with the encoder's delay and padding
};

std::vector<uint8_t> Encode(const std::vector<float>& mono, const Lame& how);
// `seconds` of a sine at `hz` (amplitude `amp`), encoded at `rate` with LAME's
// gapless tag, so a decoder gives back exactly the samples put in.
std::vector<uint8_t> EncodeTone(double hz, double seconds, int rate = 44100, int channels = 2, float amp = 0.3f);
// A tone whose pitch rises over its length: every stretch of it is different.
std::vector<float> Sweep(double fromHz, double toHz, double seconds, int rate);
std::vector<uint8_t> EncodeSweep(double fromHz, double toHz, double seconds, int rate = 44100);

// A file decoded straight through by libmpg123 as it comes (its own rate,
// gapless), as interleaved stereo; rate 0 when it does not open.
struct Decoded {
  int rate = 0;
  std::vector<float> stereo;
};
Decoded DecodeStraight(const std::string& path);
// libmpg123 opened on the file as it comes (its own rate and channels,
// float, gapless), its format read; null when it does not open. The caller
// deletes it.
mpg123_handle_struct* OpenFloat(const std::string& path, long* rate, int* channels);

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Power of `hz` in interleaved stereo (left channel), normalised so a full
// sine of amplitude a gives about a*a/4.
double ToneLevel(const std::vector<float>& stereo, int rate, double hz);
double Peak(const std::vector<float>& stereo, size_t fromFrame = 0, size_t frames = SIZE_MAX);

}  // namespace soundtest
