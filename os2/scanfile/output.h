// Where an export goes: standard output, or a file written beside its final name and renamed
// onto it only when whole, so that a stopped export leaves no part of a file. A name ending in
// ".gz" or ".zst" is compressed.
#pragma once
#include <zlib.h>
#include <zstd.h>

#include <string>
#include <vector>

namespace os2::scanfile {

class Output {
 public:
  Output() = default;
  ~Output();  // not committed: the temporary file goes
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool Open(const std::string& path, std::string& error);
  bool Write(const char* p, std::size_t n) {
    if (n <= buf_.capacity() - buf_.size()) {
      buf_.insert(buf_.end(), p, p + n);
      return true;
    }
    return Spill(p, n);
  }
  bool Write(std::string_view s) { return Write(s.data(), s.size()); }
  bool Put(char c) {
    if (buf_.size() < buf_.capacity()) {
      buf_.push_back(c);
      return true;
    }
    return Spill(&c, 1);
  }
  // Ends the stream and puts the file in place; false with error (the temporary file goes).
  bool Commit(std::string& error);
  const std::string& error() const { return error_; }
  // A write a signal breaks off gives up once *stop is set, so Ctrl+C ends even a write that
  // waits on a full pipe.
  void SetStop(const volatile int* stop) { stop_ = stop; }

 private:
  bool Spill(const char* p, std::size_t n);
  bool Flush(bool last);
  bool WriteRaw(const char* p, std::size_t n);
  enum class Codec { Plain, Gzip, Zstd } codec_ = Codec::Plain;
  int fd_ = -1;
  std::string path_, temp_;
  std::vector<char> buf_, out_;
  z_stream z_{};
  bool zInit_ = false;
  ZSTD_CStream* zstd_ = nullptr;
  std::string error_;
  const volatile int* stop_ = nullptr;
};

}  // namespace os2::scanfile
