// The bytes of a scan file, plain, gzip or zstd (told by the file's first bytes), read a piece
// at a time so that no file is ever held whole.
#pragma once
#include <zlib.h>
#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace os2::scanfile {

class Input {
 public:
  Input() = default;
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Opens path (a descriptor's fd, when fd >= 0: not closed here); false with error.
  bool Open(const std::string& path, std::string& error);
  bool OpenFd(int fd, std::string& error);

  // The next byte, or -1 at the end or on a fault (failed() then tells).
  int Get() {
    if (pos_ < end_) return static_cast<unsigned char>(buf_[pos_++]);
    return Refill();
  }
  int Peek() {
    if (pos_ < end_) return static_cast<unsigned char>(buf_[pos_]);
    int c = Refill();
    if (c >= 0) --pos_;
    return c;
  }
  // Of the byte Get returns next.
  uint64_t Offset() const { return base_ + pos_; }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  const char* kind() const { return kind_; }  // "", "gzip" or "zstd"

 private:
  int Refill();
  bool ReadRaw();
  int fd_ = -1;
  bool ownFd_ = false;
  enum class Codec { Plain, Gzip, Zstd } codec_ = Codec::Plain;
  const char* kind_ = "";
  std::vector<char> raw_, buf_;
  std::size_t rawPos_ = 0, rawEnd_ = 0, pos_ = 0, end_ = 0;
  uint64_t base_ = 0;
  bool rawEof_ = false, streamEnd_ = false;
  std::string error_;
  z_stream z_{};
  bool zInit_ = false;
  ZSTD_DStream* zstd_ = nullptr;
};

}  // namespace os2::scanfile
