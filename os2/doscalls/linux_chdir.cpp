// DosChDir on Linux: into the directory just listed through the descriptor opened for it, up one
// level, or down any other path one name at a time.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "linux_kernel.h"

namespace os2::dos::on_linux {

USHORT LinuxKernel::ChDir(PCSZ path) {
  Resting resting{*this};
  detail::aside::Scope aside(MayHang(0));
  std::optional<Pending> listed = std::move(pending_);
  Forget();
  if (!path) return ERROR_INVALID_PARAMETER;
  if (listed && listed->drive == current_) {
    DriveState* d = Drive(0);
    if (d && d->chain.cur && !d->chain.levels.empty() &&
        d->chain.levels.back().serial == listed->serial && listed->name == std::string_view(path))
      return Enter(*d, *listed);
  }
  // The way back up after every directory: no parse, no list of parts to build.
  const bool up = std::strcmp(path, "..") == 0;
  detail::ChDirPath p;
  if (!up && !detail::ParseChDir(path, p)) return ERROR_PATH_NOT_FOUND;
  DriveState* d = Drive(p.drive);
  if (!d) return ERROR_INVALID_DRIVE;
  detail::aside::Scope asideThere(d->mayHang);
  if (up || (!p.rooted && p.parts.size() == 1 && p.parts[0] == "..")) {
    if (USHORT rc = EnsureCurrent(*d)) return rc;
    USHORT rc = d->chain.UpIsQuiet(true)
                    ? d->chain.Up(d->at.path, true)
                    : ChainOff(*d, [root = d->at.path](Chain& c) { return c.Up(root, true); });
    if (ahead_) ahead_->Retire(std::move(d->chain.left));
    d->chain.left.reset();
    return rc;
  }
  std::vector<std::string> parts(p.parts.begin(), p.parts.end());
  if (!p.rooted)
    if (USHORT rc = Resolve(*d)) return rc;
  uint64_t first = serial_;
  serial_ += parts.size() + 1;
  return ChainOff(*d, [root = d->at.path, rooted = p.rooted, parts = std::move(parts),
                       first](Chain& c) { return Walk(c, root, rooted, parts, first); });
}

USHORT LinuxKernel::EnsureCurrent(DriveState& d) {
  if (!d.chain.levels.empty()) return NO_ERROR;
  return ChainOff(
      d, [root = d.at.path, serial = ++serial_](Chain& c) { return c.Start(root, serial); });
}

USHORT LinuxKernel::Resolve(DriveState& d) {
  if (d.chain.Resolved()) return NO_ERROR;
  return ChainOff(d, [root = d.at.path](Chain& c) {
    c.Resolve(root);
    return USHORT{NO_ERROR};
  });
}

USHORT LinuxKernel::Enter(DriveState& d, Pending& p) {
  if (p.rc) return p.rc;
  Identity id = p.id;
  if (!p.identified) {
    USHORT rc = NO_ERROR;
    auto got = Off(
        rc, d.chain.path,
        [fd = p.fd.get()] {
          std::pair<int, Identity> r;
          r.first = detail::IdentifyEntered(fd, r.second);
          return r;
        },
        [&](detail::Outcall& call) { call.Keep(std::move(p.fd)); }, p.answers);
    if (!got) return rc;
    if (got->first) return FromErrno(got->first);
    id = got->second;
    if (!(id == p.id)) return ERROR_PATH_NOT_FOUND;  // swapped between its listing and opening
  }
  d.chain.Push(std::move(p.fd), id, p.name, ++serial_);
  if (p.listing) d.chain.curListed = true;  // read to its end already
  entered_ = {serial_, std::move(p.listing), p.bytes};
  return NO_ERROR;
}

USHORT LinuxKernel::Walk(Chain& d, const std::string& root, bool rooted,
                         const std::vector<std::string>& parts, uint64_t serial) {
  Chain c;
  if (rooted || d.levels.empty()) {
    if (USHORT rc = c.Start(root, ++serial)) return rc;
  } else {
    if (d.lost) return ERROR_PATH_NOT_FOUND;
    c.cur.reset(dup(d.cur.get()));
    if (!c.cur) return FromErrno(errno);
    c.curListed = true;  // a dup shares the old offset
    c.path = d.path;
    c.keep = d.keep;
    // The levels the path goes up into keep their descriptors in the walk (a copy each, so that a
    // walk that fails changes nothing); the rest come over from d once the whole path is walked.
    std::size_t ups = 0;
    for (const std::string& part : parts) ups += part == "..";
    c.levels.reserve(d.levels.size());
    for (std::size_t i = 0; i < d.levels.size(); ++i) {
      const detail::Level& l = d.levels[i];
      c.levels.push_back(detail::Level{l.id, l.serial, l.pathLen, Fd()});
      if (l.kept && i + 1 + ups >= d.levels.size()) c.levels[i].kept.reset(dup(l.kept.get()));
    }
  }
  for (const std::string& part : parts) {
    if (part == "..") {
      if (USHORT rc = c.Up(root, false)) return rc;
      c.left.reset();
      continue;
    }
    Fd next(detail::aside::OpenAt(c.cur.get(), part.c_str(), detail::kDirOpen));
    if (!next) return errno == ELOOP || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : FromErrno(errno);
    Identity id;
    if (int e = detail::IdentifyEntered(next.get(), id)) return FromErrno(e);
    c.Push(std::move(next), id, part, ++serial);
  }
  for (std::size_t i = 0; i + 1 < c.levels.size() && i < d.levels.size(); ++i)
    if (c.levels[i].serial == d.levels[i].serial && !c.levels[i].kept)
      c.levels[i].kept = std::move(d.levels[i].kept);
  d = std::move(c);
  return NO_ERROR;
}

}  // namespace os2::dos::on_linux
