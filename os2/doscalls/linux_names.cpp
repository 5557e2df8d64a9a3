// A directory's names read from its descriptor into one packed block.
#include "linux_names.h"

#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "../text/names.h"
#include "linux_aside.h"

namespace os2::dos::detail {

namespace {

// The blocks of kBlock bytes this thread let go of, for its next listings. Let go of when the
// thread ends by a key's destructor: a thread-local destructor would take memory to register,
// and glibc ends the process when there is none.
constexpr std::size_t kMostSpare = 64;
constexpr std::size_t kClosed = SIZE_MAX;
struct Spare {
  char* blocks[kMostSpare];
  std::size_t count;
  bool registered;
};
thread_local constinit Spare tlSpare = {};

void LetSpareGo(void* p) {
  auto* spare = static_cast<Spare*>(p);
  for (std::size_t i = 0; i < spare->count; ++i) std::free(spare->blocks[i]);
  spare->count = kClosed;
}

bool Registered() {
  if (tlSpare.registered) return true;
  static pthread_key_t key;
  static const bool made = pthread_key_create(&key, LetSpareGo) == 0;
  tlSpare.registered = made && pthread_setspecific(key, &tlSpare) == 0;
  return tlSpare.registered;
}

}  // namespace

void NameBuf::Keep(char* p, std::size_t cap) noexcept {
  if (cap == kBlock && tlSpare.count < kMostSpare && Registered()) {
    tlSpare.blocks[tlSpare.count++] = p;
    return;
  }
  std::free(p);
}

bool NameBuf::Append(unsigned char type, const char* name, std::size_t len) {
  if (cap_ - size_ < len + 3) {
    if (cap_ == 0 && len + 3 <= kBlock && tlSpare.count > 0 && tlSpare.count != kClosed) {
      p_ = tlSpare.blocks[--tlSpare.count];
      cap_ = kBlock;
      return Append(type, name, len);
    }
    std::size_t cap = std::max<std::size_t>(cap_ ? cap_ * 2 : kBlock, size_ + len + 3);
    // Large blocks are mapped, so growing one moves pages rather than copying them.
    auto* p = static_cast<char*>(std::realloc(p_, cap));
    if (!p) return false;
    p_ = p;
    cap_ = cap;
  }
  p_[size_++] = static_cast<char>(type);
  p_[size_++] = static_cast<char>(len < kMeasured ? len : kMeasured);
  std::memcpy(p_ + size_, name, len);
  p_[size_ + len] = '\0';
  size_ += len + 1;
  return true;
}

void NameBuf::Shrink() {
  if (size_ == 0) {
    clear();
    return;
  }
  if (cap_ - size_ < 4096) return;
  if (auto* p = static_cast<char*>(std::realloc(p_, size_))) {
    p_ = p;
    cap_ = size_;
  }
}

int ReadDirNames(int fd, NameBuf& out, std::size_t most) {
  out.clear();
  alignas(8) char chunk[32768];
  std::size_t count = 0;
  for (;;) {
    ssize_t n = aside::Getdents64(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;  // ENOENT: removed since it was opened
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      auto* e = reinterpret_cast<const dirent64*>(chunk + at);
      at += e->d_reclen;
      const char* name = e->d_name;
      if (text::IsDotName(name)) continue;
      if (++count > most) return E2BIG;
      if (!out.Append(e->d_type, name, std::strlen(name))) return ENOMEM;
    }
  }
  out.Shrink();
  return 0;
}

}  // namespace os2::dos::detail
