// The walk of a drive through a kernel into a tree stream, in ncdu's terms: links, other file
// systems, exclusions and directories that could not be read as its export writes them.
#include "walk.h"

#include <sys/stat.h>

#include <vector>

#include "../text/names.h"

namespace os2::scanfile {

namespace {

constexpr USHORT kAll = FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM | FILE_EXCLUDED;

// One directory being listed.
struct Level {
  HDIR hdir = HDIR_CREATE;
  uint64_t dev = 0;
};

bool IsDirectoryOnly(USHORT rc) {
  return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND || rc == ERROR_ACCESS_DENIED ||
         rc == ERROR_DIRECTORY || rc == ERROR_NOT_READY || rc == ERROR_GEN_FAILURE ||
         rc == ERROR_FILENAME_EXCED_RANGE;
}

// The walk down and up the listings open: each step answers the last listing call (rc_, and
// its entry in f_) and makes the next.
class Walk {
 public:
  Walk(dos::Kernel& k, Sink& sink, WalkResult& result) : k_(k), sink_(sink), result_(result) {}
  bool Run(const std::string& rootPath);

 private:
  bool Fail(USHORT rc) {
    result_.rc = rc ? rc : ERROR_GEN_FAILURE;
    return false;
  }
  void Next() {
    c_ = 1;
    rc_ = k_.FindNext(levels_.back().hdir, &f_, sizeof f_, &c_);
  }
  bool LeaveListing();
  bool TakeEntry();
  bool WriteExcluded(Entry& e);
  bool WriteFile(Entry& e);
  bool WriteDirectory(Entry& e);
  bool Enter(Entry& e, uint64_t dev);
  bool WriteUnread(Entry& e, USHORT rc);

  dos::Kernel& k_;
  Sink& sink_;
  WalkResult& result_;
  std::vector<Level> levels_;
  FILEFINDBUF f_;
  USHORT c_ = 1;
  USHORT rc_ = NO_ERROR;
  dos::Kernel::EntryDetail d_;
};

bool Walk::Run(const std::string& rootPath) {
  struct stat st;
  if (lstat(rootPath.c_str(), &st) != 0) return Fail(ERROR_PATH_NOT_FOUND);
  if (USHORT rc = k_.SelectDisk(3)) return Fail(rc);
  if (USHORT rc = k_.ChDir("\\")) return Fail(rc);
  Entry root;
  root.name = rootPath;
  root.asize = static_cast<uint64_t>(st.st_size);
  root.dsize = static_cast<uint64_t>(st.st_blocks) * 512;
  root.dev = st.st_dev;
  root.hasDev = true;

  levels_.resize(1);
  levels_[0].dev = root.dev;
  rc_ = k_.FindFirst("*", &levels_[0].hdir, kAll, &f_, sizeof f_, &c_);
  if (rc_ != NO_ERROR && rc_ != ERROR_NO_MORE_FILES) {
    if (rc_ == ERROR_INTERRUPT || !IsDirectoryOnly(rc_)) return Fail(rc_);
    // The root itself unreadable: a tree of one directory, unread, as ncdu writes it.
    root.readError = true;
    ++result_.unread;
    k_.FindClose(levels_[0].hdir);
    return (sink_.Directory(root) && sink_.End()) || Fail(ERROR_GEN_FAILURE);
  }
  if (!sink_.Directory(root)) return Fail(ERROR_GEN_FAILURE);
  while (!levels_.empty()) {
    if (rc_ == ERROR_INTERRUPT) return Fail(rc_);
    if (!(rc_ != NO_ERROR ? LeaveListing() : TakeEntry())) return false;
  }
  return true;
}

// The listing at the bottom is over: closed, its directory ended, and on with the one above.
bool Walk::LeaveListing() {
  if (rc_ != ERROR_NO_MORE_FILES) {
    if (!IsDirectoryOnly(rc_)) return Fail(rc_);
    // Broken off after it began: what it gave stays, its entry already written.
    ++result_.unread;
  }
  k_.FindClose(levels_.back().hdir);
  levels_.pop_back();
  if (!sink_.End()) return Fail(ERROR_GEN_FAILURE);
  if (levels_.empty()) return true;
  if ((rc_ = k_.ChDir(".."))) return Fail(rc_);
  Next();
  return true;
}

bool Walk::TakeEntry() {
  if (!text::IsDotName(f_.achName)) {
    Entry e;
    e.name = std::string_view(f_.achName, f_.cchName);
    if (!k_.LastEntry(d_)) d_ = {};
    e.asize = d_.looked ? d_.size : f_.cbFile;
    e.dsize = d_.looked ? d_.alloc : f_.cbFileAlloc;
    if (f_.attrFile & FILE_EXCLUDED) {
      if (!WriteExcluded(e)) return false;
    } else if (!(f_.attrFile & FILE_DIRECTORY)) {
      if (!WriteFile(e)) return false;
    } else {
      return WriteDirectory(e);
    }
  }
  Next();
  return true;
}

// As ncdu writes what its --exclude leaves out: named, with no figures; a directory keeps its
// form, as ncdu keeps that of a cache directory.
bool Walk::WriteExcluded(Entry& e) {
  e.asize = e.dsize = 0;
  e.excluded = "pattern";
  const bool ok =
      (f_.attrFile & FILE_DIRECTORY) ? sink_.Directory(e) && sink_.End() : sink_.File(e);
  return ok || Fail(ERROR_GEN_FAILURE);
}

bool Walk::WriteFile(Entry& e) {
  if (d_.looked && d_.nlink > 1) {
    e.hlnkc = true;
    e.hasIno = true;
    e.ino = d_.ino;
    e.nlink = d_.nlink;
  }
  e.notreg = d_.looked && !d_.regular;
  return sink_.File(e) || Fail(ERROR_GEN_FAILURE);
}

// Entered, unless it is where another file system is mounted.
bool Walk::WriteDirectory(Entry& e) {
  const uint64_t parentDev = levels_.back().dev;
  if (d_.looked && d_.dev != parentDev) {
    e.hasDev = true;
    e.dev = d_.dev;
  }
  if (!(f_.attrFile & FILE_SYSTEM)) return Enter(e, d_.looked ? d_.dev : parentDev);
  // Another file system mounted here: not entered, as ncdu -x leaves it. ncdu 1.18 writes
  // "othfs" but reads only the documented "otherfs" as this, so that is written. A mount of the
  // drive's own file system (a bind mount) is left out too, so that its data is not counted
  // twice, but it is no other file system: it is written as what it is, which ncdu shows as
  // excluded.
  e.asize = e.dsize = 0;
  e.excluded = d_.looked && d_.dev == parentDev ? "bindmount" : "otherfs";
  if (!sink_.Directory(e) || !sink_.End()) return Fail(ERROR_GEN_FAILURE);
  Next();
  return true;
}

// Its listing begun, the walk goes on below with its first entry; one that cannot be entered
// or listed is written as unread and the walk goes on beside it.
bool Walk::Enter(Entry& e, uint64_t dev) {
  if (USHORT rc = k_.ChDir(f_.achName)) {
    if (!WriteUnread(e, rc)) return false;
    Next();
    return true;
  }
  Level next;
  next.dev = dev;
  c_ = 1;
  // The listing's first entry waits in f_ until the directory's own entry is out.
  std::string name(e.name);
  const USHORT rcList = k_.FindFirst("*", &next.hdir, kAll, &f_, sizeof f_, &c_);
  e.name = name;
  if (rcList == ERROR_NO_MORE_FILES || rcList == NO_ERROR) {
    if (!sink_.Directory(e)) return Fail(ERROR_GEN_FAILURE);
    levels_.push_back(next);
    rc_ = rcList;
    return true;
  }
  k_.FindClose(next.hdir);
  if (!WriteUnread(e, rcList)) return false;
  if ((rc_ = k_.ChDir(".."))) return Fail(rc_);
  Next();
  return true;
}

// A directory the walk could not read: written so, unless the failure is not the directory's
// alone (a stop, or the kernel itself failing).
bool Walk::WriteUnread(Entry& e, USHORT rc) {
  if (rc == ERROR_INTERRUPT || !IsDirectoryOnly(rc)) return Fail(rc);
  e.readError = true;
  ++result_.unread;
  return (sink_.Directory(e) && sink_.End()) || Fail(ERROR_GEN_FAILURE);
}

}  // namespace

bool WalkKernel(dos::Kernel& k, const std::string& rootPath, Sink& sink, WalkResult& result) {
  Walk walk(k, sink, result);
  return walk.Run(rootPath);
}

}  // namespace os2::scanfile
