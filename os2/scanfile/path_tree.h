// A tree gathered from full paths that come in any order, as the storage systems' own reports list
// their objects, then given depth first to a Sink. Holds a few dozen bytes an entry, never the
// report itself.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scan_tree.h"

namespace os2::scanfile {

class PathTree {
 public:
  struct Figures {
    uint64_t asize = 0, dsize = 0;
    uint64_t ino = 0;
    int64_t mtime = 0;    // 0 not known; where paths meet, the latest
    bool hasIno = false;  // links are told by the same inode at two paths
    bool notreg = false;
    // An object store's: the object's storage class (a number StorageClass gave; 0 not known),
    // and which of its key's versions the row is. The versions of a key are one file, whose
    // note tells its classes and whether it is deleted.
    uint8_t storageClass = 0;
    enum Version : uint8_t { kCurrent, kNoncurrent, kDeleteMarker, kNoncurrentMarker };
    Version version = kCurrent;
  };

  // The number of a storage class's name, for Figures; 0 for an empty name, or past 254 names.
  uint8_t StorageClass(std::string_view name);

  // The components of path split on '/', empty ones passed by; a name that cannot stand in a
  // directory is %-escaped or cut. A file at a path seen again adds its figures to the first
  // (an object's versions); a file where a directory is adds them to the directory's own.
  // false with why() past the entries this tree can number.
  bool AddFile(std::string_view path, const Figures& f);
  // The directory at path (made, with those above it), its own figures added.
  bool AddDir(std::string_view path, const Figures& f);

  // Gives the tree to sink, the root named root. With collapse, the directories above the
  // first that holds more than one entry are taken into the root's name (a file system's
  // mount point, named in every path), root then that name. false: the sink stopped, with why.
  bool Emit(std::string& root, bool collapse, Sink& sink, std::string& why);

  uint64_t entries() const { return files_.size() + dirs_.size(); }
  const std::string& why() const { return why_; }

 private:
  struct Dir {
    const char* name;
    uint32_t nameLen;
    uint32_t parent;
    uint64_t asize, dsize;
    int64_t mtime;
  };
  struct File {
    const char* name;
    uint32_t nameLen;
    uint32_t dir;
    uint64_t asize, dsize;
    uint64_t ino;
    int64_t mtime;
    bool hasIno, notreg;
    // Of its versions: the current one's class, the noncurrent ones' (kSeveral where they
    // differ), and which kinds of version there are (kLive, ...).
    uint8_t cls, olderCls, versions;
  };
  static constexpr uint8_t kSeveral = 255;
  static constexpr uint8_t kLive = 1, kDeleted = 2, kOlder = 4;
  static void Merge(File& into, const File& from);
  std::string_view NoteOf(const File& f);
  struct Key {
    uint32_t parent;
    std::string_view name;
    bool operator==(const Key& o) const { return parent == o.parent && name == o.name; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<std::string_view>()(k.name) * 31 + k.parent;
    }
  };

  void Own(Dir& d, const Figures& f);
  bool Place(std::string_view path, bool leafIsDir, std::string_view& leaf, uint32_t& dir);
  bool Child(uint32_t parent, std::string_view name, uint32_t& out);
  const char* Store(std::string_view name);

  // Names live in chunks that never move, so the lookup's keys stay valid.
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t chunkUsed_ = 0, chunkSize_ = 0;
  std::vector<Dir> dirs_{Dir{"", 0, 0, 0, 0, 0}};
  std::vector<File> files_;
  std::unordered_map<Key, uint32_t, KeyHash> lookup_;
  // The directory of the last path, for the run of paths in one directory most reports give.
  std::string lastDir_;
  uint32_t lastIndex_ = 0;
  bool haveLast_ = false;
  std::string name_, why_;
  std::vector<std::string> classes_;
  std::unordered_map<uint32_t, std::string> notes_;  // by class, older class and versions
};

}  // namespace os2::scanfile
