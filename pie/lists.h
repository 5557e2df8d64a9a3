// Lists beside the pie: a list dialog for any rows, the black slice's directories and the files
// of the shown directory.
#pragma once
#include <string>
#include <vector>

#include "../resources/ids.h"
#include "../table/table.h"

#define ID_LISTBOX 10

// A modal list dialog owned by hwndOwner, titled pszTitle: one row per text, a tab in a text
// splitting it into a left-aligned name and right-aligned columns. Returns the row the user
// chose (Enter, a double click or OK), or LIT_NONE for Cancel, Escape or a close.
LONG ListDialog(HWND hwndOwner, PCSZ pszTitle, const std::vector<std::string>& rows);

// One file directly in a directory, as one listing of it gives it.
typedef struct _FILEROW {
  std::string name;
  ULONGLONG cbAlloc;  // size on disk
  ULONGLONG cbFile;   // length in bytes
  ULONG cLinks;
  USHORT iNote;         // what the drive notes of it (NoteText)
  LONGLONG tLastWrite;  // seconds since 1970, 0 unknown
} FILEROW;

// What the drive notes of the entry the search hdir handed out last (an object's storage
// class), as a number for a row to keep: 0 for nothing, else one of the notes met so far.
USHORT NoteOfFound(HDIR hdir);
// The note's text, a line or a few; "" for 0.
PCSZ NoteText(USHORT iNote);

struct _SUBTREE;

// What a pie's list rows stand for, for the right button's menu on a row: the children of
// pnodeShown from the one whose legend button's id is idLegendFirst on (ids count the children
// from 1, as the legend does, *files* being 0), or, with pfiles, those files in it (in
// pnodeDir where that is set: a child of it or the one above), or the files of a walk below.
typedef struct _LISTSOURCE {
  USHORT usDrive;
  PDIRNODE pnodeShown;
  ULONG idLegendFirst;
  const std::vector<FILEROW>* pfiles;
  const struct _SUBTREE* psub;
  PDIRNODE pnodeDir;
} LISTSOURCE;

// A list dialog whose rows stand for psource (null: for nothing a pie shows).
LONG ListDialogFor(HWND hwndOwner, PCSZ pszTitle, const std::vector<std::string>& rows,
                   const LISTSOURCE* psource);

// The host path of the selected row of the list window hwndList, a list of usDrive's pie, and
// the directory to open for it (the row's own, or a file's directory); FALSE when it is no such
// list or the pie no longer shows what its rows stand for.
BOOL ListRowPaths(HWND hwndList, USHORT usDrive, char* pszPath, char* pszDir, size_t cch);
// What the rows of the list window hwndList stand for, while usDrive's pie still shows that.
const LISTSOURCE* ListSourceOf(HWND hwndList, USHORT usDrive);
// The directory the selected row of a smaller directories list stands for, or null.
PDIRNODE ListRowDir(HWND hwndList, USHORT usDrive);

// The files directly in the shown directory, largest allocation first, read from the drive now.
// FALSE when the directory cannot be listed.
BOOL ReadShownFiles(USHORT usDrive, std::vector<FILEROW>* pfiles);
// The same of the directory at pszPath, a path as the pie's title gives it.
BOOL ReadFilesIn(USHORT usDrive, PCSZ pszPath, std::vector<FILEROW>* pfiles);
// The rows of a files list: name, size on disk, the length where the file is sparse, the date
// it was last written, the link count where there are several.
std::vector<std::string> FileRows(const std::vector<FILEROW>& files);
// The rows of the black slice's list: every child it stands for, name, size and share.
std::vector<std::string> RestRows(USHORT usDrive, PDIRNODE pnode);

// The lists a pie opens: the black slice's directories (a chosen one is entered as its legend
// button would be) and the files of the shown directory.
void OpenRestList(HWND hwndClient, USHORT usDrive);
void OpenFilesList(HWND hwndClient, USHORT usDrive);
// The files list of pnodeDir at pszDrivePath: the shown directory, a child of it or the one above.
void OpenFilesListOf(HWND hwndClient, USHORT usDrive, PDIRNODE pnodeDir, PCSZ pszDrivePath);
