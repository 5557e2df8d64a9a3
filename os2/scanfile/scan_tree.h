// A scanned tree as a stream of entries, depth first: what the scan-file readers give, what the
// writer of ncdu's export takes, and what the in-memory drive is built from.
#pragma once
#include <cstdint>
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

// A name that can stand in a directory: not empty, ".", "..", nor holding "/" or NUL, and at
// most 255 bytes.
inline bool IsEntryName(std::string_view n) {
  if (n.empty() || n.size() > 255 || n == "." || n == "..") return false;
  // One pass: find_first_of would look for each of the two bytes at every byte of the name.
  for (char c : n)
    if (c == '/' || c == '\0') return false;
  return true;
}

}  // namespace os2::scanfile
