// The kernel calls of the platform face: each one goes to the process's Kernel.
#include "../api/doscalls.h"
#include "kernel.h"

namespace {
os2::dos::Kernel& K() { return os2::dos::ProcessKernel(); }
}  // namespace

USHORT DosQCurDisk(PUSHORT pusDriveNumber, PULONG pulLogicalDrives) {
  return K().QCurDisk(pusDriveNumber, pulLogicalDrives);
}

USHORT DosQFSInfo(USHORT usDriveNumber, USHORT usInfoLevel, PBYTE pbInfo, USHORT cbInfo) {
  return K().QFSInfo(usDriveNumber, usInfoLevel, pbInfo, cbInfo);
}

USHORT DosSelectDisk(USHORT usDriveNumber) { return K().SelectDisk(usDriveNumber); }

USHORT DosChDir(PCSZ pszDirPath, ULONG /*ulReserved*/) { return K().ChDir(pszDirPath); }

USHORT DosFindFirst(PCSZ pszFileName, PHDIR phdir, USHORT usAttribute, PFILEFINDBUF pfindbuf,
                    USHORT cbBuf, PUSHORT pcSearch, ULONG /*ulReserved*/) {
  return K().FindFirst(pszFileName, phdir, usAttribute, pfindbuf, cbBuf, pcSearch);
}

USHORT DosFindNext(HDIR hdir, PFILEFINDBUF pfindbuf, USHORT cbBuf, PUSHORT pcSearch) {
  return K().FindNext(hdir, pfindbuf, cbBuf, pcSearch);
}

USHORT DosFindClose(HDIR hdir) { return K().FindClose(hdir); }
