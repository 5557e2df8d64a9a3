// The largest and oldest files and the file types below a directory, walked through the Linux
// kernel on a real temporary tree and held against what find says of the same tree.
#include "pie/subtree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "os2/platform.h"
#include "pie/figures.h"
#include "pie/pie.h"
#include "table/figure_shown.h"
#include "tests/platform/dos_fixture.h"
#include "tests/support/session.h"
#include "tree/tree.h"
#include "tree_nodes.h"

namespace {

// One line of find -printf '%b %s %T@ %n %P\n': blocks of 512 bytes, length, modification time,
// links, path below the top.
struct Found {
  ULONGLONG cbAlloc, cbFile;
  double t;
  ULONG cLinks;
  std::string path;
};

std::vector<Found> FindFiles(const std::string& dir) {
  std::vector<Found> v;
  std::string cmd = "find '" + dir + "' -mindepth 1 ! -type d -printf '%b %s %T@ %n %P\\n'";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return v;
  char line[4096];
  while (fgets(line, sizeof line, p) != nullptr) {
    unsigned long long b, s;
    double t;
    unsigned long n;
    int used = 0;
    if (sscanf(line, "%llu %llu %lf %lu %n", &b, &s, &t, &n, &used) != 4) continue;
    std::string path(line + used);
    if (!path.empty() && path.back() == '\n') path.pop_back();
    v.push_back(Found{b * 512, s, t, (ULONG)n, path});
  }
  pclose(p);
  return v;
}

// What a reader writes for an allocation of whole blocks: whole KiB to three figures.
std::string WholeKiB(ULONGLONG cb) {
  if (cb < 1024) return std::to_string(cb) + (cb == 1 ? " byte" : " bytes");
  EXPECT_EQ(cb % 1024, 0u) << "allocations come in whole blocks";
  EXPECT_LT(cb, 1000u * 1024) << "the fixture's files are small";
  ULONGLONG k = cb / 1024;
  return std::to_string(k) + (k < 10 ? ".00" : k < 100 ? ".0" : "") + " KiB";
}

std::string Date(const std::string& file) {
  std::string cmd = "find '" + file + "' -maxdepth 0 -printf '%TY-%Tm-%Td'";
  FILE* p = popen(cmd.c_str(), "r");
  char sz[64] = "";
  if (p == nullptr) return sz;
  if (fgets(sz, sizeof sz, p) == nullptr) sz[0] = '\0';
  pclose(p);
  return sz;
}

class SubtreeWalk : public dostest::DosTree {
 protected:
  void SetUp() override {
    DosTree::SetUp();
    fApparent = 0;
    fCounts = 0;
  }
  void TearDown() override {
    FreeDirTree(pnodeRoot);
    fApparent = 0;
    DosTree::TearDown();
  }
  void Stamp(const std::string& rel, time_t t) {
    struct timespec ts[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, P(rel).c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << rel;
  }
  // A home-like tree: nested directories, names of every kind of type, a hard link, a symbolic
  // link, every file of its own length and its own time.
  void MakeHome() {
    const char* apszDirs[] = {"Photos",        "Photos/2025", "Photos/2026",  "Documents",
                              "Documents/old", ".cache",      ".cache/thumb", "Music"};
    for (const char* psz : apszDirs) Dir(psz);
    const char* apszFiles[] = {"Photos/2025/a.JPG",
                               "Photos/2025/b.jpg",
                               "Photos/2026/c.jpeg",
                               "Photos/2026/d.Jpg",
                               "Documents/notes",
                               "Documents/.hidden",
                               "Documents/cv.pdf",
                               "Documents/old/x.tar.GZ",
                               "Documents/old/y.",
                               ".cache/thumb/t1.png",
                               ".cache/thumb/t2.png",
                               "Music/song.mp3",
                               "Music/song2.MP3",
                               "top.txt",
                               ".bashrc"};
    int i = 0;
    for (const char* psz : apszFiles) {
      // Lengths far apart, so allocations differ too; times a day apart, newest last.
      File(psz, (size_t)(i * 5000 + 100 + (i % 3) * 37));
      Stamp(psz, 1700000000 + (time_t)(15 - i) * 86400 * 3);
      i++;
    }
    ASSERT_EQ(link(P("Music/song.mp3").c_str(), P("Music/again.mp3").c_str()), 0);
    ASSERT_EQ(symlink("song2.MP3", P("Music/link").c_str()), 0);
    Stamp("Music/link", 1600000000);
  }
  // The drive scanned as a pie's would be, and the walk below its root or a directory of it.
  void Walk(USHORT usOrder, PCSZ pszType, PCSZ pszPath = "C:\\", PDIRNODE pnodeTop = nullptr) {
    if (pnodeRoot == nullptr) {
      os2::Platform::Get().SetKernel(Drive());
      DosSelectDisk(3);
      DosChDir("\\", 0);
      cbUnit = 512;
      pnodeRoot = MakeNode(nullptr, 0);
      ASSERT_NE(ScanDirectory(pnodeRoot), SCAN_FAILED);
    }
    sub = SUBTREE{3, pnodeRoot, pnodeTop ? pnodeTop : pnodeRoot, pszPath, {}, {}, {}, 0, 0, 0};
    ASSERT_TRUE(WalkSubtree(&sub, usOrder, pszType)) << usLastRc;
  }
  std::vector<std::string> Paths() {
    std::vector<std::string> v;
    for (const SUBFILE& f : sub.files) v.push_back(SubPathOf(&sub, f.iDir, f.name));
    return v;
  }

  os2::test::Session session;
  PDIRNODE pnodeRoot = nullptr;
  SUBTREE sub;
};

TEST_F(SubtreeWalk, LargestAndOldestAreFindsFilesInItsOrder) {
  MakeHome();
  std::vector<Found> found = FindFiles(root_);
  ASSERT_EQ(found.size(), 17u);
  for (USHORT fApparentNow : {0, 1}) {
    fApparent = fApparentNow;
    std::vector<Found> want = found;
    std::stable_sort(want.begin(), want.end(), [](const Found& a, const Found& b) {
      return fApparent ? a.cbFile > b.cbFile : a.cbAlloc > b.cbAlloc;
    });
    Walk(SUBTREE_LARGEST, nullptr);
    ASSERT_EQ(sub.files.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
      SCOPED_TRACE(want[i].path);
      const SUBFILE& f = sub.files[i];
      // Two names of one file and a tie in allocation may come in either order.
      EXPECT_EQ(fApparent ? f.cbFile : f.cbAlloc, fApparent ? want[i].cbFile : want[i].cbAlloc);
      auto it = std::find_if(found.begin(), found.end(), [&](const Found& x) {
        return x.path == SubPathOf(&sub, f.iDir, f.name);
      });
      ASSERT_NE(it, found.end());
      EXPECT_EQ(f.cbAlloc, it->cbAlloc);
      EXPECT_EQ(f.cbFile, it->cbFile);
      EXPECT_EQ(f.cLinks, it->cLinks);
      EXPECT_EQ(f.tLastWrite, (LONGLONG)it->t);
    }
  }

  fApparent = 0;
  std::vector<Found> want = found;
  std::sort(want.begin(), want.end(), [](const Found& a, const Found& b) { return a.t < b.t; });
  Walk(SUBTREE_OLDEST, nullptr);
  std::vector<std::string> wantPaths;
  for (const Found& f : want) wantPaths.push_back(f.path);
  // The hard link shares its file's time: its two names may come in either order.
  std::vector<std::string> got = Paths();
  ASSERT_EQ(got.size(), wantPaths.size());
  EXPECT_EQ(got.front(), "Music/link");
  for (size_t i = 0; i < got.size(); i++) {
    if (got[i] != wantPaths[i]) {
      EXPECT_TRUE(got[i].find("Music/") == 0 && wantPaths[i].find("Music/") == 0) << got[i];
    }
  }

  // A row: path below the directory, size on disk as find gives it, the date find gives, links.
  std::vector<std::string> rows = SubFileRows(&sub);
  ASSERT_EQ(rows.size(), found.size());
  for (size_t i = 0; i < rows.size(); i++) {
    SCOPED_TRACE(rows[i]);
    std::string path = rows[i].substr(0, rows[i].find('\t'));
    auto it =
        std::find_if(found.begin(), found.end(), [&](const Found& x) { return x.path == path; });
    ASSERT_NE(it, found.end());
    std::string links = it->cLinks > 1 ? std::to_string(it->cLinks) + " links" : "";
    EXPECT_EQ(rows[i],
              path + "\t" + WholeKiB(it->cbAlloc) + " on disk\t" + Date(P(path)) + "\t" + links);
  }
}

// Each file's row with apparent sizes: the lengths the fixture gave, as a reader writes them.
TEST_F(SubtreeWalk, FileRowsShowTheLengthsMade) {
  MakeHome();
  fApparent = 1;
  Walk(SUBTREE_LARGEST, nullptr);
  const std::pair<const char*, const char*> want[] = {
      {".bashrc", "68.5 KiB apparent"},
      {"top.txt", "63.6 KiB apparent"},
      {"Music/song2.MP3", "58.7 KiB apparent"},
      {"Music/song.mp3", "53.9 KiB apparent"},
      {"Music/again.mp3", "53.9 KiB apparent"},
      {".cache/thumb/t2.png", "49.0 KiB apparent"},
      {".cache/thumb/t1.png", "44.0 KiB apparent"},
      {"Documents/old/y.", "39.2 KiB apparent"},
      {"Documents/old/x.tar.GZ", "34.3 KiB apparent"},
      {"Documents/cv.pdf", "29.4 KiB apparent"},
      {"Documents/.hidden", "24.6 KiB apparent"},
      {"Documents/notes", "19.7 KiB apparent"},
      {"Photos/2026/d.Jpg", "14.7 KiB apparent"},
      {"Photos/2026/c.jpeg", "9.94 KiB apparent"},
      {"Photos/2025/b.jpg", "5.02 KiB apparent"},
      {"Photos/2025/a.JPG", "100 bytes apparent"},
      {"Music/link", "9 bytes apparent"},
  };
  std::vector<std::string> rows = SubFileRows(&sub);
  ASSERT_EQ(rows.size(), std::size(want));
  std::map<std::string, std::string> got;
  for (const std::string& row : rows) got[row.substr(0, row.find('\t'))] = row;
  for (const auto& [path, size] : want) {
    SCOPED_TRACE(path);
    bool fTwoNames = std::string(path).find("song.mp3") != std::string::npos ||
                     std::string(path).find("again.mp3") != std::string::npos;
    EXPECT_EQ(got[path], std::string(path) + "\t" + size + "\t" + Date(P(path)) + "\t" +
                             (fTwoNames ? "2 links" : ""));
  }
  fApparent = 0;
}

TEST_F(SubtreeWalk, BelowADirectoryAndOfOneTypeOnly) {
  MakeHome();
  Walk(SUBTREE_LARGEST, nullptr);
  PDIRNODE pnodePhotos = nullptr;
  for (PDIRNODE p = pnodeRoot->pnodeChild; p != nullptr; p = p->pnodeNext)
    if (strcmp(p->pszName, "Photos") == 0) pnodePhotos = p;
  ASSERT_NE(pnodePhotos, nullptr);
  Walk(SUBTREE_LARGEST, nullptr, "C:\\Photos\\", pnodePhotos);
  std::vector<Found> want = FindFiles(P("Photos"));
  std::sort(want.begin(), want.end(),
            [](const Found& a, const Found& b) { return a.cbAlloc > b.cbAlloc; });
  std::vector<std::string> wantPaths;
  for (const Found& f : want) wantPaths.push_back(f.path);
  EXPECT_EQ(Paths(), wantPaths);
  // The directory a row stands in is the tree's own node, so a row can show its pie.
  for (const SUBFILE& f : sub.files) EXPECT_NE(sub.dirs[f.iDir].pnode, nullptr);

  Walk(SUBTREE_LARGEST, "jpg");
  EXPECT_EQ(Paths(), (std::vector<std::string>{"Photos/2026/d.Jpg", "Photos/2025/b.jpg",
                                               "Photos/2025/a.JPG"}));
}

// The types table the test makes from find's names: the text after the last dot, lower-cased,
// where that dot neither begins nor ends the name.
TEST_F(SubtreeWalk, TypesAreFindsNamesSummedByExtension) {
  MakeHome();
  std::map<std::string, std::pair<ULONGLONG, ULONGLONG>> want;  // size on disk, count
  for (const Found& f : FindFiles(root_)) {
    std::string name =
        f.path.substr(f.path.rfind('/') == std::string::npos ? 0 : f.path.rfind('/') + 1);
    size_t dot = name.rfind('.');
    std::string ext = "(none)";
    if (dot != std::string::npos && dot != 0 && dot + 1 != name.size()) {
      ext = name.substr(dot + 1);
      std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    }
    want[ext].first += f.cbAlloc;
    want[ext].second++;
  }
  Walk(SUBTREE_LARGEST, nullptr);
  std::map<std::string, std::pair<ULONGLONG, ULONGLONG>> got;
  ULONGLONG cbPrev = ~0ull;
  for (const SUBTYPE& t : sub.types) {
    got[t.ext] = {t.cbAlloc, t.cFiles};
    EXPECT_LE(t.cbAlloc, cbPrev) << "largest first";
    cbPrev = t.cbAlloc;
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(want.count("jpg"), 1u);
  EXPECT_EQ(want["jpg"].second, 3u);
  EXPECT_EQ(want["(none)"].second, 5u);  // notes, .hidden, y., link, .bashrc

  // A row: type, size, share of the whole, count. The first, by find's figures.
  std::vector<std::string> rows = SubTypeRows(&sub);
  ASSERT_EQ(rows.size(), want.size());
  std::string ext = rows[0].substr(0, rows[0].find('\t'));
  ULONGLONG cbAll = 0;
  for (const auto& [e, figures] : want) cbAll += figures.first;
  char szShare[32];
  snprintf(szShare, sizeof szShare, "%.1f %%", 100.0 * (double)want[ext].first / (double)cbAll);
  ULONGLONG c = want[ext].second;
  EXPECT_EQ(rows[0], ext + "\t" + WholeKiB(want[ext].first) + " on disk\t" + szShare + "\t" +
                         std::to_string(c) + (c == 1 ? " file" : " files"));
}

// Every type's row with apparent sizes, summed by hand from the lengths the fixture gave.
TEST_F(SubtreeWalk, TypeRowsShowTheLengthsMade) {
  MakeHome();
  fApparent = 1;
  Walk(SUBTREE_LARGEST, nullptr);
  // The whole: 527,055 bytes in the fifteen files, 55,174 again by the hard link, 9 the
  // symbolic link's; 582,238.
  EXPECT_EQ(SubTypeRows(&sub), (std::vector<std::string>{
                                   "mp3\t166 KiB apparent\t29.3 %\t3 files",
                                   "(none)\t152 KiB apparent\t26.7 %\t5 files",
                                   "png\t93.0 KiB apparent\t16.4 %\t2 files",
                                   "txt\t63.6 KiB apparent\t11.2 %\t1 file",
                                   "gz\t34.3 KiB apparent\t6.0 %\t1 file",
                                   "pdf\t29.4 KiB apparent\t5.2 %\t1 file",
                                   "jpg\t19.9 KiB apparent\t3.5 %\t3 files",
                                   "jpeg\t9.94 KiB apparent\t1.7 %\t1 file",
                               }));
  fApparent = 0;
}

TEST_F(SubtreeWalk, KeepsTheFirstThousandOfMore) {
  fApparent = 1;
  Dir("many");
  Dir("many/deeper");
  // Lengths 1 to 1,200, the longest deep down: each keeps its place.
  for (int i = 1; i <= 1200; i++) File((i % 2 ? "many/f" : "many/deeper/f") + std::to_string(i), i);
  Walk(SUBTREE_LARGEST, nullptr);
  ASSERT_EQ(sub.files.size(), (size_t)CSUBTREEMAX);
  EXPECT_EQ(sub.cFilesAll, 1200u);
  for (size_t i = 0; i < sub.files.size(); i++) ASSERT_EQ(sub.files[i].cbFile, 1200 - i);
  EXPECT_EQ(Paths()[0], "many/deeper/f1200");
}

ULONGLONG FindCount(const std::string& dir) {
  FILE* p = popen(("find '" + dir + "' | wc -l").c_str(), "r");
  unsigned long long c = 0;
  if (p == nullptr) return 0;
  if (fscanf(p, "%llu", &c) != 1) c = 0;
  pclose(p);
  return c;
}

// What a pie shows of each directory with File Counts: find's count of it and all below it.
TEST_F(SubtreeWalk, CountsShownAreFindsLines) {
  MakeHome();
  Walk(SUBTREE_LARGEST, nullptr);
  fCounts = 1;
  EXPECT_EQ(ShownSize(pnodeRoot), FindCount(root_));
  for (PDIRNODE p = pnodeRoot->pnodeChild; p != nullptr; p = p->pnodeNext) {
    SCOPED_TRACE(p->pszName);
    EXPECT_EQ(ShownSize(p), FindCount(P(p->pszName)));
    char sz[48];
    FormatShown(3, ShownSize(p), sz, sizeof sz);
    EXPECT_EQ(std::string(sz), std::to_string(FindCount(P(p->pszName))) + " files");
  }
  fCounts = 0;
}

TEST(FileCounts, AreGroupedAndSaySingularOnce) {
  const std::pair<ULONGLONG, const char*> cases[] = {
      {0, "0 files"},        {1, "1 file"},           {999, "999 files"},
      {1000, "1,000 files"}, {54321, "54,321 files"}, {1234567, "1,234,567 files"},
  };
  for (const auto& [c, want] : cases) {
    char sz[48];
    FormatCount(c, sz, sizeof sz);
    EXPECT_STREQ(sz, want);
  }
}

}  // namespace
