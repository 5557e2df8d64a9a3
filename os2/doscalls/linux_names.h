// A directory's names as read on Linux: packed records in one block, read straight from the
// directory's descriptor, and a walk over them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace os2::dos::detail {

// One name of a listing: its type byte, the name, and where it and the next one begin.
struct NameRecord {
  std::size_t at = 0;  // offset of the record
  unsigned char type = 0;
  const char* name = nullptr;
  std::size_t len = 0;
  std::size_t next() const { return at + len + 3; }
};

// A directory's names as read: each a type byte, a length byte, the name and its NUL, "." and
// ".." left out. The length is the name's up to 254; 255 says "measure it" (no Linux name is
// longer than 255 bytes), so handing out a name never measures it.
class NameBuf {
 public:
  NameBuf() = default;
  NameBuf(NameBuf&& o) noexcept : p_(o.p_), size_(o.size_), cap_(o.cap_) {
    o.p_ = nullptr;
    o.size_ = o.cap_ = 0;
  }
  NameBuf& operator=(NameBuf&& o) noexcept {
    if (this != &o) {
      Release(p_, cap_);
      p_ = o.p_;
      size_ = o.size_;
      cap_ = o.cap_;
      o.p_ = nullptr;
      o.size_ = o.cap_ = 0;
    }
    return *this;
  }
  ~NameBuf() { Release(p_, cap_); }
  const char* data() const { return p_; }
  std::size_t size() const { return size_; }
  void clear() {
    Release(p_, cap_);
    p_ = nullptr;
    size_ = cap_ = 0;
  }
  // false: no memory, nothing lost.
  bool Append(unsigned char type, const char* name, std::size_t len);
  void Shrink();

  // The record at offset at, which is below size().
  NameRecord At(std::size_t at) const {
    const char* name = p_ + at + 2;
    std::size_t len = static_cast<unsigned char>(p_[at + 1]);
    if (len == kMeasured) len = std::strlen(name);
    return {at, static_cast<unsigned char>(p_[at]), name, len};
  }
  static constexpr std::size_t kMeasured = 255;

  // Most directories' names fit the first block. Such blocks are kept for reuse on the thread
  // that lets them go: one listing after another then costs no allocation, and a block another
  // thread filled is not handed back to that thread's heap.
  static constexpr std::size_t kBlock = 4096;

  // The records in order, from any record's offset on.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = NameRecord;
    using difference_type = std::ptrdiff_t;
    using pointer = const NameRecord*;
    using reference = const NameRecord&;
    Iterator() = default;
    Iterator(const NameBuf* buf, std::size_t at) : buf_(buf) { Load(at); }
    const NameRecord& operator*() const { return rec_; }
    const NameRecord* operator->() const { return &rec_; }
    Iterator& operator++() {
      Load(rec_.next());
      return *this;
    }
    Iterator operator++(int) {
      Iterator was = *this;
      ++*this;
      return was;
    }
    bool operator==(const Iterator& o) const { return rec_.at == o.rec_.at; }

   private:
    void Load(std::size_t at) {
      if (at < buf_->size_)
        rec_ = buf_->At(at);
      else
        rec_ = {buf_->size_};
    }
    const NameBuf* buf_ = nullptr;
    NameRecord rec_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size_}; }
  Iterator From(std::size_t at) const { return {this, at}; }
  std::size_t Count() const { return static_cast<std::size_t>(std::distance(begin(), end())); }

 private:
  // Most names let go of are none at all: moved from, or never read.
  static void Release(char* p, std::size_t cap) noexcept {
    if (p) Keep(p, cap);
  }
  static void Keep(char* p, std::size_t cap) noexcept;
  char* p_ = nullptr;
  std::size_t size_ = 0, cap_ = 0;
};

// The names of the directory fd from its start, read a piece at a time straight into out, so
// that a huge directory costs its names and not its kernel records too. errno on failure;
// E2BIG when it has more than most names.
int ReadDirNames(int fd, NameBuf& out, std::size_t most = SIZE_MAX);

}  // namespace os2::dos::detail
