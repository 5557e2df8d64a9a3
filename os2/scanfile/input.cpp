// A scan file's bytes read a piece at a time, gzip or zstd inflated on the way when the first bytes
// say so.
#include "input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace os2::scanfile {

namespace {
// Reads this large cost few calls, and a window moved to the front of the text is a small part.
constexpr std::size_t kRaw = 1 << 18;
constexpr std::size_t kBuf = 1 << 20;
// What the first read took in, before the file's kind was known, is the text's first piece.
static_assert(kBuf >= 4 * Input::kWindow && kBuf >= kRaw);

std::string ReadFailed() { return std::string("read failed: ") + std::strerror(errno); }
}  // namespace

Input::~Input() {
  if (zInit_) inflateEnd(&z_);
  if (zstd_) ZSTD_freeDStream(zstd_);
  if (ownFd_ && fd_ >= 0) close(fd_);
}

bool Input::Open(const std::string& path, std::string& error) {
  if (path == "-") return OpenFd(STDIN_FILENO, error);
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
  // A pipe may hand out fewer bytes than the magic numbers hold: read until they are in.
  while (rawEnd_ < 4 && !rawEof_) {
    ssize_t n = read(fd_, raw_.data() + rawEnd_, raw_.size() - rawEnd_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = error_ = ReadFailed();
      return false;
    }
    rawEnd_ += static_cast<std::size_t>(n);
    rawEof_ = n == 0;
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
    // What was read is the text itself.
    buf_.resize(kBuf);
    std::memcpy(buf_.data(), raw_.data(), rawEnd_);
    end_ = rawEnd_;
    plainEof_ = rawEof_;
    rawEnd_ = 0;
    std::vector<char>().swap(raw_);
  } else {
    buf_.resize(kBuf);
  }
  return true;
}

bool Input::ReadRaw() {
  rawBase_ += rawEnd_;
  rawPos_ = rawEnd_ = 0;
  while (true) {
    ssize_t n = read(fd_, raw_.data(), raw_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = ReadFailed();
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
  if (!Produce()) return -1;
  return static_cast<unsigned char>(buf_[pos_++]);
}

std::size_t Input::FillMore(std::size_t want) {
  while (end_ - pos_ < want) {
    if (failed()) break;
    if (pos_ > 0) {
      std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
      base_ += pos_;
      end_ -= pos_;
      pos_ = 0;
    }
    if (!Produce()) break;
  }
  return end_ - pos_;
}

bool Input::Produce() {
  const std::size_t had = end_;
  while (end_ == had) {
    if (codec_ == Codec::Plain) {
      if (plainEof_) return false;
      ssize_t n;
      do n = read(fd_, buf_.data() + end_, buf_.size() - end_);
      while (n < 0 && errno == EINTR);
      if (n < 0) {
        error_ = ReadFailed();
        return false;
      }
      if (n == 0) {
        plainEof_ = true;
        return false;
      }
      end_ += static_cast<std::size_t>(n);
      break;
    }
    if (rawPos_ == rawEnd_) {
      if (rawEof_) {
        if (!streamEnd_) error_ = std::string("the ") + kind_ + " stream ends early";
        return false;
      }
      if (!ReadRaw()) return false;
      continue;
    }
    if (codec_ == Codec::Gzip) {
      if (streamEnd_) {
        // A further gzip member follows: what gzip itself reads on.
        if (inflateReset(&z_) != Z_OK) {
          error_ = "gzip stream broken";
          return false;
        }
        streamEnd_ = false;
      }
      z_.next_in = reinterpret_cast<Bytef*>(raw_.data() + rawPos_);
      z_.avail_in = static_cast<uInt>(rawEnd_ - rawPos_);
      z_.next_out = reinterpret_cast<Bytef*>(buf_.data() + end_);
      z_.avail_out = static_cast<uInt>(buf_.size() - end_);
      int rc = inflate(&z_, Z_NO_FLUSH);
      rawPos_ = rawEnd_ - z_.avail_in;
      end_ = buf_.size() - z_.avail_out;
      if (rc == Z_STREAM_END) {
        streamEnd_ = true;
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        error_ = std::string("gzip data corrupt: ") + (z_.msg ? z_.msg : "error");
        return false;
      }
    } else {
      ZSTD_inBuffer in{raw_.data(), rawEnd_, rawPos_};
      ZSTD_outBuffer out{buf_.data(), buf_.size(), end_};
      std::size_t rc = ZSTD_decompressStream(zstd_, &out, &in);
      rawPos_ = in.pos;
      end_ = out.pos;
      if (ZSTD_isError(rc)) {
        // zstd tells no place within what it was given: the piece it was reading is passed.
        rawPos_ = rawEnd_;
        error_ = std::string("zstd data corrupt: ") + ZSTD_getErrorName(rc);
        return false;
      }
      streamEnd_ = rc == 0;
    }
  }
  return true;
}

}  // namespace os2::scanfile
