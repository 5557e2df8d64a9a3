// The lists of a whole subtree a directory's menu opens: its largest and oldest files, its
// file types and its unreadable directories, and where a chosen row leads.
#include <cstdio>
#include <cstring>

#include "../table/table.h"
#include "lists.h"
#include "pie.h"
#include "reach.h"
#include "subtree.h"

// While a list was up the pie may have closed, been rescanned or moved: a choice is of what
// the list showed, or of nothing.
static BOOL StillShows(HWND hwndClient, const SUBTREE* psub) {
  DRIVEINFO* pdrv = &adrv[psub->usDrive];
  return WinIsWindow(NULLHANDLE, hwndClient) && pdrv->fLegend &&
         pdrv->pnodeCurrent == psub->pnodeShown;
}

// The pie moved to the walk's iDir-th directory, or as near it from above as the tree goes.
static void ShowDirOf(HWND hwndClient, const SUBTREE* psub, ULONG iDir) {
  DRIVEINFO* pdrv = &adrv[psub->usDrive];
  std::vector<ULONG> aiWay;
  for (ULONG i = iDir; i != 0 && i < psub->dirs.size(); i = psub->dirs[i].iParent)
    aiWay.push_back(i);
  std::string path = psub->drivePath;
  PDIRNODE pnode = psub->pnodeTop;
  for (auto it = aiWay.rbegin(); it != aiWay.rend(); ++it) {
    const SUBDIR& d = psub->dirs[*it];
    if (d.pnode == nullptr || path.size() + d.name.size() + 2 > CCHPATHMAX) break;
    path += d.name;
    path += '\\';
    pnode = d.pnode;
  }
  if (pnode == nullptr) return;
  memcpy(pdrv->szPath, path.c_str(), path.size() + 1);
  pdrv->pnodeCurrent = pnode;
  RefreshPie(hwndClient, psub->usDrive);
}

static void CannotList(HWND hwndClient, const SUBTREE* psub) {
  static char szPath[CCHHELPMAX];
  char szText[CCHHELPMAX + 64];
  // A walk the user stopped is no failure to report.
  if (usLastRc == ERROR_INTERRUPT) return;
  HostPathOfDir(psub->usDrive, psub->pnodeTop, szPath, sizeof(szPath));
  snprintf(szText, sizeof(szText), "The files below %s\ncannot be listed.", szPath);
  WinMessageBox(HWND_DESKTOP, hwndClient, szText, "Orbisect", 0, MB_OK | MB_ICONEXCLAMATION);
}

static SUBTREE SubtreeOf(USHORT usDrive, PDIRNODE pnodeDir, PCSZ pszDrivePath) {
  SUBTREE sub;
  sub.usDrive = usDrive;
  sub.pnodeShown = adrv[usDrive].pnodeCurrent;
  sub.pnodeTop = pnodeDir;
  sub.drivePath = pszDrivePath;
  sub.cbAllocAll = sub.cbFileAll = sub.cFilesAll = 0;
  return sub;
}

void OpenSubtreeFiles(HWND hwndClient, USHORT usDrive, PDIRNODE pnodeDir, PCSZ pszDrivePath,
                      USHORT usOrder, PCSZ pszType) {
  SUBTREE sub = SubtreeOf(usDrive, pnodeDir, pszDrivePath);
  if (!WalkSubtree(&sub, usOrder, pszType)) return CannotList(hwndClient, &sub);
  std::string title = (usOrder == SUBTREE_OLDEST) ? "Oldest files below " : "Largest files below ";
  title += pszDrivePath;
  if (pszType != nullptr) title += std::string(", type ") + pszType;
  LISTSOURCE source = {usDrive, sub.pnodeShown, 0, nullptr, &sub, nullptr};
  LONG iRow = ListDialogFor(hwndClient, title.c_str(), SubFileRows(&sub), &source);
  if (iRow == LIT_NONE || !StillShows(hwndClient, &sub)) return;
  ShowDirOf(hwndClient, &sub, sub.files[(size_t)iRow].iDir);
}

void OpenTypesList(HWND hwndClient, USHORT usDrive, PDIRNODE pnodeDir, PCSZ pszDrivePath) {
  SUBTREE sub = SubtreeOf(usDrive, pnodeDir, pszDrivePath);
  if (!WalkSubtree(&sub, SUBTREE_LARGEST, nullptr)) return CannotList(hwndClient, &sub);
  LONG iRow = ListDialog(hwndClient, (std::string("File types below ") + pszDrivePath).c_str(),
                         SubTypeRows(&sub));
  if (iRow == LIT_NONE || !StillShows(hwndClient, &sub)) return;
  OpenSubtreeFiles(hwndClient, usDrive, pnodeDir, pszDrivePath, SUBTREE_LARGEST,
                   sub.types[(size_t)iRow].ext.c_str());
}

// ---- directories that could not be read

// A directory that could not be read, or holds one below.
static BOOL LeadsToUnread(PDIRNODE p) { return p->usReadRc != 0 || p->cUnread != 0; }

// The tree below pnode in its order, as far as it leads to directories that could not be read:
// each directory on the way recorded in psub->dirs, and each one that could not be read as a
// row of psub->files (without a name); at most cMax of them.
static void GatherUnread(PDIRNODE pnode, SUBTREE* psub, size_t cMax) {
  // A chain can be 100,000 levels deep: the next sibling to visit at each level, no recursion.
  std::vector<std::pair<PDIRNODE, ULONG>> alevel;
  psub->dirs.assign(1, SUBDIR{0, std::string(), pnode});
  psub->files.clear();
  if (pnode->pnodeChild != nullptr) alevel.emplace_back(pnode->pnodeChild, 0);
  while (!alevel.empty() && psub->files.size() < cMax) {
    PDIRNODE p = alevel.back().first;
    ULONG iParent = alevel.back().second;
    if (p == nullptr) {
      alevel.pop_back();
      continue;
    }
    alevel.back().first = p->pnodeNext;
    if (!LeadsToUnread(p)) continue;
    ULONG iDir = (ULONG)psub->dirs.size();
    psub->dirs.push_back(SUBDIR{iParent, p->pszName, p});
    if (p->usReadRc != 0) psub->files.push_back(SUBFILE{std::string(), iDir, 0, 0, 0, 0, 0});
    if (p->pnodeChild != nullptr) alevel.emplace_back(p->pnodeChild, iDir);
  }
}

PDIRNODE FirstUnreadBelow(PDIRNODE pnode, std::string* pPath) {
  SUBTREE sub;
  GatherUnread(pnode, &sub, 1);
  if (sub.files.empty()) return nullptr;
  *pPath = SubPathOf(&sub, sub.files[0].iDir, std::string());
  return sub.dirs[sub.files[0].iDir].pnode;
}

void OpenUnreadList(HWND hwndClient, USHORT usDrive, PDIRNODE pnodeDir, PCSZ pszDrivePath) {
  SUBTREE sub = SubtreeOf(usDrive, pnodeDir, pszDrivePath);
  GatherUnread(pnodeDir, &sub, (size_t)-1);
  std::vector<std::string> rows;
  rows.reserve(sub.files.size());
  for (const SUBFILE& f : sub.files) {
    PCSZ pszWhy = ReadErrorText(sub.dirs[f.iDir].pnode);
    rows.push_back(SubPathOf(&sub, f.iDir, std::string()) + "\t" +
                   (pszWhy ? pszWhy : "could not be read"));
  }
  LISTSOURCE source = {usDrive, sub.pnodeShown, 0, nullptr, &sub, nullptr};
  LONG iRow = ListDialogFor(hwndClient,
                            (std::string("Unreadable directories below ") + pszDrivePath).c_str(),
                            rows, &source);
  // Shown from the directory above, where it is a slice of its own or one of the black one's.
  if (iRow == LIT_NONE || !StillShows(hwndClient, &sub)) return;
  ShowDirOf(hwndClient, &sub, sub.dirs[sub.files[(size_t)iRow].iDir].iParent);
}
