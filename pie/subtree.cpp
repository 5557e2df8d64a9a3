// The walk below a directory for its largest and oldest files and its file types, and the rows
// those lists show.
#include "subtree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <unordered_map>

#include "../sizes/format.h"
#include "../table/figure_shown.h"
#include "../table/table.h"
#include "lists.h"
#include "real_path.h"

// One record serves every level of the walk: an entry is done with before the next call.
static FILEFINDBUF ffbWalk;

std::string FileTypeOf(PCSZ pszName, size_t cchName) {
  // A leading dot marks a hidden name, not a type; a trailing one leaves nothing to name one.
  const char* pchDot = nullptr;
  for (size_t i = cchName; i > 1; i--)
    if (pszName[i - 1] == '.') {
      pchDot = pszName + i - 1;
      break;
    }
  if (pchDot == nullptr || pchDot + 1 == pszName + cchName) return "(none)";
  std::string ext(pchDot + 1, pszName + cchName);
  for (char& ch : ext)
    if (ch >= 'A' && ch <= 'Z') ch = (char)(ch - 'A' + 'a');
  return ext;
}

void FormatDate(LONGLONG t, char* psz, size_t cch) {
  struct tm tmLocal;
  time_t tt = (time_t)t;
  if (cch == 0) return;
  psz[0] = '\0';
  if (t == 0 || localtime_r(&tt, &tmLocal) == nullptr) return;
  snprintf(psz, cch, "%04d-%02d-%02d", tmLocal.tm_year + 1900, tmLocal.tm_mon + 1, tmLocal.tm_mday);
}

void FormatCount(ULONGLONG c, char* psz, size_t cch) {
  char szDigits[32], szGrouped[48];
  int cchDigits = snprintf(szDigits, sizeof(szDigits), "%llu", (unsigned long long)c);
  size_t j = 0;
  for (int i = 0; i < cchDigits; i++) {
    if (i > 0 && (cchDigits - i) % 3 == 0) szGrouped[j++] = ',';
    szGrouped[j++] = szDigits[i];
  }
  szGrouped[j] = '\0';
  snprintf(psz, cch, "%s %s", szGrouped, c == 1 ? "file" : "files");
}

std::string SubPathOf(const SUBTREE* psub, ULONG iDir, const std::string& name) {
  std::vector<ULONG> aiWay;
  for (ULONG i = iDir; i != 0 && i < psub->dirs.size(); i = psub->dirs[i].iParent)
    aiWay.push_back(i);
  std::string path;
  for (auto it = aiWay.rbegin(); it != aiWay.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += psub->dirs[*it].name;
  }
  if (!name.empty()) {
    if (!path.empty()) path += '/';
    path += name;
  }
  return path;
}

// ---- the walk

// A file kept for the list, with its place in the walk, which orders equal figures.
typedef struct _KEPT {
  ULONGLONG seq;
  SUBFILE file;
} KEPT;

static ULONGLONG FigureOf(const SUBFILE& f) { return fApparent ? f.cbFile : f.cbAlloc; }

// A time not known (0, as from a scan file that kept none) is no reason to call a file old.
static LONGLONG AgeKeyOf(const SUBFILE& f) {
  return f.tLastWrite == 0 ? std::numeric_limits<LONGLONG>::max() : f.tLastWrite;
}

// a goes before b in the list.
static bool Before(USHORT usOrder, const KEPT& a, const KEPT& b) {
  if (usOrder == SUBTREE_OLDEST) {
    if (AgeKeyOf(a.file) != AgeKeyOf(b.file)) return AgeKeyOf(a.file) < AgeKeyOf(b.file);
  } else if (FigureOf(a.file) != FigureOf(b.file)) {
    return FigureOf(a.file) > FigureOf(b.file);
  }
  return a.seq < b.seq;
}

// The subdirectory of the tree the walk has just entered, by name: the scan chained the
// children in the order the listing gives them, so the search starts after the last one found.
static PDIRNODE FindChild(PDIRNODE pnodeParent, PDIRNODE* ppnodeCursor, PCSZ pszName) {
  if (pnodeParent == nullptr) return nullptr;
  PDIRNODE pnodeStart = *ppnodeCursor;
  for (PDIRNODE p = pnodeStart; p != nullptr; p = p->pnodeNext)
    if (strcmp(p->pszName, pszName) == 0) {
      *ppnodeCursor = p->pnodeNext;
      return p;
    }
  for (PDIRNODE p = pnodeParent->pnodeChild; p != nullptr && p != pnodeStart; p = p->pnodeNext)
    if (strcmp(p->pszName, pszName) == 0) {
      *ppnodeCursor = p->pnodeNext;
      return p;
    }
  return nullptr;
}

static BOOL IsDotEntry(PCSZ pszName) {
  return pszName[0] == '.' && (pszName[1] == '\0' || (pszName[1] == '.' && pszName[2] == '\0'));
}

typedef struct _LEVEL {
  HDIR hdir;
  ULONG iDir;
  PDIRNODE pnode;
  PDIRNODE pnodeCursor;
} LEVEL;

// Listing every level as the scan does (directories included, the pattern matching all) lets
// the kernel read the directories below ahead of the walk.
#define WALK_ATTR (FILE_DIRECTORY | FILE_HIDDEN | FILE_EACHLINK)

// The directory just found, entered and its listing begun as the walk's next level; FALSE where
// it cannot be entered, with usLastRc ERROR_INTERRUPT where the user stopped the walk.
static BOOL EnterLevel(SUBTREE* psub, std::vector<LEVEL>& alevel) {
  USHORT rc = DosChDir(ffbWalk.achName, 0);
  if (rc == ERROR_INTERRUPT) usLastRc = rc;
  if (rc != NO_ERROR) return FALSE;
  LEVEL& lvUp = alevel.back();
  PDIRNODE pnode = FindChild(lvUp.pnode, &lvUp.pnodeCursor, ffbWalk.achName);
  ULONG iDir = (ULONG)psub->dirs.size();
  psub->dirs.push_back(SUBDIR{lvUp.iDir, ffbWalk.achName, pnode});
  HDIR hdir = HDIR_CREATE;
  USHORT cFound = 1;
  usLastRc = DosFindFirst("*", &hdir, WALK_ATTR, &ffbWalk, sizeof(FILEFINDBUF), &cFound, 0);
  // Closed when the level ends, empty or not: a search may be open for no entry.
  alevel.push_back(LEVEL{hdir, iDir, pnode, pnode ? pnode->pnodeChild : nullptr});
  return TRUE;
}

// The files kept, in the list's order, and the types, the largest first.
static void SortFound(SUBTREE* psub, USHORT usOrder, std::vector<KEPT>& akept,
                      std::unordered_map<std::string, SUBTYPE>& mapTypes) {
  std::sort(akept.begin(), akept.end(),
            [usOrder](const KEPT& a, const KEPT& b) { return Before(usOrder, a, b); });
  psub->files.reserve(akept.size());
  for (KEPT& k : akept) psub->files.push_back(std::move(k.file));
  for (auto& entry : mapTypes) {
    entry.second.ext = entry.first;
    psub->types.push_back(entry.second);
  }
  std::sort(psub->types.begin(), psub->types.end(), [](const SUBTYPE& a, const SUBTYPE& b) {
    ULONGLONG ca = fCounts ? a.cFiles : fApparent ? a.cbFile : a.cbAlloc;
    ULONGLONG cb = fCounts ? b.cFiles : fApparent ? b.cbFile : b.cbAlloc;
    return ca != cb ? ca > cb : a.ext < b.ext;
  });
}

BOOL WalkSubtree(SUBTREE* psub, USHORT usOrder, PCSZ pszType) {
  std::vector<LEVEL> alevel;
  std::vector<KEPT> akept;
  std::unordered_map<std::string, SUBTYPE> mapTypes;
  ULONGLONG seq = 0;
  USHORT cFound = 1;
  HDIR hdir = HDIR_CREATE;

  psub->dirs.clear();
  psub->files.clear();
  psub->types.clear();
  psub->cbAllocAll = psub->cbFileAll = psub->cFilesAll = 0;
  psub->dirs.push_back(SUBDIR{0, std::string(), psub->pnodeTop});

  DosSelectDisk(psub->usDrive);
  usLastRc = DosChDir(psub->drivePath.c_str(), 0);
  if (usLastRc != NO_ERROR) return FALSE;
  usLastRc = DosFindFirst("*", &hdir, WALK_ATTR, &ffbWalk, sizeof(FILEFINDBUF), &cFound, 0);
  if (usLastRc != NO_ERROR && usLastRc != ERROR_NO_MORE_FILES) return FALSE;
  alevel.push_back(
      LEVEL{hdir, 0, psub->pnodeTop, psub->pnodeTop ? psub->pnodeTop->pnodeChild : nullptr});

  while (!alevel.empty()) {
    if (usLastRc == ERROR_INTERRUPT) goto failed;
    if (usLastRc != NO_ERROR) {
      // The level is done, or broke off: what it gave is kept.
      DosFindClose(alevel.back().hdir);
      alevel.pop_back();
      if (alevel.empty()) break;
      usLastRc = DosChDir("..", 0);
      if (usLastRc != NO_ERROR) goto failed;
    } else if (ffbWalk.attrFile & FILE_DIRECTORY) {
      if (!IsDotEntry(ffbWalk.achName) && EnterLevel(psub, alevel)) continue;
      if (usLastRc == ERROR_INTERRUPT) goto failed;
    } else {
      std::string type = FileTypeOf(ffbWalk.achName, ffbWalk.cchName);
      SUBTYPE& st = mapTypes[type];
      st.cbAlloc += ffbWalk.cbFileAlloc;
      st.cbFile += ffbWalk.cbFile;
      st.cFiles++;
      psub->cbAllocAll += ffbWalk.cbFileAlloc;
      psub->cbFileAll += ffbWalk.cbFile;
      psub->cFilesAll++;
      if (pszType == nullptr || type == pszType) {
        KEPT k = {seq++, SUBFILE{std::string(), alevel.back().iDir, ffbWalk.cbFileAlloc,
                                 ffbWalk.cbFile, ffbWalk.tLastWrite, ffbWalk.cLinks, 0}};
        auto before = [usOrder](const KEPT& a, const KEPT& b) { return Before(usOrder, a, b); };
        // The worst kept file stands at the heap's top; a name is copied only for a file kept.
        if (akept.size() < CSUBTREEMAX || before(k, akept.front())) {
          k.file.name.assign(ffbWalk.achName, ffbWalk.cchName);
          k.file.iNote = NoteOfFound(alevel.back().hdir);
          if (akept.size() == CSUBTREEMAX) {
            std::pop_heap(akept.begin(), akept.end(), before);
            akept.pop_back();
          }
          akept.push_back(std::move(k));
          std::push_heap(akept.begin(), akept.end(), before);
        }
      }
    }
    cFound = 1;
    usLastRc = DosFindNext(alevel.back().hdir, &ffbWalk, sizeof(FILEFINDBUF), &cFound);
  }

  SortFound(psub, usOrder, akept, mapTypes);
  usLastRc = NO_ERROR;
  return TRUE;

failed:
  for (LEVEL& lv : alevel) DosFindClose(lv.hdir);
  return FALSE;
}

// ---- rows

std::vector<std::string> SubFileRows(const SUBTREE* psub) {
  std::vector<std::string> rows;
  char szSize[32], szDate[32], szLinks[32];
  rows.reserve(psub->files.size());
  for (const SUBFILE& f : psub->files) {
    FormatSizeOf(fApparent ? f.cbFile : f.cbAlloc, fApparent, szSize, sizeof(szSize));
    FormatDate(f.tLastWrite, szDate, sizeof(szDate));
    szLinks[0] = '\0';
    if (f.cLinks > 1) snprintf(szLinks, sizeof(szLinks), "%lu links", (unsigned long)f.cLinks);
    rows.push_back(SubPathOf(psub, f.iDir, f.name) + "\t" + szSize + "\t" + szDate + "\t" +
                   szLinks);
  }
  return rows;
}

std::vector<std::string> SubTypeRows(const SUBTREE* psub) {
  std::vector<std::string> rows;
  char szSize[32], szShare[32], szCount[48];
  ULONGLONG cWhole = fCounts ? psub->cFilesAll : fApparent ? psub->cbFileAll : psub->cbAllocAll;
  rows.reserve(psub->types.size());
  for (const SUBTYPE& t : psub->types) {
    FormatSizeOf(fApparent ? t.cbFile : t.cbAlloc, fApparent, szSize, sizeof(szSize));
    FormatShare(fCounts     ? t.cFiles
                : fApparent ? t.cbFile
                            : t.cbAlloc,
                cWhole, szShare, sizeof(szShare));
    FormatCount(t.cFiles, szCount, sizeof(szCount));
    rows.push_back(t.ext + "\t" + szSize + "\t" + szShare + "\t" + szCount);
  }
  return rows;
}

// ---- host paths

void HostPathOfDir(USHORT usDrive, PDIRNODE pnodeDir, char* psz, size_t cch) {
  PDIRNODE pnodeShown = adrv[usDrive].pnodeCurrent;
  if (pnodeDir == pnodeShown) return RealPathOf(usDrive, nullptr, psz, cch);
  for (PDIRNODE p = pnodeShown ? pnodeShown->pnodeChild : nullptr; p != nullptr; p = p->pnodeNext)
    if (p == pnodeDir) return RealPathOf(usDrive, p, psz, cch);
  // The one above: the shown one's path without its last name.
  RealPathOf(usDrive, nullptr, psz, cch);
  char* pszLast = strrchr(psz, psz[0] == '/' ? '/' : '\\');
  if (pszLast == psz)
    psz[1] = '\0';
  else if (pszLast != nullptr)
    *pszLast = '\0';
}

static void JoinPath(char* psz, size_t cch, const std::string& below) {
  if (below.empty()) return;
  size_t cchHave = strlen(psz);
  BOOL fSep = cchHave > 0 && (psz[cchHave - 1] == '/' || psz[cchHave - 1] == '\\');
  snprintf(psz + cchHave, cch - cchHave, "%s%s", fSep ? "" : "/", below.c_str());
}

BOOL SubRowPaths(const SUBTREE* psub, LONG iRow, char* pszPath, char* pszDir, size_t cch) {
  if (iRow < 0 || (size_t)iRow >= psub->files.size() || cch == 0) return FALSE;
  const SUBFILE& f = psub->files[(size_t)iRow];
  HostPathOfDir(psub->usDrive, psub->pnodeTop, pszDir, cch);
  snprintf(pszPath, cch, "%s", pszDir);
  JoinPath(pszDir, cch, SubPathOf(psub, f.iDir, std::string()));
  JoinPath(pszPath, cch, SubPathOf(psub, f.iDir, f.name));
  return TRUE;
}
