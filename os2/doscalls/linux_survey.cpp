// The survey of drives on Linux: the drives made again of the mount table at each, statvfs
// figures asked on a thread of their own, and a drive that does not answer within a deadline
// told so.
#include <fcntl.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>

#include "linux_kernel.h"

namespace os2::dos::on_linux {

Figures AskFigures(const detail::DriveRoot& at) {
  Figures f;
  // Opened rather than named, so that a root the user cannot read fails too.
  // Every mount is asked aside: any may be a share that stopped answering.
  detail::aside::Scope aside(true);
  Fd root(detail::aside::Open(at.path.c_str(), O_RDONLY | O_DIRECTORY));
  if (!root) {
    f.rcAlloc = f.rcLabel = FromErrno(errno);
    return f;
  }
  f.label = detail::CutLabel(detail::DriveLabel(at));
  if (at.named) {
    detail::MountEntry m;
    if (detail::MountOfPath(at.path, m)) {
      f.source = m.source;
      f.fsType = m.fsType;
    }
  }
  struct statvfs vfs;
  if (detail::aside::Fstatvfs(root.get(), &vfs) != 0) {
    f.rcAlloc = FromErrno(errno);
    return f;
  }
  ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  if (unit != 0 && unit % 512 == 0 && unit / 512 <= 0xFFFFFFFFull) {
    f.cbSector = 512;
    f.cSectorUnit = static_cast<ULONG>(unit / 512);
  } else if (unit != 0 && unit <= 0xFFFF) {
    f.cbSector = static_cast<USHORT>(unit);
    f.cSectorUnit = 1;
  } else if (unit != 0 && unit <= 0xFFFFFFFFull) {
    // Odd units too large for one sector: count them in bytes.
    f.cbSector = 1;
    f.cSectorUnit = static_cast<ULONG>(unit);
  } else {
    f.rcAlloc = ERROR_GEN_FAILURE;
    return f;
  }
  f.idFileSystem = static_cast<ULONG>(vfs.f_fsid);
  f.cUnit = vfs.f_blocks;
  f.cUnitAvail = vfs.f_bavail;
  f.space = FSSPACE{unit, vfs.f_blocks, vfs.f_bfree, vfs.f_bavail};
  return f;
}

USHORT LinuxKernel::QCurDisk(PUSHORT pusDrive, PULONG pulMap) {
  Forget();
  if (!pusDrive || !pulMap) return ERROR_INVALID_PARAMETER;
  // File systems come and go between surveys.
  if (!mountTable_.empty())
    Assign(detail::MountedDrives(detail::ReadMountTable(mountTable_.c_str())));
  selected_ = false;
  ULONG map = 0;
  // Every drive is asked at once, so the survey that follows waits kSurveyWait at most in all.
  for (USHORT n = kDriveC; n <= kDriveZ; ++n)
    if (drives_[n]) {
      map |= 1UL << (n - 1);
      StartFigures(*drives_[n]);
    }
  *pulMap = map;
  *pusDrive = current_;
  return NO_ERROR;
}

USHORT LinuxKernel::QFSInfo(USHORT drive, USHORT level, PBYTE pb, USHORT cb) {
  Forget();
  DriveState* d = Drive(drive);
  if (!d) return ERROR_INVALID_DRIVE;
  if (!pb) return ERROR_INVALID_PARAMETER;
  if (level != FSIL_ALLOC && level != FSIL_VOLSER && level != FSIL_ROOT && level != FSIL_SPACE)
    return ERROR_INVALID_LEVEL;
  if (level == FSIL_SPACE) {
    if (!d->space) return ERROR_NOT_READY;
    return detail::WriteSpace(pb, cb, *d->space);
  }
  if (level == FSIL_ROOT) {
    // Told from what the table and the last answer say, never asked of the file system: the
    // fly-over asks while the pointer rests, and a scan asks where its root is, needing no
    // figures.
    std::string_view source = d->at.source, fsType = d->at.fsType;
    detail::MountEntry m;
    if (d->at.named && d->figures && d->figures->Done()) {
      source = d->figures->Peek().source;
      fsType = d->figures->Peek().fsType;
    } else if (d->at.named && detail::MountHolding(d->at.path, m)) {
      source = m.source;
      fsType = m.fsType;
    }
    return detail::WriteRoot(pb, cb, d->at.named, d->at.path,
                             d->at.device.empty() ? source : std::string_view(d->at.device),
                             fsType);
  }
  bool& taken = level == FSIL_ALLOC ? d->allocTaken : d->labelTaken;
  if (!d->figures || taken) StartFigures(*d);
  bool came = d->figures->WaitUntil(d->due);
  // The drive about to be scanned waits for figures asked a moment ago, as a scan waits on its
  // file system: the watcher keeps the windows answering and may stop it.
  if (!came && selected_ && d == Drive(0)) {
    const auto until = d->asked + detail::kAnswerDeadline;
    while (!came && std::chrono::steady_clock::now() < until) {
      if (!Report(d->chain.path)) return ERROR_INTERRUPT;
      came = d->figures->WaitUntil(
          std::min(until, std::chrono::steady_clock::now() + detail::Lane::kSlice));
    }
  }
  // Not come yet: the window side is told when they do, and may ask again.
  if (!came && d->figures->TellWhenDone(&dos::TellFiguresCame, drive ? drive : current_))
    return ERROR_NOT_RESPONDING;
  taken = true;
  const Figures& f = d->figures->Peek();
  if (level == FSIL_VOLSER) return f.rcLabel ? f.rcLabel : detail::WriteLabel(pb, cb, f.label);
  if (f.rcAlloc) return f.rcAlloc;
  d->space = f.space;
  return detail::WriteAlloc(pb, cb, f.idFileSystem, f.cSectorUnit, f.cUnit, f.cUnitAvail,
                            f.cbSector);
}

USHORT LinuxKernel::SelectDisk(USHORT drive) {
  Forget();
  if (drive == 0 || !Drive(drive)) return ERROR_INVALID_DRIVE;
  current_ = drive;
  selected_ = true;
  cListed_ = cEntries_ = 0;
  return NO_ERROR;
}

void LinuxKernel::StartFigures(DriveState& d) {
  if (!d.figures || d.figures->Done()) {
    d.figures =
        detail::MakeOutcall(std::function<Figures()>([at = d.at] { return AskFigures(at); }));
    d.asked = std::chrono::steady_clock::now();
    if (!detail::Spawn(d.figures)) d.figures->RunAndFinish();
  }
  d.due = std::chrono::steady_clock::now() + kSurveyWait;
  ++figuresStarted_;
  d.allocTaken = d.labelTaken = false;
}

}  // namespace os2::dos::on_linux
