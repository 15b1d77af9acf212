// MP3 decoding with libmpg123, streamed, with a linear resampler to the
// mixer's rate. Position arithmetic is exact (integers), and a seek decodes
// its way to the target, so a seek to output frame n resumes with the very
// samples a continuous read would have given.
#include "vx_dshow.h"

#include <mpg123.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace vxds {

namespace {

HRESULT ErrnoToHresult(int error, std::string* why) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG: *why = "not found"; break;
    case EACCES:
    case EPERM: *why = "not readable (permission denied)"; break;
    default: *why = std::string("not readable (") + std::strerror(error) + ")"; break;
  }
  switch (error) {
    case ENOENT: return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case ENOTDIR:
    case ENAMETOOLONG: return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM: return E_ACCESSDENIED;
    case ENOMEM: return E_OUTOFMEMORY;
    default: return VFW_E_NOT_FOUND;
  }
}

// What a refused file is, by its first bytes: one that starts as MP3 files
// do (an ID3 tag or an MPEG audio frame) is cut short or damaged.
const char* WhatIsWrong(int fd) {
  uint8_t head[3] = {};
  const bool mp3 = pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) &&
                   ((head[0] == 'I' && head[1] == 'D' && head[2] == '3') || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0));
  return mp3 ? "truncated or corrupt" : "not an MP3";
}

constexpr size_t kReadAhead = 16384;

mpg123_ssize_t ReadBuffered(void* handle, void* out, size_t count) {
  BufferedFile& f = *static_cast<BufferedFile*>(handle);
  size_t done = 0;
  while (done < count) {
    if (f.pos >= f.base && f.pos < f.base + int64_t(f.fill)) {
      const size_t n = std::min(count - done, size_t(f.base + int64_t(f.fill) - f.pos));
      std::memcpy(static_cast<unsigned char*>(out) + done, f.bytes.data() + (f.pos - f.base), n);
      done += n;
      f.pos += int64_t(n);
      continue;
    }
    const ssize_t got = pread(f.fd, f.bytes.data(), f.bytes.size(), off_t(f.pos));
    if (got < 0 && done == 0) return -1;
    if (got <= 0) break;
    f.base = f.pos;
    f.fill = size_t(got);
  }
  return mpg123_ssize_t(done);
}

off_t SeekBuffered(void* handle, off_t offset, int whence) {
  BufferedFile& f = *static_cast<BufferedFile*>(handle);
  const int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.pos : whence == SEEK_END ? f.size : -1;
  if (from < 0 || from + offset < 0) return -1;
  f.pos = from + offset;
  return off_t(f.pos);
}

// libmpg123's every rate, in float.
void AllowEveryRate(mpg123_handle* mh) {
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
}

// The rate the stream changes to, by its frames read once through (parsed,
// not decoded) from the current one; 0 when it keeps `firstRate`.
long OtherRate(mpg123_handle* mh, long firstRate) {
  long lastRate = firstRate;
  int r = MPG123_OK;
  do {
    mpg123_frameinfo2 info{};
    if (mpg123_info2(mh, &info) != MPG123_OK) break;
    // One frame at another rate is a damaged header, where the sound ends;
    // two in a row are another stream.
    if (info.rate != firstRate && info.rate == lastRate) return info.rate;
    lastRate = info.rate;
    r = mpg123_framebyframe_next(mh);
  } while (r == MPG123_OK || r == MPG123_NEW_FORMAT);
  return 0;
}

}  // namespace

HRESULT Mpg123Source::Open(const std::string& path, int outRate, std::unique_ptr<Mpg123Source>* out,
                           std::string* why) {
  out->reset();
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return ErrnoToHresult(errno, why);
  // A directory opens and then reads as an error; FIFOs and devices may never end.
  if (!S_ISREG(st.st_mode)) {
    *why = S_ISDIR(st.st_mode) ? "a folder" : "not a regular file";
    return E_ACCESSDENIED;
  }
  if (st.st_size == 0) {
    *why = "empty";
    return VFW_E_INVALID_FILE_FORMAT;
  }

  std::unique_ptr<Mpg123Source> s(new Mpg123Source());
  s->outRate_ = outRate;
  s->file_.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (s->file_.fd < 0) return ErrnoToHresult(errno, why);
  s->file_.size = st.st_size;
  s->file_.bytes.resize(kReadAhead);

  int err = MPG123_OK;
  s->mh_ = mpg123_new(nullptr, &err);
  if (!s->mh_) {
    *why = "out of memory";
    return E_OUTOFMEMORY;
  }
  // Strict: no hunting through junk for something that looks like a frame, and
  // tags are skipped rather than parsed into memory.
  mpg123_param(s->mh_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_RESYNC | MPG123_SKIP_ID3V2 | MPG123_GAPLESS, 0);
  mpg123_param(s->mh_, MPG123_RESYNC_LIMIT, 0, 0);
  AllowEveryRate(s->mh_);
  *why = WhatIsWrong(s->file_.fd);
  if (mpg123_replace_reader_handle(s->mh_, ReadBuffered, SeekBuffered, nullptr) != MPG123_OK ||
      mpg123_open_handle(s->mh_, &s->file_) != MPG123_OK) {
    return VFW_E_UNSUPPORTED_STREAM;
  }

  long rate = 0;
  int channels = 0, encoding = 0;
  int r = mpg123_getformat(s->mh_, &rate, &channels, &encoding);
  if (r != MPG123_OK) {
    // Nothing that parses as a frame: cut short, or not MPEG audio at all.
    off_t consumed = mpg123_tell_stream(s->mh_);
    if (consumed >= 0 && consumed < 4) {
      *why = "truncated or corrupt";
      return VFW_E_INVALID_FILE_FORMAT;
    }
    return VFW_E_UNSUPPORTED_STREAM;
  }
  if (rate <= 0 || (channels != 1 && channels != 2) || encoding != MPG123_ENC_FLOAT_32) {
    return VFW_E_UNSUPPORTED_STREAM;
  }
  if (const long otherRate = OtherRate(s->mh_, rate)) {
    *why = "the sample rate changes within the file (" + std::to_string(rate) + " Hz, then " +
           std::to_string(otherRate) + " Hz)";
    return VFW_E_UNSUPPORTED_STREAM;
  }
  mpg123_format_none(s->mh_);
  mpg123_format(s->mh_, rate, channels, MPG123_ENC_FLOAT_32);  // fixed from here on
  s->srcRate_ = rate;
  s->channels_ = channels;
  *why = "truncated or corrupt";
  const int64_t srcLength = s->Start();
  if (srcLength <= 0) return VFW_E_UNSUPPORTED_STREAM;
  s->length_ = ScaleSaturated(srcLength, outRate, rate, true);
  s->raw_.resize(std::max<size_t>(mpg123_outblock(s->mh_) / sizeof(float), 2304 * 2));
  s->buf_.resize((s->raw_.size() / channels + 2) * 2);

  // Playable means at least one frame decodes.
  if (!s->Fill()) return VFW_E_UNSUPPORTED_STREAM;
  why->clear();
  *out = std::move(s);
  return S_OK;
}

Mpg123Source::~Mpg123Source() {
  if (mh_) {
    mpg123_close(mh_);
    mpg123_delete(mh_);
  }
  if (file_.fd >= 0) close(file_.fd);
}

int64_t Mpg123Source::Start() {
  mpg123_close(mh_);
  long rate = 0;
  int channels = 0, encoding = 0;
  file_.pos = 0;
  if (mpg123_open_handle(mh_, &file_) != MPG123_OK || mpg123_getformat(mh_, &rate, &channels, &encoding) != MPG123_OK) {
    return -1;
  }
  // Every frame counted: neither a tag's count nor an estimate from the
  // file's size is believed. The scan also changes how mpg123 decodes a
  // damaged file, so every start has one. Scanned without gapless decoding,
  // which would otherwise give up the tag's trimming of the encoder's delay
  // and padding where the tag claims more frames than there are; the length
  // then has the trimming, as the decoding has.
  mpg123_param(mh_, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  const int scanned = mpg123_scan(mh_);
  mpg123_param(mh_, MPG123_ADD_FLAGS, MPG123_GAPLESS, 0);
  // The scan goes back to the start as it was made, without gapless
  // decoding: from there a damaged file's first play began elsewhere.
  if (scanned != MPG123_OK || mpg123_seek(mh_, 0, SEEK_SET) != 0) return -1;
  return mpg123_length(mh_);
}

int Mpg123Source::Decode(size_t frames) {
  int got = 0;
  // A bounded number of tries: mpg123 may return nothing for a frame it skips.
  for (int tries = 0; tries < 64 && !ended_; ++tries) {
    size_t done = 0;
    int r = mpg123_read(mh_, reinterpret_cast<unsigned char*>(raw_.data()), frames * size_t(channels_) * sizeof(float),
                        &done);
    got = int(done / sizeof(float) / size_t(channels_));
    // A later format change or a decoding error ends the sound where it stands.
    if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
      ended_ = true;
      damaged_ = r != MPG123_DONE;
    }
    if (r == MPG123_NEW_FORMAT) {
      long rate = 0;
      int ch = 0, enc = 0;
      mpg123_getformat(mh_, &rate, &ch, &enc);
      if (rate != srcRate_ || ch != channels_ || enc != MPG123_ENC_FLOAT_32) ended_ = damaged_ = true;
    }
    if (got > 0) return got;
  }
  if (!ended_) ended_ = damaged_ = true;
  return 0;
}

bool Mpg123Source::Fill() {
  if (ended_) return false;
  // Keep what is still needed (the frame at srcIndex_ and after), drop the rest.
  int64_t keepFrom = std::max(srcIndex_, bufBase_);
  int keep = int(std::max<int64_t>(0, bufBase_ + bufCount_ - keepFrom));
  if (keep > 0 && keepFrom != bufBase_) {
    std::memmove(buf_.data(), buf_.data() + (keepFrom - bufBase_) * 2, size_t(keep) * 2 * sizeof(float));
  }
  bufBase_ = keepFrom;
  bufCount_ = keep;

  const size_t room = std::min(raw_.size() / size_t(channels_), buf_.size() / 2 - size_t(bufCount_));
  const int frames = Decode(room);
  float* dst = buf_.data() + size_t(bufCount_) * 2;
  if (channels_ == 2) {
    std::memcpy(dst, raw_.data(), size_t(frames) * 2 * sizeof(float));
  } else {
    for (int i = 0; i < frames; ++i) dst[2 * i] = dst[2 * i + 1] = raw_[size_t(i)];
  }
  bufCount_ += frames;
  return frames > 0;
}

void Mpg123Source::Skip(int64_t srcFrames) {
  while (srcFrames > 0 && !ended_) {
    srcFrames -= Decode(size_t(std::min<int64_t>(srcFrames, int64_t(raw_.size()) / channels_)));
  }
}

int Mpg123Source::Read(float* out, int frames) {
  frames = int(std::clamp<int64_t>(length_ - outPos_, 0, frames));
  int made = 0;
  while (made < frames) {
    int64_t need = srcIndex_ + (acc_ != 0 ? 1 : 0);
    if (need >= bufBase_ + bufCount_ && !Fill()) {
      // At the very end the missing right-hand neighbour repeats the last frame.
      if (srcIndex_ >= bufBase_ + bufCount_) break;
    }
    if (srcRate_ == outRate_) {
      int n = int(std::min<int64_t>(frames - made, bufBase_ + bufCount_ - srcIndex_));
      std::memcpy(out + made * 2, buf_.data() + (srcIndex_ - bufBase_) * 2, size_t(n) * 2 * sizeof(float));
      made += n;
      srcIndex_ += n;
      continue;
    }
    while (made < frames) {
      int64_t i = srcIndex_ - bufBase_;
      if (i >= bufCount_) break;
      if (acc_ != 0 && i + 1 >= bufCount_ && !ended_) break;
      const float* a = buf_.data() + i * 2;
      const float* b = (i + 1 < bufCount_) ? a + 2 : a;
      float t = float(acc_) / float(outRate_);
      out[made * 2] = a[0] + (b[0] - a[0]) * t;
      out[made * 2 + 1] = a[1] + (b[1] - a[1]) * t;
      ++made;
      acc_ += srcRate_;
      srcIndex_ += acc_ / outRate_;
      acc_ %= outRate_;
    }
  }
  // Counted frames that did not decode (damaged, or the file breaking off)
  // are silence, so that every play lasts as long as the duration says.
  std::fill(out + made * 2, out + frames * 2, 0.0f);
  outPos_ += frames;
  return frames;
}

void Mpg123Source::Seek(int64_t frame) {
  frame = std::clamp<int64_t>(frame, 0, length_);
  if (frame == outPos_) return;  // a continuous read is already there
  const int64_t decoded = bufBase_ + bufCount_;  // where mpg123 stands
  outPos_ = frame;
  int64_t pos = frame * srcRate_;
  srcIndex_ = pos / outRate_;
  acc_ = pos % outRate_;
  bufBase_ = srcIndex_;
  bufCount_ = 0;
  if (frame == length_) return;
  // mpg123's own seeks resume with other samples than a continuous read
  // wherever the bit reservoir reaches back further than it decodes ahead,
  // and land elsewhere in free-format and joined files. So the decoding
  // goes on from where it stands, or starts again, and drops the surplus.
  if (ended_ || srcIndex_ < decoded) {
    // mpg123 does not decode reliably again once a frame has failed it, seek
    // or not: the file is opened afresh, and every replay stops at that frame
    // as the first play did.
    ended_ = false;
    if (damaged_ || mpg123_seek(mh_, 0, SEEK_SET) != 0) damaged_ = ended_ = Start() < 0;
    Skip(srcIndex_);
  } else {
    Skip(srcIndex_ - decoded);
  }
}

}  // namespace vxds
