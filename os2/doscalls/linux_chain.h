// Where a drive's current directory is on Linux: the levels from the drive's root down to it,
// the descriptors kept on the way and the path shown for it. Listings live elsewhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linux_fs.h"

namespace os2::dos::detail {

// The process's descriptor limit now.
std::size_t DescriptorLimit();
// What a walk itself holds at most besides the levels it keeps: the standard streams, the current
// directory, the one just left, one about to be entered and a few on the way up or down.
inline constexpr std::size_t kWalkFds = 12;
// Levels a chain keeps open under a descriptor limit: an eighth of it, a couple at least.
std::size_t KeptLevels(std::size_t limit);

// One level of a drive's current directory, from the root down.
struct Level {
  Identity id;
  uint64_t serial;      // tells this entering of the directory from any other
  std::size_t pathLen;  // length of the display path once here
  // The directory itself, kept open while a subdirectory is current, for as many levels as
  // descriptors allow: the way back up then needs no reopening, and deep trees still hold no
  // descriptor per level. Owned by the level alone: entering a directory costs no allocation.
  Fd kept;
};

// The levels down to the current directory and, unless it could not be reached again on the way
// up ("lost"), a descriptor of it, or of a directory below it to reach it from when needed.
struct Chain {
  // Levels kept open at least, and at most whatever the descriptor limit is.
  static constexpr std::size_t kKeptLevels = 2, kMostKeptLevels = 512;

  Fd cur;
  // cur is of the directory this many levels below the current one: above the kept levels the way
  // up is taken only once something needs the current directory itself, so walking back up a
  // deep chain whose listings are done costs nothing per level.
  std::size_t above = 0;
  std::size_t keep = kKeptLevels;  // levels whose descriptor is kept
  bool lost = false;
  bool curListed = false;     // cur's offset may have moved: rewind before reading
  Fd left;                    // the descriptor of the level just gone up from, to be closed
  std::vector<Level> levels;  // empty: not opened yet
  std::string path;           // "\A\B" for display; empty at the root

  // At the drive's root alone, as a new level of the given serial.
  USHORT Start(const std::string& root, uint64_t serial);
  // Down into fd, the directory of the given identity, entered by name.
  void Push(Fd fd, const Identity& id, std::string_view name, uint64_t serial);
  // ".." : the directory the current one was entered from, and never anything else, even when
  // the current one was moved or removed meanwhile. When that one is gone too, and mayLose, the
  // chain goes up all the same into a level without a descriptor, so a walk can go on above it;
  // mayLose also lets the reopening wait until Resolve.
  USHORT Up(const std::string& root, bool mayLose);
  // cur made the current directory's own, if it was left below it; lost if that cannot be.
  void Resolve(const std::string& root);
  // A descriptor of level depth for looking up its entries: the current one's or a kept one's
  // (borrowed), else one reopened into owned, up from the current directory or down from the
  // root.
  USHORT DirAt(const std::string& root, std::size_t depth, Fd& owned, int& fd);

  // Whether Up, Resolve and DirAt would touch no file system: the descriptors they need are held.
  bool UpIsQuiet(bool mayLose) const {
    if (levels.size() < 2) return true;
    return levels[levels.size() - 2].kept || (cur && mayLose);
  }
  bool Resolved() const { return above == 0 || !cur; }
  bool DirAtIsQuiet(std::size_t depth) const {
    if (depth >= levels.size()) return true;
    if (depth + 1 == levels.size()) return Resolved();
    return levels[depth].kept && Resolved();
  }

  // The name level i (1 and up) was entered by; the display path holds it whole, backslashes
  // in names included.
  std::string Name(std::size_t i) const {
    std::size_t from = levels[i - 1].pathLen + 1;
    return path.substr(from, levels[i].pathLen - from);
  }

 private:
  enum class Way { Reached, Lost, Nothing };
  // Level t opened again from the nearest level still held, else from the drive's root, down the
  // names the levels were entered by, each checked to be the directory it was.
  Way ReachDown(const std::string& root, std::size_t t, Fd& out) const;
};

// The drive's root, and its identity.
USHORT OpenRoot(const std::string& root, Fd& fd, Identity& id);

}  // namespace os2::dos::detail
