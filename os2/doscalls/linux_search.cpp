// Searches on Linux (DosFindFirst, DosFindNext, DosFindClose): each entry of a listing looked at,
// counted as du counts and handed out, a directory opened for the DosChDir that follows.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "linux_kernel.h"

namespace os2::dos::on_linux {

namespace {

// The first few kilobytes of a block asked into the cache; a hint only, nothing is read.
void Prefetch(const void* p, std::size_t cb) {
  constexpr std::size_t kLine = 64, kMost = 8192;
  const char* c = static_cast<const char*>(p);
  for (std::size_t at = 0; at < cb && at < kMost; at += kLine) __builtin_prefetch(c + at);
}

}  // namespace

USHORT LinuxKernel::FindFirst(PCSZ pattern, PHDIR phdir, USHORT attr, PFILEFINDBUF pfb, USHORT cb,
                              PUSHORT pcSearch) {
  Resting resting{*this};
  detail::aside::Scope aside(MayHang(0));
  pending_.reset();
  Entered entered = std::move(entered_);
  entered_ = {};
  if (!pattern || !phdir || !pfb || !pcSearch) return ERROR_INVALID_PARAMETER;
  ++cListed_;
  if (!Report()) return ERROR_INTERRUPT;
  std::string_view pat(pattern);
  if (pat.empty()) return ERROR_FILE_NOT_FOUND;
  const bool all = detail::MatchesAll(pat);
  // Listings are of the current directory alone.
  if (!all && pat.find_first_of("\\/:") != std::string_view::npos) return ERROR_PATH_NOT_FOUND;
  DriveState* d = Drive(0);
  if (!d) return ERROR_INVALID_DRIVE;
  if (USHORT rc = EnsureCurrent(*d)) return rc;
  if (USHORT rc = Resolve(*d)) return rc;
  if (d->chain.lost) return ERROR_PATH_NOT_FOUND;
  // A listing of the root begins a scan of the drive: every file counts afresh, and mounts
  // may have come or gone since the survey.
  if (d->chain.levels.size() == 1 || !d->mountParents) {
    if (d->chain.levels.size() == 1 && !(attr & FILE_EACHLINK)) d->links.Clear();
    if (USHORT rc = ReadMounts(*d)) return rc;
  }
  HDIR h = *phdir;
  if (h != HDIR_CREATE && h != HDIR_SYSTEM && !searches_.Find(h)) return ERROR_INVALID_HANDLE;
  if (h != HDIR_CREATE) Close(h);
  h = searches_.Open(h);
  if (h == 0) return ERROR_NO_MORE_SEARCH_HANDLES;
  Search& s = *searches_.Find(h);
  s.drive = current_;
  s.depth = d->chain.levels.size() - 1;
  s.serial = d->chain.levels.back().serial;
  s.mask = attr;
  s.all = all;
  s.pattern.assign(s.all ? std::string_view() : pat);
  s.dots = s.depth > 0 ? 2 : 1;
  s.lookAtDirs = d->mountParents->Holds(d->chain.levels.back().id);
  s.answers = !d->mayHang && !s.lookAtDirs &&
              OnOneMount(d->chain.levels.back().id, d->chain.levels.front().id);
  // The search is new, its test empty: only exclusions make one.
  if (detail::ExcludeView v; Exclusions().Any() && (v = Exclusions().ViewOf(current_)).Any()) {
    std::string host = d->at.path;
    for (std::size_t i = 1; i < d->chain.levels.size(); ++i) {
      if (host.empty() || host.back() != '/') host += '/';
      host += d->chain.Name(i);
    }
    s.exclude = detail::ExcludeTest(std::move(v), d->chain.path, std::move(host));
  }
  if (entered.listing && entered.serial == s.serial && !d->chain.lost) {
    // Read ahead already: its names and their status as they were a moment ago.
    s.names = std::move(entered.listing->names);
    s.stats = std::move(entered.listing->stats);
    // A helper wrote them on another core: their misses all at once now, not one per entry.
    Prefetch(s.names.data(), s.names.size());
    Prefetch(s.stats.data(), s.stats.size() * sizeof(EntryStat));
    s.below = ahead_->Adopt(*entered.listing);
    ahead_->Retire(std::move(entered.listing));
    d->chain.curListed = true;
  } else if (USHORT rc =
                 ReadNames(*d, s, entered.serial == s.serial && entered.bytes <= kSmallDirBytes)) {
    Close(h);
    return rc;
  }
  s.pos = s.index = s.dirIndex = 0;
  if (ahead_ && !s.below && s.all && (s.mask & FILE_DIRECTORY) && !d->mayHang) QueueSubdirs(*d, s);
  *phdir = h;
  return Next(s, pfb, cb, pcSearch);
}

USHORT LinuxKernel::FindNext(HDIR hdir, PFILEFINDBUF pfb, USHORT cb, PUSHORT pcSearch) {
  Forget();
  if (!pfb || !pcSearch) return ERROR_INVALID_PARAMETER;
  Search* s = searches_.Find(hdir);
  if (!s) return ERROR_INVALID_HANDLE;
  detail::aside::Scope aside(MayHang(s->drive));
  ++cEntries_;
  if (!Report()) return ERROR_INTERRUPT;
  return Next(*s, pfb, cb, pcSearch);
}

USHORT LinuxKernel::FindClose(HDIR hdir) {
  Resting resting{*this};
  Forget();
  if (!searches_.Find(hdir)) return ERROR_INVALID_HANDLE;
  Close(hdir);
  return NO_ERROR;
}

template <class Dir, class G>
bool LinuxKernel::Look(const Search& s, const Identity& in, Dir&& dir, G&& giveUp, const char* name,
                       unsigned char type, const EntryStat* known, std::unique_ptr<Listing> listing,
                       Found& f, USHORT& rc) {
  rc = NO_ERROR;
  EntryStat es;
  Fd opened;
  int openErr = 0;
  int dirfd = -1;
  if (listing) {
    es = listing->self;  // looked at through the descriptor read ahead
  } else if (known) {
    es = *known;
  } else {
    if ((rc = dir(dirfd))) return false;
    auto got = Off(
        rc, Drive(s.drive)->chain.path,
        [dirfd, name, open = type == DT_DIR && !s.lookAtDirs, lookAtDirs = s.lookAtDirs] {
          // By name beside a mount point: the look may cross into a share that hangs.
          detail::aside::Scope aside(lookAtDirs);
          Looked r;
          if (open)
            detail::OpenDirectory(dirfd, name, r.fd, r.es, r.err);
          else
            r.es = detail::LookAt(dirfd, name);
          return r;
        },
        giveUp, s.answers);
    if (!got) return false;
    es = got->es;
    opened = std::move(got->fd);
    openErr = got->err;
  }
  if (es.err) {
    int e = es.err;
    if (Gone(e)) return false;
    // Not searchable, or short of memory: the listing itself fails. A directory that cannot be
    // looked at is listed all the same, and entering it tells why.
    if (type != DT_DIR || e == EACCES || e == EPERM || e == ENOMEM) {
      rc = FromErrno(e);
      return false;
    }
    f.attr = detail::UnseenDirectoryAttributes(name);
    f.sub.emplace();
    f.sub->rc = FromErrno(e);
    return true;
  }
  f.attr = detail::EntryAttributes(name, es, in);
  if (!detail::MaskAdmits(s.mask, f.attr)) return false;
  // A directory's own blocks and length too, as du counts them.
  f.size = es.size;
  f.alloc = es.blocks * 512ull;
  f.mtime = es.mtime;
  f.detail = {es.dev(), es.ino, es.size, es.blocks * 512ull, es.nlink, true, S_ISREG(es.mode)};
  if (f.attr & FILE_DIRECTORY) {
    if (f.attr & FILE_SYSTEM) return true;
    f.sub.emplace();
    f.sub->id = detail::IdentityOf(es);
    f.sub->bytes = es.size;
    if (listing) {
      f.sub->fd = std::move(listing->fd);
      f.sub->identified = true;
      f.sub->listing = std::move(listing);
    } else if (opened) {
      f.sub->fd = std::move(opened);
      f.sub->identified = true;
    } else if (openErr) {
      f.sub->rc = EnterCode(openErr);
    } else {
      if (dirfd < 0 && (rc = dir(dirfd))) return false;
      auto got = Off(
          rc, Drive(s.drive)->chain.path,
          [dirfd, name] {
            std::pair<Fd, int> r(Fd(detail::aside::OpenAt(dirfd, name, detail::kDirOpen)), 0);
            r.second = errno;
            return r;
          },
          giveUp, s.answers);
      if (!got) return false;
      return PreOpen(std::move(got->first), got->second, f);
    }
    return true;
  }
  if ((es.mask & STATX_NLINK) && es.nlink > 1) {
    f.links = es.nlink;
    f.linked = true;
    f.dev = es.dev();
    f.ino = es.ino;
  }
  return true;
}

bool LinuxKernel::PreOpen(Fd fd, int e, Found& f) {
  f.sub->fd = std::move(fd);
  if (!f.sub->fd) {
    if (Gone(e)) return false;
    f.sub->rc = EnterCode(e);
  }
  return true;
}

bool LinuxKernel::CountOnce(DriveState& d, Found& f) {
  if (!f.linked) return true;
  if (d.links.Contains(f.dev, f.ino)) {
    f.alloc = 0;
    f.size = 0;
    f.linked = false;
    return true;
  }
  return d.links.Reserve();
}

bool LinuxKernel::NextDot(Search& s, PFILEFINDBUF pfb, USHORT cb, USHORT& rc) {
  if (!detail::MaskAdmits(s.mask, FILE_DIRECTORY)) {
    s.dots = 0;
    return false;
  }
  for (; s.dots > 0; --s.dots) {
    const bool self = s.dots == 2 || s.depth == 0;
    const std::string_view name = self ? std::string_view(".") : std::string_view("..");
    if (!s.all && !detail::PatternMatches(s.pattern, name)) continue;
    // Every other directory's own figures come with the entry naming it in its parent.
    if (self && s.depth == 0)
      rc = detail::WriteFindBuf(pfb, cb, FILE_DIRECTORY, s.rootSize, s.rootAlloc, name.data(),
                                name.size(), 1, s.rootMtime);
    else
      rc = detail::WriteFindBuf(pfb, cb, FILE_DIRECTORY, 0, 0, name.data(), name.size());
    if (rc == NO_ERROR) --s.dots;
    return true;
  }
  return false;
}

inline USHORT LinuxKernel::EntryDir::Get(LinuxKernel& k, const Search& s, int& out) {
  if (fd < 0)
    if (USHORT rc = k.DirFor(s, owned, fd)) return rc;
  out = fd;
  return NO_ERROR;
}

void LinuxKernel::GiveUp(detail::Outcall& call, Search& s, EntryDir& dir) {
  call.Keep(std::move(dir.owned));
  call.Keep(std::move(s.names));
  if (DriveState* d = Drive(s.drive)) GiveChain(call, *d);
}

inline LinuxKernel::Step LinuxKernel::TakeStep(Search& s) {
  const detail::NameRecord rec = s.names.At(s.pos);
  Step e{s.pos, s.index, s.dirIndex, rec.type, rec.name, rec.len};
  s.pos = rec.next();
  ++s.index;
  if (e.type == DT_DIR) ++s.dirIndex;
  return e;
}

inline bool LinuxKernel::PassedByName(const Search& s, const Step& e) {
  if (e.name[0] == '.' && !(s.mask & FILE_HIDDEN)) return true;
  if (e.type == DT_DIR && !(s.mask & FILE_DIRECTORY)) return true;
  return !s.all && !detail::PatternMatches(s.pattern, e.name);
}

bool LinuxKernel::HandOutExcluded(Search& s, const Step& e, bool isDir, PFILEFINDBUF pfb, USHORT cb,
                                  PUSHORT pcSearch, USHORT& rc) {
  rc = NO_ERROR;
  const USHORT attr =
      FILE_EXCLUDED | (isDir ? FILE_DIRECTORY : 0) | (e.name[0] == '.' ? FILE_HIDDEN : 0);
  if (!detail::MaskAdmits(s.mask, attr)) return false;
  if ((rc = detail::WriteFindBuf(pfb, cb, attr, 0, 0, e.name, e.len))) {
    e.Back(s);
    return true;
  }
  last_ = {};
  *pcSearch = 1;
  return true;
}

bool LinuxKernel::ExcludedIsDir(Search& s, const Step& e, const EntryStat* known, EntryDir& dir,
                                bool& isDir, USHORT& rc) {
  rc = NO_ERROR;
  isDir = e.type == DT_DIR;
  if (e.type != DT_UNKNOWN) return true;  // some file systems give no type with the name
  if (known) {
    isDir = S_ISDIR(known->mode);
    return true;
  }
  int fd = -1;
  if ((rc = dir.Get(*this, s, fd))) return false;
  auto got = Off(
      rc, Drive(s.drive)->chain.path, [fd, name = e.name] { return detail::LookAt(fd, name).mode; },
      [&](detail::Outcall& call) { GiveUp(call, s, dir); }, s.answers);
  if (!got) return false;
  isDir = S_ISDIR(*got);
  return true;
}

bool LinuxKernel::CacheTagged(Search& s, const Step& e, EntryDir& dir, bool& tagged, USHORT& rc) {
  rc = NO_ERROR;
  int fd = -1;
  if ((rc = dir.Get(*this, s, fd))) return false;
  auto got = Off(
      rc, Drive(s.drive)->chain.path, [fd, name = e.name] { return detail::HasCacheTag(fd, name); },
      [&](detail::Outcall& call) { GiveUp(call, s, dir); }, s.answers);
  if (!got) return false;
  tagged = *got;
  return true;
}

// Once per entry, and called from one place: as if written there.
[[gnu::always_inline]] inline USHORT LinuxKernel::HandOut(Search& s, DriveState& d, const Step& e,
                                                          Found& f, PFILEFINDBUF pfb, USHORT cb,
                                                          PUSHORT pcSearch) {
  if (s.mask & FILE_EACHLINK) {
    f.linked = false;
  } else if (!CountOnce(d, f)) {
    e.Back(s);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  if (USHORT rc =
          detail::WriteFindBuf(pfb, cb, f.attr, f.size, f.alloc, e.name, e.len, f.links, f.mtime)) {
    e.Back(s);
    return rc;
  }
  if (f.linked) d.links.Insert(f.dev, f.ino);
  last_ = f.detail;
  if (f.sub) {
    f.sub->drive = s.drive;
    f.sub->serial = s.serial;
    f.sub->answers = s.answers;
    f.sub->name = std::string_view(e.name, e.len);
    pending_ = std::move(f.sub);
  }
  *pcSearch = 1;
  return NO_ERROR;
}

inline bool LinuxKernel::TakeAhead(Search& s, DriveState& d, const Step& e, EntryDir& dir,
                                   std::unique_ptr<Listing>& listing) {
  bool stopped = false;
  // Beside a mount point a look by name may cross into a share: there the walk only waits. Two
  // pointers' worth, so that making the function allocates nothing.
  struct At {
    Search& s;
    const Step& e;
    EntryDir& dir;
  } at{s, e, dir};
  const std::function<bool()> small = [this, &at] {
    int fd = -1;
    if (at.s.lookAtDirs || at.dir.Get(*this, at.s, fd)) return false;
    USHORT rc = NO_ERROR;
    auto st = Off(
        rc, Drive(at.s.drive)->chain.path,
        [fd, name = at.e.name] { return detail::LookAt(fd, name); },
        [&](detail::Outcall& call) { GiveUp(call, at.s, at.dir); }, at.s.answers);
    return st && !st->err && S_ISDIR(st->mode) && st->size <= kSmallDirBytes;
  };
  listing = ahead_->Take(
      *s.below.get(), e.dirIndex, e.name, [this, &d] { return Report(d.chain.path); }, stopped,
      &small);
  if (stopped) e.Back(s);
  return !stopped;
}

USHORT LinuxKernel::Next(Search& s, PFILEFINDBUF pfb, USHORT cb, PUSHORT pcSearch) {
  *pcSearch = 0;
  DriveState* const d = Drive(s.drive);  // the same for every entry of the call
  if (Lost(s, d)) return ERROR_PATH_NOT_FOUND;
  // Past its dots, a search asks no more of them.
  if (USHORT rc; s.dots > 0 && NextDot(s, pfb, cb, rc)) {
    last_ = {};
    if (rc == NO_ERROR) *pcSearch = 1;
    return rc;
  }
  EntryDir dir;
  while (s.pos < s.names.size()) {
    const Step e = TakeStep(s);
    // What the name and its type rule out costs no look at the entry.
    if (PassedByName(s, e)) continue;
    if (!d || s.depth >= d->chain.levels.size() || d->chain.levels[s.depth].serial != s.serial)
      return ERROR_PATH_NOT_FOUND;
    const EntryStat* known = nullptr;
    if (!s.stats.empty() && s.stats[e.index].err != EntryStat::kUnlooked) known = &s.stats[e.index];
    USHORT rc = NO_ERROR;
    // A pattern or a path leaves the entry out before it is looked at, as du and ncdu leave it:
    // not even a link of a file is counted, nor a failure to look at it. What it leaves out goes
    // with no figures, and only to a search that asks.
    if (s.exclude.Active() && s.exclude.Excludes(std::string_view(e.name, e.len))) {
      bool isDir = false;
      if (!ExcludedIsDir(s, e, known, dir, isDir, rc)) return rc;
      if (HandOutExcluded(s, e, isDir, pfb, cb, pcSearch, rc)) return rc;
      continue;
    }
    std::unique_ptr<Listing> listing;
    if (s.below && e.type == DT_DIR && !TakeAhead(s, *d, e, dir, listing)) return ERROR_INTERRUPT;
    Found f;
    auto dirOf = [&](int& fd) { return dir.Get(*this, s, fd); };
    auto giveUp = [&](detail::Outcall& call) { GiveUp(call, s, dir); };
    if (!Look(s, d->chain.levels[s.depth].id, dirOf, giveUp, e.name, e.type, known,
              std::move(listing), f, rc)) {
      if (rc) return rc;
      continue;
    }
    // A cache directory is known by a file inside it, so only once it is seen to be one of ours.
    if (s.exclude.Active() && s.exclude.Caches() && (f.attr & FILE_DIRECTORY) &&
        !(f.attr & FILE_SYSTEM)) {
      bool tagged = false;
      if (!CacheTagged(s, e, dir, tagged, rc)) return rc;
      if (tagged) {
        if (HandOutExcluded(s, e, true, pfb, cb, pcSearch, rc)) return rc;
        continue;
      }
    }
    return HandOut(s, *d, e, f, pfb, cb, pcSearch);
  }
  return ERROR_NO_MORE_FILES;
}

void LinuxKernel::Close(HDIR h) {
  if (Search* s = searches_.Find(h)) {
    if (s->below) ahead_->End(std::move(s->below));
    if (ahead_) ahead_->Retire(std::move(s->names), std::move(s->stats));
    s->names.clear();
    s->stats = {};
    s->pos = s->index = s->dirIndex = 0;
  }
  searches_.Close(h);
}

}  // namespace os2::dos::on_linux
