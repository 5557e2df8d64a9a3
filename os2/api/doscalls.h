// Kernel functions of the platform face: drives, file-system information, directory listing,
// current drive and directory.
#pragma once
#include "os2types.h"

// Search handles are 32 bits wide, so that a walk of any depth can hold one open search per level;
// the two reserved values keep their 16-bit forms.
typedef ULONG HDIR;
typedef HDIR* PHDIR;
#define HDIR_SYSTEM ((HDIR)0x0001)
#define HDIR_CREATE ((HDIR)0xFFFF)

#define NO_ERROR 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_DRIVE 15
#define ERROR_NO_MORE_FILES 18
#define ERROR_NOT_READY 21
#define ERROR_GEN_FAILURE 31
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INTERRUPT 95  // the user stopped the scan
#define ERROR_BUFFER_OVERFLOW 111
#define ERROR_NO_MORE_SEARCH_HANDLES 113
#define ERROR_INVALID_LEVEL 124
#define ERROR_DIRECTORY 267
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_NO_VOLUME_LABEL 125
// Platform choice: the drive's file system did not answer within a second (a network share or
// user-space file system that hangs); its figures are not known.
#define ERROR_NOT_RESPONDING 0x0F01
// A failure the platform has shown the user already (a scan file it could not read): the
// caller adds no message of its own.
#define ERROR_REPORTED 0x0F02

#define FILE_NORMAL 0x0000
#define FILE_READONLY 0x0001
#define FILE_HIDDEN 0x0002
#define FILE_SYSTEM 0x0004
#define FILE_DIRECTORY 0x0010
#define FILE_ARCHIVED 0x0020
// Platform choice, a search flag and no attribute: the listing gives every file its whole
// allocation, though a scan of the drive counted that file at another of its links already,
// and leaves the scan's count of links alone. For a look at one directory outside a scan.
#define FILE_EACHLINK 0x0400
// Platform choice, an attribute and a search flag: an entry an exclusion leaves out of every scan
// (a pattern, a cache directory, DosExcludePath), listed with no figures, and only to a search
// whose mask asks for it, as FILE_SYSTEM is.
#define FILE_EXCLUDED 0x0800

#define FSIL_ALLOC 1
#define FSIL_VOLSER 2
#define FSIL_ROOT 3   // platform choice: FSROOT, where the drive lives on the host
#define FSIL_SPACE 4  // platform choice: FSSPACE, the drive's space as df tells it
#define FSROOT_SCANFILE 2

#pragma pack(push, 1)
// Level 1. The unit counts are 64-bit: a real volume easily has more than 2^32 units.
typedef struct _FSALLOCATE {
  ULONG idFileSystem;
  ULONG cSectorUnit;
  ULONGLONG cUnit;
  ULONGLONG cUnitAvail;
  USHORT cbSector;
} FSALLOCATE, *PFSALLOCATE;

// Level 2.
typedef struct _FDATE {
  USHORT value;
} FDATE;
typedef struct _FTIME {
  USHORT value;
} FTIME;
typedef struct _VOLUMELABEL {
  BYTE cch;
  CHAR szVolLabel[12];
} VOLUMELABEL;
typedef struct _FSINFO {
  FDATE fdateCreation;
  FTIME ftimeCreation;
  VOLUMELABEL vol;
} FSINFO, *PFSINFO;

// Level 3: the drive's root directory on the host ("/" separated, no "/" at the end but for
// "/" itself), whether the user named it as a directory, and the device or source and type of
// the file system holding it (empty where unknown). fNamed 2: the drive is a scan file read
// into memory; szRoot is the path that was scanned, szDevice the file and what made it.
typedef struct _FSROOT {
  BYTE fNamed;  // 0 a mount point, 1 a directory named, FSROOT_SCANFILE
  CHAR szRoot[4096];
  CHAR szDevice[256];
  CHAR szFsType[32];
} FSROOT, *PFSROOT;

// Level 4: the figures of the file system's status that the drive's last level 1 query read
// (statvfs: f_blocks, f_bfree, f_bavail in units of f_frsize), kept by the kernel so that the
// answer matches the drive table and never waits on the disk. cUnitFree counts the units kept
// for root too, cUnitAvail (level 1's) only those any user may take. ERROR_NOT_READY before
// the drive's first level 1 query.
typedef struct _FSSPACE {
  ULONGLONG cbUnit;
  ULONGLONG cUnit;
  ULONGLONG cUnitFree;
  ULONGLONG cUnitAvail;
} FSSPACE, *PFSSPACE;

// One directory entry. cbFile and cbFileAlloc are 64-bit so that large files count whole;
// achName holds any Linux name (at most 255 bytes) and its NUL; cLinks (ours) is the number of
// names the file has, 1 for directories. A directory's entry gives the directory's own length
// and allocation; a drive's root, which no listing names, lists "." first with its own (and no
// ".."); every other "." and ".." gives 0. A file of several links gives its figures at the
// first link a scan of its drive meets and 0 at the others (unless FILE_EACHLINK asks).
typedef struct _FILEFINDBUF {
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  ULONGLONG cbFile;
  ULONGLONG cbFileAlloc;
  LONGLONG tLastWrite;  // ours: seconds since 1970 (UTC) of the last change, 0 where not known
  ULONG cLinks;
  USHORT attrFile;
  UCHAR cchName;
  CHAR achName[256];
} FILEFINDBUF, *PFILEFINDBUF;
#pragma pack(pop)

USHORT DosQCurDisk(PUSHORT pusDriveNumber, PULONG pulLogicalDrives);
USHORT DosQFSInfo(USHORT usDriveNumber, USHORT usInfoLevel, PBYTE pbInfo, USHORT cbInfo);
USHORT DosSelectDisk(USHORT usDriveNumber);
USHORT DosChDir(PCSZ pszDirPath, ULONG ulReserved);
USHORT DosFindFirst(PCSZ pszFileName, PHDIR phdir, USHORT usAttribute, PFILEFINDBUF pfindbuf,
                    USHORT cbBuf, PUSHORT pcSearch, ULONG ulReserved);
USHORT DosFindNext(HDIR hdir, PFILEFINDBUF pfindbuf, USHORT cbBuf, PUSHORT pcSearch);
USHORT DosFindClose(HDIR hdir);
// Platform choice: what the drive notes of the entry the search hdir handed out last, beyond its
// record: lines of text, NUL-ended in pszNote ("storage class: GLACIER" for an object of an S3
// Inventory's drive), or "" where it notes nothing, as no file system of the host does.
// ERROR_BUFFER_OVERFLOW (and "") when the note and its NUL need more than cbNote bytes.
USHORT DosQFindNote(HDIR hdir, PSZ pszNote, USHORT cbNote);

// Platform choice: the directory at pszPath ("C:\\A\\B", the drive letter optional, as a title
// gives it) is left out of every later listing of drive usDrive (0: the current one) for the rest
// of the run, as an exclusion pattern would leave it out. ERROR_INVALID_PARAMETER for the root
// or a path of no directory form; ERROR_INVALID_DRIVE when the letter names another drive.
USHORT DosExcludePath(USHORT usDrive, PCSZ pszPath);

// Platform choice: starts the program (found along PATH) with the arguments, a null-ended list
// that may be null, detached from this process: no shell, standard input and output on
// /dev/null, none of this process's descriptors, nothing to wait for. NO_ERROR once it runs;
// ERROR_FILE_NOT_FOUND when there is no such program; ERROR_ACCESS_DENIED when it cannot run.
USHORT DosExecDetached(PCSZ pszProgram, PCSZ const* apszArgs);
