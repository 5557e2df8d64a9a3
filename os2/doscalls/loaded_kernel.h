// Drives whose trees are loaded into memory: a scan file's drive in a real run, and the exact,
// repeatable drives of the tests and the fuzz targets.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel.h"

namespace os2::dos {

// Volumes and directory trees in memory; for tests, with failures injected on demand.
class LoadedKernel final : public Kernel {
 public:
  // Laid out widest first and kept small: a scan file's tree is a million of them. What few
  // entries need (injected failures, links) is kept aside, in the kernel.
  struct Node {
    // Children in listing order, held as a ring through `next` (the last child's leads back to
    // the first): two pointers an entry where a vector of them cost a pointer more per child
    // and three per directory. Nodes are owned by the kernel.
    Node* last = nullptr;  // the last child; null: none
    Node* next = nullptr;  // the next sibling; from the last child, the first
    // Allocated bytes and the length (AddFile makes it the allocation); a directory's own are
    // given with the entry naming it, a root's with its "." if it lists one.
    ULONGLONG cbAlloc = 0;
    ULONGLONG cbFile = 0;
    // One word for the rest: a scan file's tree is ten million of these.
    USHORT attr : 12;          // FILE_DIRECTORY for directories, plus FILE_HIDDEN/FILE_SYSTEM...
    LONGLONG tLastWrite : 39;  // seconds since 1970 (some 8,000 years either way); 0 not known
    bool dotEntries : 1;       // directories other than a root list "." and ".." first
    bool linked : 1;           // has a further link (AddLink)
    bool faulty : 1;           // has Faults
    bool named : 1;            // its name follows it in the kernel's store (a root has none)
    USHORT drive : 5;          // whose nodes it is among
    // The widest tLastWrite holds; a date past it is kept as this.
    static constexpr LONGLONG kMostTime = (LONGLONG(1) << 38) - 1;

   private:
    friend class LoadedKernel;
    USHORT tag : 4;  // its note among its drive's (SetTag); 0: none

   public:
    std::string_view name() const;  // bytes, as listed

    Node()
        : attr(0),
          tLastWrite(0),
          dotEntries(true),
          linked(false),
          faulty(false),
          named(false),
          drive(0),
          tag(0) {}

    Node* First() const { return last ? last->next : nullptr; }
    // The child after c, null past the last.
    Node* After(const Node* c) const { return !last || c == last ? nullptr : c->next; }
    Node* Child(std::size_t i) const;  // null past the last
    std::size_t ChildCount() const;
    void Append(Node& c);
    // Takes out the children pred holds for (they stay the kernel's until their drive goes).
    template <class Pred>
    void RemoveChildren(Pred pred) {
      Node* kept = nullptr;  // the last child kept so far
      Node* first = nullptr;
      for (Node* c = First(); c;) {
        Node* n = After(c);
        if (!pred(*c)) {
          if (kept)
            kept->next = c;
          else
            first = c;
          kept = c;
        }
        c = n;
      }
      if (kept) kept->next = first;
      last = kept;
    }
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
  Node& AddFile(Node& parent, std::string_view name, ULONGLONG cbAlloc, USHORT attr = 0);
  // A further link to file (a file entry, on any drive). A file of several links gives its
  // allocation and length at the first link a scan of its drive meets and 0 at the others; a scan
  // of a drive begins with a listing of the drive's root.
  Node& AddLink(Node& parent, std::string_view name, Node& file);
  Faults& FaultsOf(Node& dir);  // made on first use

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
