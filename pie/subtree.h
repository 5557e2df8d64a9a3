// Lists of a whole subtree: its largest and oldest files, the space by file type and the
// directories below it that could not be read. The scan keeps no files, so the files are read
// from the drive when a list is asked for.
#pragma once
#include <string>
#include <vector>

#include "../table/table.h"

#define CSUBTREEMAX 1000  // rows of a largest or oldest files list

#define SUBTREE_LARGEST 0
#define SUBTREE_OLDEST 1

// A directory the walk entered: its parent's place among them (itself for the first, the
// walked one), its name and its node, where the tree has one.
typedef struct _SUBDIR {
  ULONG iParent;
  std::string name;
  PDIRNODE pnode;
} SUBDIR;

typedef struct _SUBFILE {
  std::string name;
  ULONG iDir;  // where it lies among the walk's directories
  ULONGLONG cbAlloc;
  ULONGLONG cbFile;
  LONGLONG tLastWrite;
  ULONG cLinks;
  USHORT iNote;  // what the drive notes of it (NoteText)
} SUBFILE;

typedef struct _SUBTYPE {
  std::string ext;  // lower-cased, "(none)" for a name without one
  ULONGLONG cbAlloc;
  ULONGLONG cbFile;
  ULONGLONG cFiles;
} SUBTYPE;

// What a walk found below one directory, and where that directory is: its node and its path as
// the pie's title gives it.
typedef struct _SUBTREE {
  USHORT usDrive;
  PDIRNODE pnodeShown;  // what the pie showed when the walk began
  PDIRNODE pnodeTop;
  std::string drivePath;
  std::vector<SUBDIR> dirs;
  std::vector<SUBFILE> files;  // the kept ones, in the list's order
  std::vector<SUBTYPE> types;  // largest first by the figure shown
  ULONGLONG cbAllocAll, cbFileAll, cFilesAll;
} SUBTREE;

// Every file below psub->pnodeTop (at psub->drivePath), walked through the kernel: the first
// CSUBTREEMAX by usOrder, of the type pszType alone where it is not null, and the totals by
// type. FALSE when the directory cannot be walked or the user stopped the walk (usLastRc says
// which); a directory below that cannot be read costs only itself.
BOOL WalkSubtree(SUBTREE* psub, USHORT usOrder, PCSZ pszType);

// The extension a file's name counts under.
std::string FileTypeOf(PCSZ pszName, size_t cchName);
// "2026-11-02" in local time; empty for 0, an unknown time.
void FormatDate(LONGLONG t, char* psz, size_t cch);
// "1 file", "12,345 files".
void FormatCount(ULONGLONG c, char* psz, size_t cch);

// A file's or directory's path below the walked directory, '/' between names.
std::string SubPathOf(const SUBTREE* psub, ULONG iDir, const std::string& name);

// The rows of the lists.
std::vector<std::string> SubFileRows(const SUBTREE* psub);
std::vector<std::string> SubTypeRows(const SUBTREE* psub);

// The host path of a directory a pie's menu may stand for: the shown one, a child of it, or
// the one above it.
void HostPathOfDir(USHORT usDrive, PDIRNODE pnodeDir, char* psz, size_t cch);
// The host paths behind row iRow of a list of psub: the file and its directory.
BOOL SubRowPaths(const SUBTREE* psub, LONG iRow, char* pszPath, char* pszDir, size_t cch);

// The lists a directory's menu opens, of pnodeDir at pszDrivePath (the shown directory, a
// child or the one above).
void OpenSubtreeFiles(HWND hwndClient, USHORT usDrive, PDIRNODE pnodeDir, PCSZ pszDrivePath,
                      USHORT usOrder, PCSZ pszType);
void OpenTypesList(HWND hwndClient, USHORT usDrive, PDIRNODE pnodeDir, PCSZ pszDrivePath);
void OpenUnreadList(HWND hwndClient, USHORT usDrive, PDIRNODE pnodeDir, PCSZ pszDrivePath);
// The first directory below pnode, in the tree's order, that could not be read, and its path
// below pnode; null when there is none.
PDIRNODE FirstUnreadBelow(PDIRNODE pnode, std::string* pPath);
