// What the Linux and the memory kernels share: record filling with its size checks, the path
// forms DosChDir takes, the attribute mask, and the search handle table.
#pragma once
#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "../api/doscalls.h"

namespace os2::dos::detail {

inline constexpr std::size_t kFindHeader = offsetof(FILEFINDBUF, achName);

// Writes one entry into a caller's record of cb bytes; nothing past cb is touched.
inline USHORT WriteFindBuf(PFILEFINDBUF pfb, USHORT cb, USHORT attr, ULONGLONG cbFile,
                           ULONGLONG cbAlloc, const char* name, std::size_t len) {
  if (len > 255 || kFindHeader + len + 1 > cb) return ERROR_BUFFER_OVERFLOW;
  FILEFINDBUF head{};
  head.cbFile = cbFile;
  head.cbFileAlloc = cbAlloc;
  head.attrFile = attr;
  head.cchName = static_cast<UCHAR>(len);
  auto* out = reinterpret_cast<char*>(pfb);
  std::memcpy(out, &head, kFindHeader);
  std::memcpy(out + kFindHeader, name, len);
  out[kFindHeader + len] = '\0';
  return NO_ERROR;
}

inline USHORT WriteAlloc(PBYTE pb, USHORT cb, ULONG idFileSystem, ULONG cSectorUnit,
                         ULONGLONG cUnit, ULONGLONG cUnitAvail, USHORT cbSector) {
  if (cb < sizeof(FSALLOCATE)) return ERROR_BUFFER_OVERFLOW;
  FSALLOCATE a{};
  a.idFileSystem = idFileSystem;
  a.cSectorUnit = cSectorUnit;
  a.cUnit = cUnit;
  a.cUnitAvail = cUnitAvail;
  a.cbSector = cbSector;
  std::memcpy(pb, &a, sizeof a);
  return NO_ERROR;
}

// Labels longer than 11 bytes are cut; the rest of the field is NULs.
inline USHORT WriteLabel(PBYTE pb, USHORT cb, std::string_view label) {
  if (cb < sizeof(FSINFO)) return ERROR_BUFFER_OVERFLOW;
  FSINFO info{};
  std::size_t n = label.size() < 11 ? label.size() : 11;
  std::memcpy(info.vol.szVolLabel, label.data(), n);
  info.vol.cch = static_cast<BYTE>(n);
  std::memcpy(pb, &info, sizeof info);
  return NO_ERROR;
}

// Cuts a label to at most 11 bytes without splitting a UTF-8 sequence.
inline std::string CutLabel(std::string_view label) {
  if (label.size() <= 11) return std::string(label);
  std::size_t n = 11;
  while (n > 0 && (static_cast<unsigned char>(label[n]) & 0xC0) == 0x80) --n;
  return std::string(label.substr(0, n));
}

// An entry is listed unless it carries an attribute the mask leaves out.
inline bool MaskAdmits(USHORT mask, USHORT attr) {
  constexpr USHORT kSelective = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;
  return (attr & kSelective & ~mask) == 0;
}

// "*.*" and "*" list everything; other patterns match with * and ? on the whole name.
inline bool MatchesAll(std::string_view pattern) { return pattern == "*.*" || pattern == "*"; }
bool PatternMatches(std::string_view pattern, std::string_view name);

// A DosChDir argument taken apart: "D:\A\B", "\A", "A\B", "..", "D:A". Both "\" and "/"
// separate; empty and "." components are dropped.
struct ChDirPath {
  USHORT drive = 0;  // 0: the current drive
  bool rooted = false;
  std::vector<std::string_view> parts;
};
bool ParseChDir(std::string_view path, ChDirPath& out);

// Search handles: 16 bits, HDIR_SYSTEM and HDIR_CREATE reserved; a freed handle goes to the back
// of the queue so a stale one is not handed out again soon.
template <class T>
class HandleTable {
 public:
  // The slot of an open handle, or null.
  T* Find(HDIR h) {
    if (h == HDIR_SYSTEM) return system_open_ ? &system_ : nullptr;
    std::size_t i = static_cast<std::size_t>(h) - kFirst;
    if (h < kFirst || i >= slots_.size() || !slots_[i].open) return nullptr;
    return &slots_[i].value;
  }
  // A new handle (HDIR_CREATE) or the given one reopened; 0 when none is left.
  HDIR Open(HDIR wanted) {
    if (wanted == HDIR_SYSTEM) {
      system_open_ = true;
      ++open_;
      return HDIR_SYSTEM;
    }
    std::size_t i;
    if (!free_.empty()) {
      i = free_.front();
      free_.pop_front();
    } else if (slots_.size() < kMax) {
      i = slots_.size();
      slots_.emplace_back();
    } else {
      return 0;
    }
    slots_[i].open = true;
    ++open_;
    return static_cast<HDIR>(i + kFirst);
  }
  void Close(HDIR h) {
    if (h == HDIR_SYSTEM) {
      if (system_open_) --open_;
      system_open_ = false;
      return;
    }
    std::size_t i = static_cast<std::size_t>(h) - kFirst;
    if (h < kFirst || i >= slots_.size() || !slots_[i].open) return;
    slots_[i].open = false;
    free_.push_back(i);
    --open_;
  }
  int OpenCount() const { return open_; }
  template <class F>
  void ForEachOpen(F f) {
    if (system_open_) f(system_);
    for (auto& s : slots_)
      if (s.open) f(s.value);
  }

 private:
  static constexpr HDIR kFirst = 2;
  static constexpr std::size_t kMax = 0xFFFE - kFirst;
  struct Slot {
    bool open = false;
    T value{};
  };
  std::vector<Slot> slots_;
  std::deque<std::size_t> free_;
  T system_{};
  bool system_open_ = false;
  int open_ = 0;
};

}  // namespace os2::dos::detail
