// The kernel calls of the platform face: each one goes to the process's Kernel.
#include <new>

#include "../api/doscalls.h"
#include "drive_numbers.h"
#include "kernel.h"

namespace {
os2::dos::Kernel& K() { return os2::dos::ProcessKernel(); }
// Memory run out anywhere in a call is that call's failure, told by its code.
template <class F>
USHORT Call(F f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}
}  // namespace

USHORT DosQCurDisk(PUSHORT pusDriveNumber, PULONG pulLogicalDrives) {
  return Call([&] { return K().QCurDisk(pusDriveNumber, pulLogicalDrives); });
}

USHORT DosQFSInfo(USHORT usDriveNumber, USHORT usInfoLevel, PBYTE pbInfo, USHORT cbInfo) {
  return Call([&] { return K().QFSInfo(usDriveNumber, usInfoLevel, pbInfo, cbInfo); });
}

USHORT DosSelectDisk(USHORT usDriveNumber) {
  return Call([&] { return K().SelectDisk(usDriveNumber); });
}

USHORT DosChDir(PCSZ pszDirPath, ULONG /*ulReserved*/) {
  return Call([&] { return K().ChDir(pszDirPath); });
}

USHORT DosFindFirst(PCSZ pszFileName, PHDIR phdir, USHORT usAttribute, PFILEFINDBUF pfindbuf,
                    USHORT cbBuf, PUSHORT pcSearch, ULONG /*ulReserved*/) {
  return Call(
      [&] { return K().FindFirst(pszFileName, phdir, usAttribute, pfindbuf, cbBuf, pcSearch); });
}

USHORT DosFindNext(HDIR hdir, PFILEFINDBUF pfindbuf, USHORT cbBuf, PUSHORT pcSearch) {
  return Call([&] { return K().FindNext(hdir, pfindbuf, cbBuf, pcSearch); });
}

USHORT DosFindClose(HDIR hdir) {
  return Call([&] { return K().FindClose(hdir); });
}

USHORT DosQFindNote(HDIR hdir, PSZ pszNote, USHORT cbNote) {
  return Call([&] { return K().FindNote(hdir, pszNote, cbNote); });
}

USHORT DosExcludePath(USHORT usDrive, PCSZ pszPath) {
  if (pszPath == nullptr) return ERROR_INVALID_PARAMETER;
  return Call([&]() -> USHORT {
    std::string_view path(pszPath);
    USHORT drive = usDrive;
    if (drive == 0) {
      ULONG map;
      if (USHORT rc = K().QCurDisk(&drive, &map); rc && drive == 0) return rc;
    }
    if (path.size() >= 2 && path[1] == ':' && os2::dos::DriveOfLetter(path[0]) != drive)
      return ERROR_INVALID_DRIVE;
    if (!os2::dos::IsDriveNumber(drive)) return ERROR_INVALID_DRIVE;
    return K().Exclusions().AddPath(drive, path);
  });
}
