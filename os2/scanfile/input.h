// The bytes of a scan file, plain, gzip or zstd (told by the file's first bytes), read a piece
// at a time so that no file is ever held whole. Read once, front to back: a pipe serves as well
// as a file.
#pragma once
#include <zlib.h>
#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace os2::scanfile {

// A hex digit's value, -1 for any other byte: what the escapes of every format (\uXXXX, %XX)
// are read with.
inline int HexDigit(int c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}

class Input {
 public:
  Input() = default;
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Opens path ("-": standard input, not closed here); false with error.
  bool Open(const std::string& path, std::string& error);
  // A descriptor of the caller's, not closed here.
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
  // The byte ahead bytes after the next one (ahead < kWindow), read but not taken; -1 past the
  // end.
  int PeekAt(std::size_t ahead) {
    return Fill(ahead + 1) > ahead ? static_cast<unsigned char>(Here()[ahead]) : -1;
  }
  // At least want bytes (want <= kWindow) ready in one piece, fewer only where the text ends
  // first; the bytes not yet taken may move. How many are ready.
  static constexpr std::size_t kWindow = 1 << 14;
  std::size_t Fill(std::size_t want) { return end_ - pos_ >= want ? end_ - pos_ : FillMore(want); }
  // The bytes read and not yet taken (none only at the end or on a fault), for scanning a run
  // of them at once; Take(n) takes n of them.
  std::size_t Ready() {
    if (pos_ == end_ && Peek() < 0) return 0;
    return end_ - pos_;
  }
  const char* Here() const { return buf_.data() + pos_; }
  void Take(std::size_t n) { pos_ += n; }

  // Of the byte Get returns next, in the text.
  uint64_t Offset() const { return base_ + pos_; }
  // For a compressed file: how far into the file itself the decoder has read.
  uint64_t CompressedOffset() const { return rawBase_ + rawPos_; }
  bool compressed() const { return codec_ != Codec::Plain; }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  const char* kind() const { return kind_; }  // "", "gzip" or "zstd"

 private:
  int Refill();
  std::size_t FillMore(std::size_t want);
  bool Produce();  // more bytes after end_; false at the end or on a fault
  bool ReadRaw();
  int fd_ = -1;
  bool ownFd_ = false;
  enum class Codec { Plain, Gzip, Zstd } codec_ = Codec::Plain;
  const char* kind_ = "";
  std::vector<char> raw_, buf_;
  std::size_t rawPos_ = 0, rawEnd_ = 0, pos_ = 0, end_ = 0;
  uint64_t base_ = 0, rawBase_ = 0;
  bool rawEof_ = false, streamEnd_ = false, plainEof_ = false;
  std::string error_;
  z_stream z_{};
  bool zInit_ = false;
  ZSTD_DStream* zstd_ = nullptr;
};

}  // namespace os2::scanfile
