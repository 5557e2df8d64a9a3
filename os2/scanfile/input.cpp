// A scan file's bytes read a piece at a time, gzip or zstd inflated on the way when the first bytes
// say so.
#include "input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace os2::scanfile {

namespace {
constexpr std::size_t kRaw = 1 << 16;
constexpr std::size_t kBuf = 1 << 18;
}  // namespace

Input::~Input() {
  if (zInit_) inflateEnd(&z_);
  if (zstd_) ZSTD_freeDStream(zstd_);
  if (ownFd_ && fd_ >= 0) close(fd_);
}

bool Input::Open(const std::string& path, std::string& error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  ownFd_ = true;
  return OpenFd(fd, error);
}

bool Input::OpenFd(int fd, std::string& error) {
  fd_ = fd;
  raw_.resize(kRaw);
  if (!ReadRaw()) {
    error = error_;
    return false;
  }
  const auto* b = reinterpret_cast<const unsigned char*>(raw_.data());
  if (rawEnd_ >= 2 && b[0] == 0x1f && b[1] == 0x8b) {
    codec_ = Codec::Gzip;
    kind_ = "gzip";
    if (inflateInit2(&z_, 15 + 16) != Z_OK) {
      error = "out of memory";
      return false;
    }
    zInit_ = true;
  } else if (rawEnd_ >= 4 && b[0] == 0x28 && b[1] == 0xb5 && b[2] == 0x2f && b[3] == 0xfd) {
    codec_ = Codec::Zstd;
    kind_ = "zstd";
    zstd_ = ZSTD_createDStream();
    if (!zstd_ || ZSTD_isError(ZSTD_initDStream(zstd_))) {
      error = "out of memory";
      return false;
    }
  }
  if (codec_ == Codec::Plain) {
    // The raw buffer is the text itself.
    buf_.swap(raw_);
    end_ = rawEnd_;
    rawEnd_ = 0;
  } else {
    buf_.resize(kBuf);
  }
  return true;
}

bool Input::ReadRaw() {
  rawPos_ = rawEnd_ = 0;
  while (true) {
    ssize_t n = read(fd_, raw_.data(), raw_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = std::string("read failed: ") + std::strerror(errno);
      return false;
    }
    rawEnd_ = static_cast<std::size_t>(n);
    rawEof_ = n == 0;
    return true;
  }
}

int Input::Refill() {
  if (failed()) return -1;
  base_ += end_;
  pos_ = end_ = 0;
  while (end_ == 0) {
    if (codec_ == Codec::Plain) {
      ssize_t n;
      do n = read(fd_, buf_.data(), buf_.size());
      while (n < 0 && errno == EINTR);
      if (n < 0) {
        error_ = std::string("read failed: ") + std::strerror(errno);
        return -1;
      }
      if (n == 0) return -1;
      end_ = static_cast<std::size_t>(n);
      break;
    }
    if (rawPos_ == rawEnd_) {
      if (rawEof_) {
        if (!streamEnd_) error_ = std::string("the ") + kind_ + " stream ends early";
        return -1;
      }
      if (!ReadRaw()) return -1;
      continue;
    }
    if (codec_ == Codec::Gzip) {
      if (streamEnd_) {
        // A further gzip member follows: what gzip itself reads on.
        if (inflateReset(&z_) != Z_OK) {
          error_ = "gzip stream broken";
          return -1;
        }
        streamEnd_ = false;
      }
      z_.next_in = reinterpret_cast<Bytef*>(raw_.data() + rawPos_);
      z_.avail_in = static_cast<uInt>(rawEnd_ - rawPos_);
      z_.next_out = reinterpret_cast<Bytef*>(buf_.data());
      z_.avail_out = static_cast<uInt>(buf_.size());
      int rc = inflate(&z_, Z_NO_FLUSH);
      rawPos_ = rawEnd_ - z_.avail_in;
      end_ = buf_.size() - z_.avail_out;
      if (rc == Z_STREAM_END) {
        streamEnd_ = true;
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        error_ = std::string("gzip data corrupt: ") + (z_.msg ? z_.msg : "error");
        return -1;
      }
    } else {
      ZSTD_inBuffer in{raw_.data(), rawEnd_, rawPos_};
      ZSTD_outBuffer out{buf_.data(), buf_.size(), 0};
      std::size_t rc = ZSTD_decompressStream(zstd_, &out, &in);
      rawPos_ = in.pos;
      end_ = out.pos;
      if (ZSTD_isError(rc)) {
        error_ = std::string("zstd data corrupt: ") + ZSTD_getErrorName(rc);
        return -1;
      }
      streamEnd_ = rc == 0;
    }
  }
  return static_cast<unsigned char>(buf_[pos_++]);
}

}  // namespace os2::scanfile
