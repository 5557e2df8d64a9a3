// Scan files as drives: a file's tree built in the memory kernel as it is read, and the kernel that
// routes each drive to the file's tree or to the host's, reading a file again when it has changed.
#include "scan_drive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "../doscalls/drive_numbers.h"
#include "../doscalls/kernel_common.h"
#include "../doscalls/notice.h"
#include "readers.h"

namespace os2::scanfile {

namespace {

using Node = dos::LoadedKernel::Node;

// ncdu writes "pattern" for what its --exclude and --exclude-caches leave out.
bool IsPatternExcluded(const Entry& e) { return e.excluded == "pattern"; }

LONGLONG TimeOf(const Entry& e) {
  return std::clamp<LONGLONG>(e.mtime, -Node::kMostTime, Node::kMostTime);
}

// Builds the tree in the kernel as the reader goes.
class Builder final : public Sink {
 public:
  Builder(dos::LoadedKernel& k, Node& root, LoadProgress* progress, const Input& in)
      : k_(k), root_(root), progress_(progress), in_(in) {}

  bool Directory(const Entry& e) override {
    Node* n;
    uint64_t dev;
    if (open_.empty()) {
      n = &root_;
      dev = e.dev;
      // No listing names the root: its own space comes with its ".", as on a real drive.
      n->dotEntries = true;
      k_.SetFigures(*n, e.dsize, e.asize, TimeOf(e));
    } else {
      // With its own blocks, for counting them where the kernel does.
      n = &k_.AddDir(*open_.back().node, e.name, e.dsize, e.asize, TimeOf(e));
      dev = e.hasDev ? e.dev : open_.back().dev;
    }
    // Left out by a pattern where it was scanned, it is left out here as one of ours would be;
    // any other reason (another file system) is a directory not entered.
    if (IsPatternExcluded(e) && !open_.empty())
      n->attr |= FILE_EXCLUDED;
    else if (!e.excluded.empty())
      n->attr |= FILE_SYSTEM;
    open_.push_back({n, dev, e.readError});
    ++directories_;
    return Add(e.dsize);
  }

  bool File(const Entry& e) override {
    Node& parent = *open_.back().node;
    std::string_view name(e.name);
    if (IsPatternExcluded(e)) {
      k_.AddFile(parent, name, 0, FILE_EXCLUDED);
      return true;
    }
    if (e.hlnkc && e.hasIno) {
      const uint64_t dev = e.hasDev ? e.dev : open_.back().dev;
      auto [it, fresh] = links_.try_emplace({dev, e.ino}, nullptr);
      if (!fresh) {
        k_.AddLink(parent, name, *it->second);
        return true;
      }
      it->second = &k_.AddFile(parent, name, e.dsize, e.asize, TimeOf(e));
      Note(*it->second, e);
      return Add(e.dsize);
    }
    Note(k_.AddFile(parent, name, e.dsize, e.asize, TimeOf(e)), e);
    return Add(e.dsize);
  }

  bool End() override {
    Open o = open_.back();
    open_.pop_back();
    if (o.readError) {
      // Not read whole where it was scanned: its listing breaks off after what it has, so the
      // scan counts it unread, as it would have counted it there.
      unsigned listed = 0;
      for (const Node* c = k_.First(*o.node); c; c = k_.After(*o.node, c))
        if (!(c->attr & FILE_SYSTEM)) ++listed;
      if (o.node == &root_ || !k_.First(*o.node)) {
        if (o.node != &root_) k_.FaultsOf(*o.node).rcList = ERROR_ACCESS_DENIED;
      } else {
        dos::LoadedKernel::Faults& f = k_.FaultsOf(*o.node);
        f.failNextAt = listed + 2;  // past ".." and every entry
        f.rcNext = ERROR_ACCESS_DENIED;
      }
    }
    return true;
  }

  std::string why() const override { return why_; }
  uint64_t total() const { return total_; }
  uint64_t unit() const { return sizes_ % 512 == 0 ? 512 : 1; }

 private:
  bool Add(uint64_t n) {
    sizes_ |= n;
    if (progress_ && (++entries_ & 4095) == 0) {
      progress_->entries = entries_;
      progress_->directories = directories_;
      progress_->bytes = in_.compressed() ? in_.CompressedOffset() : in_.Offset();
      if (progress_->stop) {
        why_ = "stopped";
        return false;
      }
    }
    // No total past 2^62 bytes: no file system holds that, and sums stay clear of wrapping.
    if (n > (uint64_t(1) << 62) - total_) {
      why_ = "sizes adding up to more than 4 EiB";
      return false;
    }
    total_ += n;
    return true;
  }
  // A report has a handful of notes: each is looked up among those met, the last one first.
  void Note(Node& n, const Entry& e) {
    if (e.note.empty()) return;
    if (last_ >= notes_.size() || notes_[last_].first != e.note) {
      last_ = 0;
      while (last_ < notes_.size() && notes_[last_].first != e.note) ++last_;
      if (last_ == notes_.size()) {
        // Past the kinds a drive keeps, a later one keeps its first line where it can.
        unsigned tag = k_.Tag(root_.drive, e.note);
        if (!tag && e.note.find('\n') != std::string_view::npos)
          tag = k_.Tag(root_.drive, e.note.substr(0, e.note.find('\n')));
        // So many kinds that the drive keeps none of the later ones: no more remembered here.
        if (notes_.size() >= 4 * dos::LoadedKernel::kMostTags) {
          last_ = 0;
          if (tag) k_.SetTag(n, tag);
          return;
        }
        notes_.emplace_back(e.note, tag);
      }
    }
    if (notes_[last_].second) k_.SetTag(n, notes_[last_].second);
  }
  struct Open {
    Node* node;
    uint64_t dev;
    bool readError;
  };
  dos::LoadedKernel& k_;
  Node& root_;
  std::vector<Open> open_;
  std::map<std::pair<uint64_t, uint64_t>, Node*> links_;
  LoadProgress* progress_;
  const Input& in_;
  uint64_t entries_ = 0, directories_ = 0;
  uint64_t sizes_ = 0;  // every size or'd: its low bits tell the unit they share
  uint64_t total_ = 0;
  std::string why_;
  std::vector<std::pair<std::string, unsigned>> notes_;  // each with its tag, 0 for none
  std::size_t last_ = 0;
};

std::string BaseName(const std::string& path) {
  std::size_t s = path.rfind('/');
  return s == std::string::npos ? path : path.substr(s + 1);
}

}  // namespace

std::string Shown(const std::string& path) { return path == "-" ? "standard input" : path; }

std::string LabelOf(const std::string& path) {
  if (path == "-") return "stdin";
  std::string n = BaseName(path);
  for (const char* tail : {".gz", ".zst", ".json", ".cache", ".ncdu"}) {
    std::size_t k = std::strlen(tail);
    if (n.size() > k && n.compare(n.size() - k, k, tail) == 0) n.resize(n.size() - k);
  }
  return dos::detail::CutLabel(n);
}

std::string Provenance(const std::string& path, const Facts& facts) {
  std::string s = Shown(path);
  if (!facts.progname.empty()) s += ", " + facts.progname;
  if (!facts.progver.empty()) s += " " + facts.progver;
  if (facts.timestamp > 0) {
    std::time_t t = static_cast<std::time_t>(facts.timestamp);
    std::tm tm;
    char b[32];
    if (gmtime_r(&t, &tm) && std::strftime(b, sizeof b, "%Y-%m-%d %H:%M UTC", &tm))
      s += std::string(", ") + b;
  }
  return s;
}

bool LoadScanFile(dos::LoadedKernel& k, USHORT drive, const std::string& path, Facts& facts,
                  Fault& fault, LoadProgress* progress) {
  k.AddDrive(drive);
  Input in;
  Builder b(k, k.Root(drive), progress, in);
  facts = Facts{};
  bool ok;
  try {
    std::string error;
    ok = in.Open(path, error);
    if (!ok)
      fault.what = error;
    else
      ok = ReadScanInput(in, path, b, facts, fault);
  } catch (const std::bad_alloc&) {
    // A tree larger than memory: refused whole, never half a total.
    fault = Fault{"not enough memory for the tree", 0, false};
    ok = false;
  }
  if (!ok) {
    k.RemoveDrive(drive);
    return false;
  }
  dos::LoadedKernel::Volume& v = k.Drive(drive);
  // Units of 512 bytes where every size is a whole number of them (what du and ncdu count in),
  // else of a byte: a coarser unit would lose what lies below a whole one at every entry.
  const uint64_t unit = b.unit();
  v.cSectorUnit = 1;
  v.cbSector = static_cast<USHORT>(unit);
  v.cUnit = b.total() / unit;
  v.cUnitAvail = 0;
  v.label = facts.label.empty() ? LabelOf(path) : dos::detail::CutLabel(facts.label);
  v.root = facts.root;
  v.named = FSROOT_SCANFILE;
  v.device = Provenance(path, facts);
  v.fsType = facts.format;
  return true;
}

namespace {

// One reading of a scan file, on a thread of its own, into a kernel of its own: what the window
// thread takes over once done is set.
struct Load {
  LoadProgress progress;
  uint64_t size = 0;  // the file's length; 0 for a pipe
  dos::LoadedKernel kernel;
  bool ok = false;
  Facts facts;
  Fault fault;
  std::mutex m;
  std::condition_variable cv;
  bool done = false;  // under m
};

struct FileDrive {
  std::string path;
  USHORT drive = 0;
  bool stream = false;  // a pipe: read once
  // The last whole reading; null while none is (being read, or failed).
  std::shared_ptr<dos::LoadedKernel> tree;
  std::shared_ptr<Load> load;  // under way, or done and not yet taken over
  std::thread thread;
  // What the file was when it was last read (or failed), to tell a change.
  struct stat seen {};
  bool tried = false;
};

struct Route {
  std::shared_ptr<dos::LoadedKernel> keep;  // a tree read again stays for the searches open in it
  dos::Kernel* kernel = nullptr;
  HDIR hdir = 0;
};

std::string Megabytes(uint64_t b) {
  char s[32];
  std::snprintf(s, sizeof s, "%.1f MB", static_cast<double>(b) / 1e6);
  return s;
}

class DriveMapKernel final : public dos::Kernel {
 public:
  DriveMapKernel(std::unique_ptr<dos::Kernel> host, std::vector<std::string> files)
      : host_(std::move(host)) {
    ShareExclusions(*host_);
    for (auto& f : files) files_.emplace_back(std::make_unique<FileDrive>())->path = std::move(f);
  }

  ~DriveMapKernel() override {
    for (auto& f : files_) {
      if (!f->thread.joinable()) continue;
      f->load->progress.stop = true;
      // A pipe whose writer never ends may hold its reader in read() for good: the thread
      // keeps what it uses and goes with the process.
      std::unique_lock<std::mutex> lock(f->load->m);
      if (f->load->done) {
        lock.unlock();
        f->thread.join();
      } else {
        lock.unlock();
        f->thread.detach();
      }
    }
  }

  USHORT QCurDisk(PUSHORT pusDrive, PULONG pulMap) override {
    USHORT cur;
    ULONG map = 0;
    USHORT rc = host_->QCurDisk(&cur, &map);
    if (!pusDrive || !pulMap) return ERROR_INVALID_PARAMETER;
    const bool again = placed_;
    if (!placed_) {
      USHORT next = dos::kDriveC;
      for (USHORT d = dos::kDriveC; d <= dos::kDriveZ; ++d)
        if (map & (1UL << (d - 1))) next = d + 1;
      for (auto& f : files_) {
        f->drive = next <= dos::kDriveZ ? next++ : 0;
        if (!f->drive) dos::Notify("No drive letter is left for the scan file " + Shown(f->path));
      }
      placed_ = true;
    }
    for (auto& f : files_) {
      if (!f->drive) continue;
      if (again && f->stream && f->tree && !f->load)
        dos::Notify("The scan file " + Shown(f->path) +
                    " is a pipe, read once: it cannot be read again. Its drive shows what was "
                    "read then.");
      Refresh(*f);
      map &= ~(1UL << (f->drive - 1));
      if (f->tree || f->load) map |= 1UL << (f->drive - 1);
    }
    *pulMap = map;
    *pusDrive = current_ ? current_ : cur;
    return rc;
  }

  USHORT QFSInfo(USHORT drive, USHORT level, PBYTE pb, USHORT cb) override {
    if (drive == 0) drive = Current();
    FileDrive* f = FileAt(drive);
    if (!f) return host_->QFSInfo(drive, level, pb, cb);
    // A reading's fault is told where the table asks for the figures once the window is up
    // (its first survey lists the drive as being read, whatever the reading's speed), never
    // from a fly-over.
    if (level == FSIL_ALLOC && windowUp_) TakeOver(*f);
    if (f->load && Done(*f->load) && (f->load->ok || windowUp_)) {
      if (!f->load->ok) return ERROR_INVALID_DRIVE;
      return f->load->kernel.QFSInfo(drive, level, pb, cb);
    }
    if (f->tree) return f->tree->QFSInfo(drive, level, pb, cb);
    if (!f->load) return ERROR_INVALID_DRIVE;
    // Being read for the first time: listed, its figures not known yet, its fly-over saying
    // how far the reading has come.
    switch (level) {
      case FSIL_ALLOC:
        return ERROR_NOT_RESPONDING;
      case FSIL_VOLSER:
        return dos::detail::WriteLabel(pb, cb, LabelOf(f->path));
      case FSIL_ROOT:
        return dos::detail::WriteRoot(pb, cb, FSROOT_SCANFILE, "", ReadingText(*f), "");
      case FSIL_SPACE:
        return ERROR_NOT_READY;
      default:
        return ERROR_INVALID_LEVEL;
    }
  }

  USHORT SelectDisk(USHORT drive) override {
    if (FileDrive* f = FileAt(drive)) {
      // A fault told now is said to be, so that no second box follows for it.
      bool told = Refresh(*f);
      if (f->load) {
        if (USHORT rc = Wait(*f, told)) return rc;
      }
      if (!f->tree) return told ? ERROR_REPORTED : ERROR_INVALID_DRIVE;
      USHORT rc = f->tree->SelectDisk(drive);
      if (rc == NO_ERROR) current_ = drive;
      return rc;
    }
    USHORT rc = host_->SelectDisk(drive);
    if (rc == NO_ERROR) current_ = drive;
    return rc;
  }

  USHORT ChDir(PCSZ path) override {
    if (!path) return ERROR_INVALID_PARAMETER;
    USHORT d = Current();
    if (std::strlen(path) >= 2 && path[1] == ':') {
      char l = static_cast<char>(path[0] & ~0x20);
      if (l < 'A' || l > 'Z') return ERROR_INVALID_DRIVE;
      d = static_cast<USHORT>(l - 'A' + 1);
    }
    if (FileDrive* f = FileAt(d)) return f->tree ? f->tree->ChDir(path) : ERROR_NOT_READY;
    return host_->ChDir(path);
  }

  USHORT FindFirst(PCSZ pattern, PHDIR phdir, USHORT attr, PFILEFINDBUF pfb, USHORT cb,
                   PUSHORT pcSearch) override {
    if (!phdir) return ERROR_INVALID_PARAMETER;
    HDIR h = *phdir;
    if (h != HDIR_CREATE && h != HDIR_SYSTEM && !routes_.Find(h)) return ERROR_INVALID_HANDLE;
    if (h != HDIR_CREATE) Close(h);
    Route route;
    if (FileDrive* f = FileAt(Current())) {
      if (!f->tree) return ERROR_NOT_READY;
      route.keep = f->tree;
      route.kernel = f->tree.get();
    } else {
      route.kernel = host_.get();
    }
    HDIR sub = HDIR_CREATE;
    USHORT rc = route.kernel->FindFirst(pattern, &sub, attr, pfb, cb, pcSearch);
    if (sub == HDIR_CREATE) return rc;  // no search was opened
    HDIR mine = routes_.Open(h);
    if (mine == 0) {
      route.kernel->FindClose(sub);
      return ERROR_NO_MORE_SEARCH_HANDLES;
    }
    route.hdir = sub;
    *routes_.Find(mine) = std::move(route);
    *phdir = mine;
    return rc;
  }

  USHORT FindNext(HDIR hdir, PFILEFINDBUF pfb, USHORT cb, PUSHORT pcSearch) override {
    Route* r = routes_.Find(hdir);
    if (!r) return ERROR_INVALID_HANDLE;
    return r->kernel->FindNext(r->hdir, pfb, cb, pcSearch);
  }

  USHORT FindNote(HDIR hdir, PSZ pszNote, USHORT cbNote) override {
    Route* r = routes_.Find(hdir);
    if (!r) return ERROR_INVALID_HANDLE;
    return r->kernel->FindNote(r->hdir, pszNote, cbNote);
  }

  USHORT FindClose(HDIR hdir) override {
    if (!routes_.Find(hdir)) return ERROR_INVALID_HANDLE;
    Close(hdir);
    return NO_ERROR;
  }

  HeldAhead MostHeldAhead() const override { return host_->MostHeldAhead(); }
  bool LastEntry(EntryDetail& d) const override { return host_->LastEntry(d); }

  bool Busy() const override {
    for (auto& f : files_)
      if (f->load) return true;
    return host_->Busy();
  }
  bool TakeChanged() override {
    windowUp_ = true;  // asked from the window's message loop
    bool host = host_->TakeChanged();
    return changed_->exchange(false) || host;
  }

 private:
  USHORT Current() {
    if (current_) return current_;
    USHORT cur = 0;
    ULONG map;
    host_->QCurDisk(&cur, &map);
    return cur;
  }
  FileDrive* FileAt(USHORT drive) {
    for (auto& f : files_)
      if (f->drive && f->drive == drive) return f.get();
    return nullptr;
  }
  void Close(HDIR h) {
    if (Route* r = routes_.Find(h)) r->kernel->FindClose(r->hdir);
    routes_.Close(h);
  }

  std::string ReadingText(FileDrive& f) {
    const LoadProgress& p = f.load->progress;
    const uint64_t at = p.bytes;
    std::string s = Shown(f.path) + ": being read, " + Megabytes(at);
    if (f.load->size) {
      s += " of " + Megabytes(f.load->size) + " (" +
           std::to_string(at >= f.load->size ? 100 : at * 100 / f.load->size) + " %)";
    }
    return s + ", " + std::to_string(p.entries.load()) + " entries";
  }

  // Starts a reading when the file is new, or changed since it was last read; a pipe is read
  // once. True when a reading that ended was told to have failed.
  bool Refresh(FileDrive& f) {
    if (TakeOver(f)) return true;
    if (f.load) return false;
    struct stat st {};
    bool there = f.path == "-" ? fstat(STDIN_FILENO, &st) == 0 : stat(f.path.c_str(), &st) == 0;
    if (!f.tried) f.stream = f.path == "-" || (there && !S_ISREG(st.st_mode));
    if (f.tried &&
        (f.stream || (there && st.st_dev == f.seen.st_dev && st.st_ino == f.seen.st_ino &&
                      st.st_size == f.seen.st_size && st.st_mtim.tv_sec == f.seen.st_mtim.tv_sec &&
                      st.st_mtim.tv_nsec == f.seen.st_mtim.tv_nsec)))
      return false;
    f.tried = true;
    f.seen = st;
    auto load = std::make_shared<Load>();
    ShareExclusions(load->kernel);
    load->size = there && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    f.load = load;
    f.thread = std::thread([load, path = f.path, drive = f.drive, changed = changed_] {
      bool ok = false;
      try {
        ok = LoadScanFile(load->kernel, drive, path, load->facts, load->fault, &load->progress);
      } catch (const std::exception& e) {
        load->fault = Fault{e.what(), 0, false};
      }
      {
        std::lock_guard<std::mutex> lock(load->m);
        load->ok = ok;
        load->done = true;
      }
      load->cv.notify_all();
      *changed = true;
    });
    return false;
  }

  static bool Done(Load& load) {
    std::lock_guard<std::mutex> lock(load.m);
    return load.done;
  }

  // The reading, once done, takes the old tree's place; a fault is told, and leaves the drive
  // out until the file is sound. True when a fault was told.
  bool TakeOver(FileDrive& f) {
    if (!f.load || !Done(*f.load)) return false;
    f.thread.join();
    std::shared_ptr<Load> load = std::move(f.load);
    if (load->ok) {
      // The tree lives on in the kernel of the reading, which the drive now shares.
      f.tree = std::shared_ptr<dos::LoadedKernel>(load, &load->kernel);
      return false;
    }
    f.tree.reset();
    dos::Notify("Cannot read the scan file " + Shown(f.path) + ": " + Describe(load->fault));
    return true;
  }

  // Waits for the reading of f, telling the watcher how far it has come: Cancel stops the
  // waiting, not the reading, which the next selection of the drive finds further on.
  USHORT Wait(FileDrive& f, bool& told) {
    std::shared_ptr<Load> load = f.load;
    while (true) {
      {
        std::unique_lock<std::mutex> lock(load->m);
        if (load->cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return load->done; }))
          break;
      }
      dos::ScanProgress p;
      p.drive = f.drive;
      p.listings = load->progress.directories;
      p.entries = load->progress.entries;
      p.waiting = true;
      if (!dos::ReportProgress(p)) return ERROR_INTERRUPT;
    }
    told = TakeOver(f) || told;
    return NO_ERROR;
  }

  std::unique_ptr<dos::Kernel> host_;
  std::vector<std::unique_ptr<FileDrive>> files_;
  std::shared_ptr<std::atomic<bool>> changed_ = std::make_shared<std::atomic<bool>>(false);
  bool placed_ = false;
  bool windowUp_ = false;
  USHORT current_ = 0;
  dos::detail::HandleTable<Route> routes_;
};

}  // namespace

std::unique_ptr<dos::Kernel> MakeDriveMapKernel(std::unique_ptr<dos::Kernel> host,
                                                std::vector<std::string> files) {
  return std::make_unique<DriveMapKernel>(std::move(host), std::move(files));
}

}  // namespace os2::scanfile
