// Volumes and directory trees held in memory, for exact tests of the program and for fuzzing;
// never part of a real run.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "kernel.h"

namespace os2::dos {

// Volumes and directory trees in memory, with failures injected on demand.
class MemoryKernel final : public Kernel {
 public:
  // Laid out widest first, so that a tree of a million entries (a scan file's) costs no padding.
  struct Node {
    std::string name;                             // bytes, as listed
    std::vector<std::unique_ptr<Node>> children;  // in listing order
    // Allocated bytes and the length (AddFile makes it the allocation); a directory's own are
    // given with the entry naming it, a root's with its "." if it lists one.
    ULONGLONG cbAlloc = 0;
    ULONGLONG cbFile = 0;
    // Files: the file this entry names, shared by all its links (AddLink); 0 for directories.
    ULONGLONG idFile = 0;
    // Directories: failures of this one directory, struck at every scan. DosChDir into it
    // returns rcEnter, DosFindFirst in it rcList, and the failNextAt-th DosFindNext of each
    // listing of it rcNext (that call hands out nothing; the next one goes on). 0: none.
    unsigned failNextAt = 0;
    USHORT attr = 0;  // FILE_DIRECTORY for directories, plus FILE_HIDDEN/FILE_SYSTEM...
    USHORT rcEnter = 0;
    USHORT rcList = 0;
    USHORT rcNext = 0;
    bool dotEntries = true;  // directories other than a root list "." and ".." first

    Node() = default;
    Node(Node&&) = default;
    Node& operator=(Node&&) = default;
    // Frees the subtree without recursing: a chain can be 100,000 levels deep.
    ~Node();
  };
  struct Volume {
    ULONG idFileSystem = 0;
    ULONG cSectorUnit = 4;
    ULONGLONG cUnit = 10000;
    ULONGLONG cUnitAvail = 2500;
    ULONGLONG cUnitReserved = 0;  // free units only root may take (level 4)
    USHORT cbSector = 512;
    std::string label;   // at most 11 bytes are returned
    USHORT rcAlloc = 0;  // non-zero: the level 1 query fails with it
    USHORT rcLabel = 0;  // non-zero: the level 2 query fails with it
    // Level 3: where the drive lives on the host.
    std::string root;
    BYTE named = 0;  // FSROOT's fNamed
    std::string device;
    std::string fsType;
  };
  enum class Op { Any, QCurDisk, QFSInfo, SelectDisk, ChDir, FindFirst, FindNext, FindClose };

  MemoryKernel();
  ~MemoryKernel() override;

  // A drive in the map, answering queries, with an empty root directory (no "." or "..").
  Volume& AddDrive(USHORT drive);
  Volume& Drive(USHORT drive);
  void RemoveDrive(USHORT drive);           // out of the map, its tree gone
  void SetInMap(USHORT drive, bool inMap);  // the map bit alone
  void SetDriveMapRc(USHORT rc);            // DosQCurDisk returns rc (the map still filled)

  Node& Root(USHORT drive);
  Node& AddDir(Node& parent, const std::string& name, USHORT attr = FILE_DIRECTORY);
  Node& AddFile(Node& parent, const std::string& name, ULONGLONG cbAlloc, USHORT attr = 0);
  // A further link to file (a file entry, on any drive). A file of several links gives its
  // allocation and length at the first link a scan of its drive meets and 0 at the others; a scan
  // of a drive begins with a listing of the drive's root.
  Node& AddLink(Node& parent, const std::string& name, Node& file);

  // The nth call of the kind (1 = the next one, counted from now; Op::Any counts every call)
  // returns rc instead of doing anything.
  void FailCall(Op op, unsigned nth, USHORT rc);
  unsigned Calls(Op op = Op::Any) const;  // calls made so far
  int OpenSearches() const;               // listings begun and not yet closed
  USHORT CurrentDrive() const;
  std::string CurrentDir(USHORT drive) const;  // e.g. "\\" or "\\A\\B"

  // Kernel
  USHORT QCurDisk(PUSHORT pusDrive, PULONG pulMap) override;
  USHORT QFSInfo(USHORT drive, USHORT level, PBYTE pb, USHORT cb) override;
  USHORT SelectDisk(USHORT drive) override;
  USHORT ChDir(PCSZ path) override;
  USHORT FindFirst(PCSZ pattern, PHDIR phdir, USHORT attr, PFILEFINDBUF pfb, USHORT cb,
                   PUSHORT pcSearch) override;
  USHORT FindNext(HDIR hdir, PFILEFINDBUF pfb, USHORT cb, PUSHORT pcSearch) override;
  USHORT FindClose(HDIR hdir) override;

 private:
  bool Report();  // tells the progress hook; false: stop
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace os2::dos
