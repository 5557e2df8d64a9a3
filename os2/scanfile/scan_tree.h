// A scanned tree as a stream of entries, depth first: what the scan-file readers give, what the
// writer of ncdu's export takes, and what the in-memory drive is built from.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace os2::scanfile {

struct Entry {
  std::string_view name;  // the file system's bytes; the root's is the path scanned
  uint64_t asize = 0;     // apparent size, bytes
  uint64_t dsize = 0;     // disk usage, bytes
  uint64_t dev = 0, ino = 0;
  uint32_t nlink = 0;
  int64_t mtime = 0;    // seconds since 1970 of the last change; 0 not known
  bool hasDev = false;  // dev is given (on a directory: it differs from its parent's)
  bool hasIno = false;
  bool hlnkc = false;  // one of several links to the inode: counted once by dev and ino
  bool notreg = false;
  bool readError = false;
  std::string_view excluded;  // not entered, and why ("othfs", "pattern", ...); empty: entered
  // What the report says of a file beyond its figures, a line or a few for its fly-over (an S3
  // object's storage class and versions); empty: nothing. A report has a handful of them.
  std::string_view note;
};

// The receiver of a tree. false from any call stops the reading, with why().
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool Directory(const Entry& e) = 0;  // its children follow, up to the matching End
  virtual bool File(const Entry& e) = 0;
  virtual bool End() = 0;
  virtual std::string why() const { return "stopped"; }
};

// What a scan file says of itself.
struct Facts {
  std::string format;  // "ncdu JSON" or "QDirStat cache"
  std::string progname, progver;
  int64_t timestamp = 0;  // seconds since the epoch; 0 unknown
  std::string root;       // the path that was scanned
  std::string label;      // the drive's name where the file's says nothing ("manifest.json")
};

// Why a scan file could not be read, and where: offset counts the bytes of its text, after any
// decompression; of a compressed file, compressed tells how far into the file itself its
// decoder had read by then.
struct Fault {
  std::string what;
  uint64_t offset = 0;
  bool hasOffset = false;
  const char* codec = "";  // "gzip", "zstd"; "" for a plain file
  uint64_t compressed = 0;
};

// Deeper than any real tree can be walked: a file nesting deeper is not a scan.
inline constexpr unsigned kMostDepth = 100000;

// Eight bytes of text looked at as one word.
namespace word {
inline constexpr uint64_t kOnes = 0x0101010101010101, kTops = 0x8080808080808080;
inline uint64_t Load(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
// The top bit of each zero byte of w, and perhaps of bytes above the first (a borrow runs upward
// only from a zero byte), so the lowest bit set marks the first zero byte.
constexpr uint64_t Zeros(uint64_t w) { return (w - kOnes) & ~w & kTops; }
constexpr uint64_t Bytes(unsigned char b) { return kOnes * b; }
}  // namespace word

// Not empty, ".", nor "..", and at most 255 bytes: what a name must be beside its bytes.
inline bool IsEntryShape(std::string_view n) {
  return !n.empty() && n.size() <= 255 && n != "." && n != "..";
}

// A name that can stand in a directory: of that shape, and holding no "/" or NUL.
inline bool IsEntryName(std::string_view n) {
  if (!IsEntryShape(n)) return false;
  // One pass, a word at a time: find_first_of would look for each byte at every byte.
  auto clean = [](uint64_t w) { return !(word::Zeros(w) | word::Zeros(w ^ word::Bytes('/'))); };
  const char* p = n.data();
  const std::size_t size = n.size();
  if (size < 8) {
    // The name's bytes in a word of harmless ones.
    uint64_t w = word::Bytes('.');
    std::memcpy(&w, p, size);
    return clean(w);
  }
  // Whole words, the last of them over the one before where the name is no multiple of eight.
  for (std::size_t i = 0; i + 8 < size; i += 8)
    if (!clean(word::Load(p + i))) return false;
  return clean(word::Load(p + size - 8));
}

}  // namespace os2::scanfile
