// The kernel seam: the Dos* calls of the face forward to the process's Kernel, which reads the
// real file system (the memory one for tests is in loaded_kernel.h).
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "../api/doscalls.h"
#include "exclusions.h"
#include "progress.h"

namespace os2::dos {

class Kernel {
 public:
  virtual ~Kernel() = default;
  virtual USHORT QCurDisk(PUSHORT pusDrive, PULONG pulMap) = 0;
  virtual USHORT QFSInfo(USHORT drive, USHORT level, PBYTE pb, USHORT cb) = 0;
  virtual USHORT SelectDisk(USHORT drive) = 0;
  virtual USHORT ChDir(PCSZ path) = 0;
  virtual USHORT FindFirst(PCSZ pattern, PHDIR phdir, USHORT attr, PFILEFINDBUF pfb, USHORT cb,
                           PUSHORT pcSearch) = 0;
  virtual USHORT FindNext(HDIR hdir, PFILEFINDBUF pfb, USHORT cb, PUSHORT pcSearch) = 0;
  virtual USHORT FindClose(HDIR hdir) = 0;
  // DosQFindNote. A kernel of file systems that keep no notes answers at once, for any handle.
  virtual USHORT FindNote(HDIR, PSZ pszNote, USHORT cbNote) {
    if (!pszNote || cbNote == 0) return ERROR_INVALID_PARAMETER;
    *pszNote = '\0';
    return NO_ERROR;
  }

  // For benchmarks: the most a read ahead has held at once since the kernel was made.
  struct HeldAhead {
    std::size_t listings = 0, bytes = 0;
  };
  virtual HeldAhead MostHeldAhead() const { return {}; }

  // What a listing knows of the entry the last DosFindFirst or DosFindNext handed out, beyond
  // its record, for a writer of scan files: false where the kernel keeps none.
  struct EntryDetail {
    ULONGLONG dev = 0, ino = 0;
    ULONGLONG size = 0, alloc = 0;  // the alloc even of a link counted already
    ULONG nlink = 0;
    bool looked = false;  // the entry's status could be had
    bool regular = false;
  };
  virtual bool LastEntry(EntryDetail&) const { return false; }

  // Drives read in the background (scan files): whether any is being read, so the window side
  // looks again now and then, and whether a drive has changed since it last asked (once).
  virtual bool Busy() const { return false; }
  virtual bool TakeChanged() { return false; }

  // What every later listing leaves out (FILE_EXCLUDED). A kernel that routes drives to others
  // shares its exclusions with them.
  detail::Exclusions& Exclusions() { return *exclusions_; }
  void ShareExclusions(Kernel& with) { with.exclusions_ = exclusions_; }

 private:
  std::shared_ptr<detail::Exclusions> exclusions_ = std::make_shared<detail::Exclusions>();
};

// Drives over Linux. With no directories: C: is the root file system, then every further real
// mounted file system in mount-table order, up to Z:, read again at every DosQCurDisk. With
// directories: C:, D:, ... are those directories, each a drive whose root is that directory.
//
// What the calls return when the file system fails them:
// - ERROR_PATH_NOT_FOUND: gone (also on a server), a link where a directory was, a directory
//   swapped for another between its listing and its entering; a listing begun in, or one still
//   open for, a level that could not be reached again on the way up; ".." at the root, or when
//   not even the drive's root can be reached.
// - ERROR_ACCESS_DENIED: a directory that may not be opened, listed or searched. It is listed all
//   the same (FILE_DIRECTORY); entering it or listing it fails.
// - ERROR_DIRECTORY: a name that is not a directory. ERROR_FILENAME_EXCED_RANGE: a name too long.
// - ERROR_NOT_READY: no medium, or its server does not answer. ERROR_GEN_FAILURE: an input/output
//   error, a damaged file system, anything else.
// - ERROR_NOT_ENOUGH_MEMORY, ERROR_TOO_MANY_OPEN_FILES, ERROR_NO_MORE_SEARCH_HANDLES: the
//   process ran short, no fault of one directory.
// A directory that fails after its listing costs only a failure of that directory: never one of
// its parent's listing, and ".." from it still works.
//
// A scan reads with threads threads, the walk's own one included: the others read the
// directories below the one being listed ahead of it. 1 reads nothing ahead; 0 takes
// DefaultScanThreads(), and up to kMostScanThreads in all while reads wait on the disk. What the
// calls return is the same whatever the number.
inline constexpr unsigned kMostScanThreads = 16;
// Measured on a 15-core machine: warm, 8 to 12 read a small tree as fast, and past 8 each thread
// more costs more time of the processors than it saves of the clock.
inline constexpr unsigned kBestScanThreads = 8;
// The processors the process may use (its CPU mask, cut to its control group's CPU quota),
// at most kBestScanThreads.
unsigned DefaultScanThreads();
// The process's Kernel (the Platform's): the Linux one over the mounted drives unless another
// was installed.
Kernel& ProcessKernel();
std::unique_ptr<Kernel> MakeLinuxKernel(std::vector<std::string> directories, unsigned threads = 0);
// The same with the mount table read from mountTable instead of /proc/self/mountinfo.
std::unique_ptr<Kernel> MakeLinuxKernel(std::vector<std::string> directories,
                                        std::string mountTable);
std::unique_ptr<Kernel> MakeLinuxKernel(std::vector<std::string> directories,
                                        std::string mountTable, unsigned threads);

}  // namespace os2::dos
