// The list dialogs beside a pie: the black slice's directories and the shown directory's files,
// those of several pies open at once, and the paths behind a row.
#include "lists.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../sizes/format.h"
#include "../table/figure_shown.h"
#include "../table/table.h"
#include "figures.h"
#include "pie.h"
#include "real_path.h"
#include "slice_menus.h"
#include "subtree.h"

#define ID_LISTOK DID_OK
#define ID_LISTCANCEL DID_CANCEL

static const DLGITEMDEF adiList[] = {
    {WC_FRAME, "", FS_DLGBORDER | WS_SAVEBITS | WS_CLIPSIBLINGS, 0, 0, 280, 150, 0,
     FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER | FCF_SIZEBORDER},
    {WC_LISTBOX, "", WS_VISIBLE | WS_GROUP | WS_TABSTOP, 4, 22, 272, 124, ID_LISTBOX, 0},
    {WC_BUTTON, "OK", WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 94, 4, 40,
     14, ID_LISTOK, 0},
    {WC_BUTTON, "Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 146, 4, 40, 14, ID_LISTCANCEL,
     0},
};

extern const DLGDEF dlgList;
const DLGDEF dlgList = {adiList, sizeof(adiList) / sizeof(adiList[0])};

typedef struct _LISTDLG {
  PCSZ pszTitle;
  const std::vector<std::string>* prows;
  LONG iChosen;
  const LISTSOURCE* psource;  // null: rows of nothing a pie shows
  PCSZ pszNone;               // what an empty list says, or null
  SHORT cxRightMargin;        // from the list's right edge to the window's, kept on resizing
  SHORT cyTopMargin;          // from the list's top edge to the window's
} LISTDLG;

// Over the middle of the owner's frame, kept on the screen.
static void CenterOnOwner(HWND hwndDlg, HWND hwndOwner) {
  SWP swpDlg, swpOwner;
  RECTL rclDesk;
  HWND hwndFrame = WinQueryWindow(hwndOwner, QW_PARENT, FALSE);
  if (!WinQueryWindowPos(hwndDlg, &swpDlg) || !WinQueryWindowPos(hwndFrame, &swpOwner)) return;
  WinQueryWindowRect(HWND_DESKTOP, &rclDesk);
  LONG x = swpOwner.x + (swpOwner.cx - swpDlg.cx) / 2;
  LONG y = swpOwner.y + (swpOwner.cy - swpDlg.cy) / 2;
  x = std::max<LONG>(0, std::min<LONG>(x, rclDesk.xRight - swpDlg.cx));
  y = std::max<LONG>(0, std::min<LONG>(y, rclDesk.yTop - swpDlg.cy));
  WinSetWindowPos(hwndDlg, NULLHANDLE, (SHORT)x, (SHORT)y, 0, 0, SWP_MOVE);
}

// The record of each list dialog open, by its window: lists of several pies can be open at once.
static std::vector<std::pair<HWND, LISTDLG*>> aListDlgs;

static LISTDLG* ListDlgOf(HWND hwnd) {
  for (auto& entry : aListDlgs)
    if (entry.first == hwnd) return entry.second;
  return nullptr;
}

static void Dismiss(HWND hwnd, USHORT usResult) {
  LISTDLG* pdlg = ListDlgOf(hwnd);
  // The selection is read before the dialog's windows go.
  if (pdlg != nullptr && usResult == ID_LISTOK)
    pdlg->iChosen = (LONG)LONGFROMMR(
        WinSendMsg(WinWindowFromID(hwnd, ID_LISTBOX), LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), 0));
  WinDismissDlg(hwnd, usResult);
}

// The list takes the window's whole width and height but for the margins it was made with;
// the buttons stay together, centred under it.
static void PlaceListItems(HWND hwnd, LISTDLG* pdlg, SHORT cx, SHORT cy) {
  HWND hwndList = WinWindowFromID(hwnd, ID_LISTBOX);
  HWND hwndOk = WinWindowFromID(hwnd, ID_LISTOK);
  HWND hwndCancel = WinWindowFromID(hwnd, ID_LISTCANCEL);
  SWP swpList, swpOk, swpCancel;
  if (!WinQueryWindowPos(hwndList, &swpList) || !WinQueryWindowPos(hwndOk, &swpOk) ||
      !WinQueryWindowPos(hwndCancel, &swpCancel))
    return;
  SHORT cxList = (SHORT)std::max(0, cx - pdlg->cxRightMargin - swpList.x);
  SHORT cyList = (SHORT)std::max(0, cy - pdlg->cyTopMargin - swpList.y);
  WinSetWindowPos(hwndList, NULLHANDLE, 0, 0, cxList, cyList, SWP_SIZE);
  SHORT cxButtons = (SHORT)(swpCancel.x + swpCancel.cx - swpOk.x);
  SHORT xOk = (SHORT)(swpList.x + (cxList - cxButtons) / 2);
  WinSetWindowPos(hwndOk, NULLHANDLE, xOk, swpOk.y, 0, 0, SWP_MOVE);
  WinSetWindowPos(hwndCancel, NULLHANDLE, (SHORT)(xOk + swpCancel.x - swpOk.x), swpCancel.y, 0, 0,
                  SWP_MOVE);
}

// Wide enough to show every row whole, as far as the desktop allows.
static void WidenToRows(HWND hwnd) {
  HWND hwndList = WinWindowFromID(hwnd, ID_LISTBOX);
  SWP swpDlg, swpList;
  RECTL rclDesk;
  if (!WinQueryWindowPos(hwnd, &swpDlg) || !WinQueryWindowPos(hwndList, &swpList)) return;
  WinQueryWindowRect(HWND_DESKTOP, &rclDesk);
  LONG cxWanted = (LONG)LONGFROMMR(WinSendMsg(hwndList, LM_QUERYWIDTH, 0, 0));
  LONG cxDlg =
      std::min<LONG>(swpDlg.cx + cxWanted - swpList.cx, (rclDesk.xRight - rclDesk.xLeft) * 9 / 10);
  if (cxDlg > swpDlg.cx) WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, (SHORT)cxDlg, swpDlg.cy, SWP_SIZE);
}

static MRESULT EXPENTRY LISTDLGPROC(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  LISTDLG* pdlg;
  HWND hwndList = WinWindowFromID(hwnd, ID_LISTBOX);

  switch (msg) {
    case WM_INITDLG:
      pdlg = (LISTDLG*)PVOIDFROMMP(mp2);
      aListDlgs.emplace_back(hwnd, pdlg);
      WinSetWindowText(hwnd, pdlg->pszTitle);
      for (const std::string& row : *pdlg->prows)
        WinSendMsg(hwndList, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(row.c_str()));
      if (!pdlg->prows->empty()) WinSendMsg(hwndList, LM_SELECTITEM, MPFROMLONG(0), TRUE);
      // An empty list with no word would look broken.
      if (pdlg->prows->empty() && pdlg->pszNone != nullptr)
        WinSetWindowText(hwndList, pdlg->pszNone);
      {
        SWP swpDlg, swpList;
        WinQueryWindowPos(hwnd, &swpDlg);
        WinQueryWindowPos(hwndList, &swpList);
        pdlg->cxRightMargin = (SHORT)(swpDlg.cx - swpList.x - swpList.cx);
        pdlg->cyTopMargin = (SHORT)(swpDlg.cy - swpList.y - swpList.cy);
      }
      WidenToRows(hwnd);
      CenterOnOwner(hwnd, WinQueryWindow(hwnd, QW_OWNER, FALSE));
      WinSetFocus(HWND_DESKTOP, hwndList);
      return TRUE;

    case WM_SIZE:
      pdlg = ListDlgOf(hwnd);
      if (pdlg != nullptr) PlaceListItems(hwnd, pdlg, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
      break;

    case WM_CONTROL:
      if (SHORT1FROMMP(mp1) == ID_LISTBOX && SHORT2FROMMP(mp1) == LN_ENTER)
        Dismiss(hwnd, ID_LISTOK);
      return 0;

    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == ID_LISTOK || SHORT1FROMMP(mp1) == ID_LISTCANCEL)
        Dismiss(hwnd, SHORT1FROMMP(mp1));
      return 0;

    case WM_DESTROY:
      aListDlgs.erase(std::remove_if(aListDlgs.begin(), aListDlgs.end(),
                                     [hwnd](const auto& entry) { return entry.first == hwnd; }),
                      aListDlgs.end());
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

static LONG ListDialogOf(HWND hwndOwner, PCSZ pszTitle, const std::vector<std::string>& rows,
                         const LISTSOURCE* psource, PCSZ pszNone = nullptr) {
  LISTDLG dlg = {pszTitle, &rows, LIT_NONE, psource, pszNone, 0, 0};
  USHORT usResult = WinDlgBox(HWND_DESKTOP, hwndOwner, LISTDLGPROC, NULLHANDLE, IDD_LIST, &dlg);
  return (usResult == ID_LISTOK) ? dlg.iChosen : LIT_NONE;
}

LONG ListDialog(HWND hwndOwner, PCSZ pszTitle, const std::vector<std::string>& rows) {
  return ListDialogOf(hwndOwner, pszTitle, rows, nullptr);
}

LONG ListDialogFor(HWND hwndOwner, PCSZ pszTitle, const std::vector<std::string>& rows,
                   const LISTSOURCE* psource) {
  return ListDialogOf(hwndOwner, pszTitle, rows, psource);
}

// ---- the black slice's directories

std::vector<std::string> RestRows(USHORT usDrive, PDIRNODE pnode) {
  std::vector<std::string> rows;
  ULONG cRest;
  char szSize[32], szShare[32];
  PDIRNODE pnodeChild = FirstRestChild(usDrive, pnode, &cRest);
  rows.reserve(cRest);
  for (; pnodeChild != nullptr; pnodeChild = pnodeChild->pnodeNext) {
    FormatShown(usDrive, ShownSize(pnodeChild), szSize, sizeof(szSize));
    FormatShare(ShownSize(pnodeChild), ShownSize(pnode), szShare, sizeof(szShare));
    rows.push_back(std::string(pnodeChild->pszName) + (pnodeChild->usReadRc != 0 ? "!" : "") +
                   "\t" + szSize + "\t" + szShare);
  }
  return rows;
}

// The title: the words, then the shown directory's path.
static std::string TitleOf(PCSZ pszWords, USHORT usDrive) {
  return std::string(pszWords) + adrv[usDrive].szPath;
}

void OpenRestList(HWND hwndClient, USHORT usDrive) {
  DRIVEINFO* pdrv = &adrv[usDrive];
  PDIRNODE pnodeShown = pdrv->pnodeCurrent;
  if (!pdrv->fLegend || pnodeShown == nullptr) return;
  std::vector<std::string> rows = RestRows(usDrive, pnodeShown);
  if (rows.empty()) return;
  // The rows follow the legend's subdirectories: row 0 is child cLegend - 1.
  ULONG idLegendFirst = (ULONG)pdrv->cLegend - 1;
  LISTSOURCE source = {usDrive, pnodeShown, idLegendFirst, nullptr, nullptr, nullptr};
  LONG iRow =
      ListDialogOf(hwndClient, TitleOf("Smaller directories of ", usDrive).c_str(), rows, &source);
  // While the list was up the pie may have closed, or been rescanned: the choice is of what the
  // list showed, or of nothing.
  if (iRow == LIT_NONE || !WinIsWindow(NULLHANDLE, hwndClient) || !pdrv->fLegend ||
      pdrv->pnodeCurrent != pnodeShown)
    return;
  DescendToChild(hwndClient, usDrive, idLegendFirst + (ULONG)iRow);
}

// ---- the files of the shown directory

// Every note met, so that a row keeps two bytes of its own: a drive has a handful of them.
static std::vector<std::string> aNotes;

USHORT NoteOfFound(HDIR hdir) {
  static char szNote[256];
  static USHORT iLast = 0;
  if (DosQFindNote(hdir, szNote, sizeof(szNote)) != NO_ERROR || szNote[0] == '\0') return 0;
  // Rows of one directory mostly share their note.
  if (iLast != 0 && aNotes[iLast - 1] == szNote) return iLast;
  for (size_t i = 0; i < aNotes.size(); i++)
    if (aNotes[i] == szNote) return iLast = (USHORT)(i + 1);
  if (aNotes.size() >= 0xFFFF) return 0;
  aNotes.emplace_back(szNote);
  return iLast = (USHORT)aNotes.size();
}

PCSZ NoteText(USHORT iNote) {
  return (iNote == 0 || iNote > aNotes.size()) ? "" : aNotes[iNote - 1].c_str();
}

// A file's length is shown beside its size on disk where the two differ much: a sparse file,
// or one the file system compressed.
static BOOL IsSparseOrCompressed(const FILEROW& f) {
  return f.cbFile >= 65536 && f.cbAlloc < f.cbFile / 2;
}

BOOL ReadShownFiles(USHORT usDrive, std::vector<FILEROW>* pfiles) {
  return ReadFilesIn(usDrive, adrv[usDrive].szPath, pfiles);
}

BOOL ReadFilesIn(USHORT usDrive, PCSZ pszPath, std::vector<FILEROW>* pfiles) {
  static FILEFINDBUF ffb;
  HDIR hdir = HDIR_CREATE;
  USHORT cFound = 1;

  pfiles->clear();
  DosSelectDisk(usDrive);
  usLastRc = DosChDir(pszPath, 0);
  if (usLastRc != NO_ERROR) return FALSE;
  // Each file with its own whole allocation: the scan's count of links is not this listing's.
  usLastRc = DosFindFirst("*", &hdir, FILE_HIDDEN | FILE_SYSTEM | FILE_EACHLINK, &ffb,
                          sizeof(FILEFINDBUF), &cFound, 0);
  // A listing that found nothing still holds its handle.
  if (usLastRc == ERROR_NO_MORE_FILES) {
    DosFindClose(hdir);
    return TRUE;
  }
  while (usLastRc == NO_ERROR) {
    if (!(ffb.attrFile & FILE_DIRECTORY))
      pfiles->push_back(FILEROW{std::string(ffb.achName, ffb.cchName), ffb.cbFileAlloc, ffb.cbFile,
                                ffb.cLinks, NoteOfFound(hdir), ffb.tLastWrite});
    cFound = 1;
    usLastRc = DosFindNext(hdir, &ffb, sizeof(FILEFINDBUF), &cFound);
  }
  DosFindClose(hdir);
  if (usLastRc != ERROR_NO_MORE_FILES) return FALSE;
  // Largest first by the figure the pies show.
  std::stable_sort(pfiles->begin(), pfiles->end(), [](const FILEROW& a, const FILEROW& b) {
    return fApparent ? a.cbFile > b.cbFile : a.cbAlloc > b.cbAlloc;
  });
  return TRUE;
}

std::vector<std::string> FileRows(const std::vector<FILEROW>& files) {
  std::vector<std::string> rows;
  char szSize[32], szLength[48], szLinks[32], szDate[32];
  rows.reserve(files.size());
  for (const FILEROW& f : files) {
    // The figure the pies show first, the other beside it where the two differ much.
    FormatSizeOf(fApparent ? f.cbFile : f.cbAlloc, fApparent, szSize, sizeof(szSize));
    szLength[0] = szLinks[0] = '\0';
    if (IsSparseOrCompressed(f))
      FormatSizeOf(fApparent ? f.cbAlloc : f.cbFile, !fApparent, szLength, sizeof(szLength));
    if (f.cLinks > 1) snprintf(szLinks, sizeof(szLinks), "%lu links", (unsigned long)f.cLinks);
    FormatDate(f.tLastWrite, szDate, sizeof(szDate));
    rows.push_back(f.name + "\t" + szSize + "\t" + szLength + "\t" + szDate + "\t" + szLinks);
  }
  return rows;
}

void OpenFilesList(HWND hwndClient, USHORT usDrive) {
  OpenFilesListOf(hwndClient, usDrive, adrv[usDrive].pnodeCurrent, adrv[usDrive].szPath);
}

void OpenFilesListOf(HWND hwndClient, USHORT usDrive, PDIRNODE pnodeDir, PCSZ pszDrivePath) {
  static char szPath[CCHHELPMAX];
  std::vector<FILEROW> files;
  if (!ReadFilesIn(usDrive, pszDrivePath, &files)) {
    // A listing the user stopped (a huge directory shows the scan's progress and Cancel) is no
    // failure to report.
    if (usLastRc == ERROR_INTERRUPT) return;
    char szText[CCHHELPMAX + 64];
    HostPathOfDir(usDrive, pnodeDir, szPath, sizeof(szPath));
    snprintf(szText, sizeof(szText), "The files of %s\ncannot be listed.", szPath);
    WinMessageBox(HWND_DESKTOP, hwndClient, szText, "Orbisect", 0, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  LISTSOURCE source = {usDrive, adrv[usDrive].pnodeCurrent, 0, &files, nullptr, pnodeDir};
  ListDialogOf(hwndClient, (std::string("Files in ") + pszDrivePath).c_str(), FileRows(files),
               &source, "No files");
}

// ---- the right button on a row

// What the list window hwndList's rows stand for, while the pie still shows it, and its
// selected row.
const LISTSOURCE* ListSourceOf(HWND hwndList, USHORT usDrive) {
  LISTDLG* pdlg = ListDlgOf(WinQueryWindow(hwndList, QW_PARENT, FALSE));
  if (pdlg == nullptr || pdlg->psource == nullptr) return nullptr;
  const LISTSOURCE* psrc = pdlg->psource;
  if (WinQueryWindowUShort(hwndList, QWS_ID) != ID_LISTBOX || psrc->usDrive != usDrive ||
      !adrv[usDrive].fLegend || adrv[usDrive].pnodeCurrent != psrc->pnodeShown)
    return nullptr;
  return psrc;
}

static const LISTSOURCE* SourceOf(HWND hwndList, USHORT usDrive, LONG* piRow) {
  const LISTSOURCE* psrc = ListSourceOf(hwndList, usDrive);
  if (psrc == nullptr) return nullptr;
  *piRow = (LONG)LONGFROMMR(WinSendMsg(hwndList, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), 0));
  return *piRow < 0 ? nullptr : psrc;
}

PDIRNODE ListRowDir(HWND hwndList, USHORT usDrive) {
  LONG iRow;
  const LISTSOURCE* psrc = SourceOf(hwndList, usDrive, &iRow);
  if (psrc == nullptr || psrc->pfiles != nullptr || psrc->psub != nullptr) return nullptr;
  PDIRNODE pnodeChild = psrc->pnodeShown->pnodeChild;
  for (ULONG i = 1; i < psrc->idLegendFirst + (ULONG)iRow && pnodeChild != nullptr; i++)
    pnodeChild = pnodeChild->pnodeNext;
  return pnodeChild;
}

BOOL ListRowPaths(HWND hwndList, USHORT usDrive, char* pszPath, char* pszDir, size_t cch) {
  LONG iRow;
  const LISTSOURCE* psrc = SourceOf(hwndList, usDrive, &iRow);
  if (psrc == nullptr || cch == 0) return FALSE;

  if (psrc->psub != nullptr) return SubRowPaths(psrc->psub, iRow, pszPath, pszDir, cch);
  if (psrc->pfiles != nullptr) {
    if ((size_t)iRow >= psrc->pfiles->size()) return FALSE;
    HostPathOfDir(usDrive, psrc->pnodeDir ? psrc->pnodeDir : psrc->pnodeShown, pszDir, cch);
    size_t cchDir = strlen(pszDir);
    const char* pszSep = (cchDir > 0 && (pszDir[cchDir - 1] == '/' || pszDir[cchDir - 1] == '\\'))
                             ? ""
                             : (pszDir[0] == '/' ? "/" : "\\");
    snprintf(pszPath, cch, "%s%s%s", pszDir, pszSep, (*psrc->pfiles)[(size_t)iRow].name.c_str());
    return TRUE;
  }
  PDIRNODE pnodeChild = ListRowDir(hwndList, usDrive);
  if (pnodeChild == nullptr) return FALSE;
  RealPathOf(usDrive, pnodeChild, pszPath, cch);
  snprintf(pszDir, cch, "%s", pszPath);
  return TRUE;
}
