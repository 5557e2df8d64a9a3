// An export's bytes written, compressed when the name asks, into a file beside the final one that
// is renamed onto it only when whole.
#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace os2::scanfile {

namespace {
constexpr std::size_t kBuf = 1 << 18;
bool EndsWith(const std::string& s, const char* tail) {
  std::size_t n = std::strlen(tail);
  return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
}
}  // namespace

Output::~Output() {
  if (zInit_) deflateEnd(&z_);
  if (zstd_) ZSTD_freeCStream(zstd_);
  if (!temp_.empty()) {
    if (fd_ >= 0) close(fd_);
    unlink(temp_.c_str());
  }
}

bool Output::Open(const std::string& path, std::string& error) {
  path_ = path;
  buf_.reserve(kBuf);
  if (path == "-") {
    fd_ = STDOUT_FILENO;
  } else {
    if (EndsWith(path, ".gz")) codec_ = Codec::Gzip;
    if (EndsWith(path, ".zst")) codec_ = Codec::Zstd;
    // Beside the file, so that the rename stays on its file system.
    std::string t = path + ".XXXXXX";
    std::vector<char> name(t.begin(), t.end());
    name.push_back('\0');
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
      error = std::strerror(errno);
      return false;
    }
    temp_ = name.data();
    // What a new file of the user's would be, not mkstemp's 0600.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
  }
  if (codec_ == Codec::Gzip) {
    if (deflateInit2(&z_, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      error = "out of memory";
      return false;
    }
    zInit_ = true;
  } else if (codec_ == Codec::Zstd) {
    zstd_ = ZSTD_createCStream();
    if (!zstd_ || ZSTD_isError(ZSTD_initCStream(zstd_, 3))) {
      error = "out of memory";
      return false;
    }
  }
  if (codec_ != Codec::Plain) out_.resize(kBuf);
  return true;
}

bool Output::WriteRaw(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd_, p, n);
    if (w < 0 && errno == EINTR && !(stop_ && *stop_)) continue;
    if (w < 0) {
      error_ = std::strerror(errno);
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool Output::Flush(bool last) {
  if (!error_.empty()) return false;
  if (codec_ == Codec::Plain) {
    bool ok = WriteRaw(buf_.data(), buf_.size());
    buf_.clear();
    return ok;
  }
  if (codec_ == Codec::Gzip) {
    z_.next_in = reinterpret_cast<Bytef*>(buf_.data());
    z_.avail_in = static_cast<uInt>(buf_.size());
    int rc;
    do {
      z_.next_out = reinterpret_cast<Bytef*>(out_.data());
      z_.avail_out = static_cast<uInt>(out_.size());
      rc = deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) {
        error_ = "gzip failed";
        return false;
      }
      if (!WriteRaw(out_.data(), out_.size() - z_.avail_out)) return false;
    } while (z_.avail_out == 0 || (last && rc != Z_STREAM_END));
  } else {
    ZSTD_inBuffer in{buf_.data(), buf_.size(), 0};
    while (true) {
      ZSTD_outBuffer out{out_.data(), out_.size(), 0};
      std::size_t rc = ZSTD_compressStream2(zstd_, &out, &in, last ? ZSTD_e_end : ZSTD_e_continue);
      if (ZSTD_isError(rc)) {
        error_ = std::string("zstd failed: ") + ZSTD_getErrorName(rc);
        return false;
      }
      if (!WriteRaw(out_.data(), out.pos)) return false;
      if (last ? rc == 0 : in.pos == in.size) break;
    }
  }
  buf_.clear();
  return true;
}

bool Output::Spill(const char* p, std::size_t n) {
  while (n > 0) {
    std::size_t room = buf_.capacity() - buf_.size();
    std::size_t k = n < room ? n : room;
    buf_.insert(buf_.end(), p, p + k);
    p += k;
    n -= k;
    if (buf_.size() == buf_.capacity() && !Flush(false)) return false;
  }
  return true;
}

bool Output::Commit(std::string& error) {
  bool ok = Flush(true);
  if (ok && !temp_.empty()) {
    if (fsync(fd_) != 0 && errno != EINVAL) {
      error_ = std::strerror(errno);
      ok = false;
    }
    if (close(fd_) != 0 && ok) {
      error_ = std::strerror(errno);
      ok = false;
    }
    fd_ = -1;
    if (ok && rename(temp_.c_str(), path_.c_str()) != 0) {
      error_ = std::strerror(errno);
      ok = false;
    }
    if (ok) temp_.clear();
  }
  if (!ok) error = error_;
  return ok;
}

}  // namespace os2::scanfile
