// Drives whose trees are loaded into memory: a scan file's drive in a real run, and the exact,
// repeatable drives of the tests and the fuzz targets.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel.h"

namespace os2::dos {

// Volumes and directory trees in memory; for tests, with failures injected on demand.
class LoadedKernel final : public Kernel {
 public:
  // Kept small: a scan file's tree is a hundred million of them. A node is 8 bytes, followed
  // by what its entry needs of: a directory's links (its next sibling, its last child), its
  // allocation (when the length does not give it), its date (when known), and then its name.
  // A file's next sibling, and a directory's first child, is the node made right after it, as
  // a scan file gives them, or is kept aside. So are what few entries need (injected
  // failures, links, sizes or dates past 32 bits). The tree is walked, and sizes and dates are
  // read and set, through the kernel (First, After, AllocOf, SetFigures...).
  struct Node {
    std::uint32_t length = 0;  // in bytes, when not wide
    std::uint32_t attr : 12;   // FILE_DIRECTORY for directories, plus FILE_HIDDEN/FILE_SYSTEM...
    std::uint32_t dotEntries : 1;  // directories other than a root list "." and ".." first
    std::uint32_t linked : 1;      // has a further link (AddLink)
    std::uint32_t faulty : 1;      // has Faults
    std::uint32_t wide : 1;        // its sizes and date are kept aside
    std::uint32_t holds : 1;       // made as a directory: has room for links, size and date
    std::uint32_t far : 1;         // a file's next sibling, a directory's first child, aside
    std::uint32_t sized : 3;       // how the allocation is had (the kernel's Sized)
    std::uint32_t dated : 1;       // has room for a date
    std::uint32_t drive : 5;       // whose nodes it is among
    // The widest date a scan file's entry keeps; a date past it is kept as this.
    static constexpr LONGLONG kMostTime = (LONGLONG(1) << 38) - 1;

   private:
    friend class LoadedKernel;
    std::uint32_t tag : 4;  // its note among its drive's (SetTag); 0: none

   public:
    std::string_view name() const;  // bytes, as listed

    Node()
        : attr(0),
          dotEntries(1),
          linked(0),
          faulty(0),
          wide(0),
          holds(0),
          far(0),
          sized(0),
          dated(0),
          drive(0),
          tag(0) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
  };
  // Failures of one directory, struck at every scan. DosChDir into it returns rcEnter,
  // DosFindFirst in it rcList, and the failNextAt-th DosFindNext of each listing of it rcNext
  // (that call hands out nothing; the next one goes on). 0: none.
  struct Faults {
    unsigned failNextAt = 0;
    USHORT rcEnter = 0;
    USHORT rcList = 0;
    USHORT rcNext = 0;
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

  LoadedKernel();
  ~LoadedKernel() override;

  // A drive in the map, answering queries, with an empty root directory (no "." or "..").
  Volume& AddDrive(USHORT drive);
  Volume& Drive(USHORT drive);
  void RemoveDrive(USHORT drive);           // out of the map, its tree gone
  void SetInMap(USHORT drive, bool inMap);  // the map bit alone
  void SetDriveMapRc(USHORT rc);            // DosQCurDisk returns rc (the map still filled)

  Node& Root(USHORT drive);
  Node& AddDir(Node& parent, std::string_view name, USHORT attr = FILE_DIRECTORY);
  // A directory with its own figures at once: its node has room for what they need, no more.
  Node& AddDir(Node& parent, std::string_view name, ULONGLONG cbAlloc, ULONGLONG cbLength,
               LONGLONG tLastWrite, USHORT attr = FILE_DIRECTORY);
  Node& AddFile(Node& parent, std::string_view name, ULONGLONG cbAlloc, USHORT attr = 0);
  // A file with all its figures at once: its node has room for what they need, no more.
  Node& AddFile(Node& parent, std::string_view name, ULONGLONG cbAlloc, ULONGLONG cbLength,
                LONGLONG tLastWrite, USHORT attr = 0);
  // A further link to file (a file entry, on any drive). A file of several links gives its
  // allocation and length at the first link a scan of its drive meets and 0 at the others; a scan
  // of a drive begins with a listing of the drive's root.
  Node& AddLink(Node& parent, std::string_view name, Node& file);
  Faults& FaultsOf(Node& dir);  // made on first use
  // A directory's children in listing order: the first, the one after c (null past the
  // last), the i-th (null past the last), how many.
  Node* First(const Node& dir) const;
  Node* After(const Node& dir, const Node* c) const;
  Node* Child(const Node& dir, std::size_t i) const;
  std::size_t ChildCount(const Node& dir) const;
  // Takes out the children pred holds for (they stay the kernel's until their drive goes).
  void RemoveChildren(Node& dir, const std::function<bool(const Node&)>& pred);
  // A node's allocated bytes, length and date; AddFile makes the length the allocation. A
  // directory's own are given with the entry naming it, a root's with its "." if it lists one.
  ULONGLONG AllocOf(const Node& n) const;
  ULONGLONG LengthOf(const Node& n) const;
  LONGLONG TimeOf(const Node& n) const;
  void SetAlloc(Node& n, ULONGLONG cb);
  void SetLength(Node& n, ULONGLONG cb);
  void SetTime(Node& n, LONGLONG t);
  void SetFigures(Node& n, ULONGLONG cbAlloc, ULONGLONG cbLength, LONGLONG t);  // all three

  // A short note an entry may carry (an S3 object's storage class), a few bits of its node
  // naming one of its drive's texts: a scan file holds millions of entries and a handful of
  // notes. Tag numbers text among the drive's, adding it; 0 for an empty text, or when the
  // drive holds kMostTags already (the entry then has none).
  static constexpr unsigned kMostTags = 15;
  unsigned Tag(USHORT drive, std::string_view text);
  void SetTag(Node& n, unsigned tag);           // a number Tag gave for n's drive; 0: none
  std::string_view TagOf(const Node& n) const;  // its note; empty: none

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
  USHORT FindNote(HDIR hdir, PSZ pszNote, USHORT cbNote) override;

 private:
  bool Report();  // tells the progress hook; false: stop
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace os2::dos
