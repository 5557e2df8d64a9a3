// The lists a pie opens, in real pie windows on the headless host: every smaller directory behind
// the black slice's "More...", and the files of the shown directory behind the white slice.
#include "pie/lists.h"

#include <cstdio>
#include <cstdlib>

#include "main_window_fixture.h"
#include "os2/pmwin/controls.h"
#include "os2/scanfile/scan_drive.h"
#include "pie/help.h"
#include "pie/pie.h"
#include "pie/slices.h"
#include "pie/subtree.h"
#include "pie_pels.h"
#include "resources/ids.h"
#include "table/table.h"
#include "tests/support/recorder.h"

using os2::host::Key;

namespace {

using drives_test::MainWindow;
using drives_test::Volume;
using os2::dos::LoadedKernel;
using os2::test::BoxSeen;

class ListsTest : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    cHeld = TreeAllocsHeld();
    // 4 sectors of 512 bytes: units of 2 KiB.
    Volume& v = AddDrive(3, 4, 1000000, 250000);
    v.root = "/data";
    v.named = true;
  }
  void TearDown() override {
    MainWindow::TearDown();
    EXPECT_EQ(TreeAllocsHeld(), cHeld) << "a tree was not freed";
  }
  LoadedKernel::Node& Root() { return s.kernel().Root(3); }

  HWND OpenPie() {
    Open();
    s.Click(adrv[3].hwndDrive, 4, 4);
    s.RunUntilIdle();
    hwndPie = WinWindowFromID(adrv[3].hwndPieFrame, FID_CLIENT);
    return hwndPie;
  }
  // A click in the slice, and all it leads to run; false if no point of the pie lies in it.
  bool ClickSlice(SHORT sSlot) {
    POINTL p;
    if (!pie_pels::PointOfSlice(s, hwndPie, sSlot, &p)) return false;
    s.Click(hwndPie, p.x, p.y);
    s.RunUntilIdle();
    return true;
  }
  std::string Title() { return Text(adrv[3].hwndPieFrame); }
  HWND TopMenu() {
    HWND hwnd = WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE);
    return (hwnd != adrv[3].hwndPieFrame && hwnd != hwndFrame) ? hwnd : NULLHANDLE;
  }
  // Each dialog as the user saw it when it opened, then the keys of its script typed into it;
  // one script per dialog, in order. A dialog without one is cancelled.
  void AnswerWithKeys(std::vector<std::vector<Key>> scripts) {
    s.OnModal([this, scripts, hwndLast = HWND(0), next = size_t(0)](HWND hwnd) mutable {
      if (hwnd == hwndLast || next >= scripts.size()) {
        WinDismissDlg(hwnd, DID_CANCEL);
        return;
      }
      hwndLast = hwnd;
      BoxSeen box;
      box.title = Text(hwnd);
      HWND hwndList = WinWindowFromID(hwnd, ID_LISTBOX);
      box.rows = os2::test::ListRows(hwndList);
      if (hwndList == NULLHANDLE) box.texts.push_back(Text(WinWindowFromID(hwnd, MSGBOX_ID_TEXT)));
      seen.push_back(box);
      const std::vector<Key>& keys = scripts[next++];
      for (Key key : keys) s.Key(key);
      if (keys.empty()) WinDismissDlg(hwnd, DID_CANCEL);
    });
  }

  std::vector<BoxSeen> seen;
  HWND hwndPie = NULLHANDLE;
  long cHeld = 0;
};

// Every one of n children is behind the black slice: the largest holds 1% of the directory or
// less. Sizes in units are a scramble of 1 to n - 5 in the scan's order; the last 5 are empty, and
// the last of them holds an empty directory, which holds another.
class MoreList : public ListsTest, public testing::WithParamInterface<int> {};

TEST_P(MoreList, HoldsEverySmallerDirectoryZeroSizedLastAndTheLastRowLandsThere) {
  const int n = GetParam();
  const int cSized = n - 5;
  char sz[32];
  for (int i = 0; i < n; i++) {
    snprintf(sz, sizeof sz, "d%06d", i);
    LoadedKernel::Node& d = s.kernel().AddDir(Root(), sz);
    if (i < cSized) {
      // A permutation of 1 .. cSized: 7919 is a prime that divides neither count.
      ULONGLONG units = (ULONGLONG)i * 7919 % cSized + 1;
      s.kernel().AddFile(d, "f", units * 2048);
    } else if (i == n - 1) {
      s.kernel().AddDir(s.kernel().AddDir(d, "deeper"), "deepest");
    }
  }
  ASSERT_NE(OpenPie(), NULLHANDLE);
  ASSERT_EQ(adrv[3].cLegend, 2) << "no child above 1 %: only *files* and CD ..";

  ASSERT_TRUE(ClickSlice(SLICE_REST));
  HWND menu = TopMenu();
  ASSERT_NE(menu, NULLHANDLE);
  AnswerWithKeys({{Key::End, Key::Enter}, {Key::Enter}});
  s.Key(Key::End);
  s.Key(Key::Enter);  // the menu's last item: "More..."
  s.RunUntilIdle();

  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, "Smaller directories of C:\\");
  ASSERT_EQ(seen[0].rows.size(), (size_t)n);
  // Largest first: cSized units of 2 KiB (595: 1,190 KiB of 177,310 units; 99,995: 199,990 KiB
  // of 4,999,650,010 units), then one unit less each row.
  const std::string sFirst = n == 600 ? "\t1.16 MiB on disk\t0.3 %" : "\t195 MiB on disk\t0.0 %";
  EXPECT_NE(seen[0].rows[0].find(sFirst), std::string::npos) << seen[0].rows[0];
  for (int r = 0; r < cSized; r++) {
    const std::string& row = seen[0].rows[r];
    int i = std::stoi(row.substr(1, 6));
    ASSERT_EQ((ULONGLONG)i * 7919 % cSized + 1, (ULONGLONG)(cSized - r)) << "row " << r << row;
  }
  EXPECT_EQ(seen[0].rows[n - 1], std::string(sz) + "\t0 bytes on disk\t0.0 %") << "scan order";
  for (int r = cSized; r < n; r++)
    EXPECT_NE(seen[0].rows[r].find("\t0 bytes on disk\t0.0 %"), std::string::npos)
        << seen[0].rows[r];
  snprintf(sz, sizeof sz, "C:\\d%06d\\", n - 1);
  EXPECT_EQ(Title(), sz) << "the chosen row's directory is shown";

  // All of it is empty: no slice but the white one, whose menu has the directories too.
  EXPECT_EQ(adrv[3].cLegend, 2);
  ASSERT_TRUE(ClickSlice(0));
  ASSERT_NE(TopMenu(), NULLHANDLE);
  s.Key(Key::End);
  s.Key(Key::Enter);  // "Smaller directories..."
  s.RunUntilIdle();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].rows, std::vector<std::string>{"deeper\t0 bytes on disk\t0.0 %"});
  EXPECT_EQ(Title(), std::string(sz) + "deeper\\");
}

INSTANTIATE_TEST_SUITE_P(Children, MoreList, testing::Values(600, 100000));

// Every way a pie can go while one of its lists is up: the list goes with it, takes no choice,
// and the drive's button then opens one new pie with one list at a time.
struct PieCloser {
  const char* name;
  bool fQuits;  // the program ends with it
  void (*close)(ListsTest& t, os2::test::Session& s);
};

class PieClosedUnderList : public ListsTest, public testing::WithParamInterface<PieCloser> {};

TEST_P(PieClosedUnderList, TakesItsListAlong) {
  char sz[16];
  for (int i = 0; i < 80; i++) {
    snprintf(sz, sizeof sz, "d%02d", i);
    s.kernel().AddFile(s.kernel().AddDir(s.kernel().AddDir(Root(), sz), "in"), "f", 2048);
  }
  ASSERT_NE(OpenPie(), NULLHANDLE);
  HWND hwndList = NULLHANDLE;
  bool fClosing = false, fOutlived = false;
  s.OnModal([&](HWND hwnd) {
    // Rescan's survey waits on the host, which goes idle inside it.
    if (fClosing) return;
    if (hwndList == NULLHANDLE) {
      EXPECT_EQ(Text(hwnd), "Smaller directories of C:\\");
      hwndList = hwnd;
      fClosing = true;
      GetParam().close(*this, s);
      fClosing = false;
      return;
    }
    if (WinIsWindow(hab, hwndPie)) return;  // the close is on its way
    // Still up after its pie went: typed into, it would choose a row of a freed tree.
    fOutlived = true;
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, ID_LISTBOX));
    s.Key(Key::End);
    s.Key(Key::Enter);
  });
  ASSERT_TRUE(ClickSlice(SLICE_REST));
  ASSERT_NE(TopMenu(), NULLHANDLE);
  s.Key(Key::End);
  s.Key(Key::Enter);
  s.RunUntilIdle();
  EXPECT_FALSE(fOutlived) << "the list outlived its pie";
  EXPECT_NE(hwndList, NULLHANDLE);
  EXPECT_FALSE(WinIsWindow(hab, hwndList));
  // The quit ends the loops; the main routine's end destroys the windows after.
  if (GetParam().fQuits) return;
  EXPECT_EQ(adrv[3].hwndPieFrame, NULLHANDLE);
  EXPECT_FALSE(WinIsWindow(hab, hwndPie));
  EXPECT_EQ(adrv[3].pnodeRoot, nullptr);
  EXPECT_TRUE(WinIsWindowEnabled(hwndFrame));
  EXPECT_EQ(WinQueryWindow(HWND_DESKTOP, QW_TOP, FALSE), hwndFrame) << "no window left over it";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PieClosedUnderList,
    testing::Values(PieCloser{"Rescan", false,
                              [](ListsTest& t, os2::test::Session&) { t.Command(IDM_RESCAN); }},
                    PieCloser{"CloseButton", false,
                              [](ListsTest&, os2::test::Session& s) {
                                s.CloseRequest(adrv[3].hwndPieFrame);
                              }},
                    PieCloser{"ProgramEnd", true,
                              [](ListsTest&, os2::test::Session& s) {
                                s.CloseRequest(WinQueryWindow(hwndClient, QW_PARENT, FALSE));
                              }}),
    [](const testing::TestParamInfo<PieCloser>& info) { return std::string(info.param.name); });

// The box a pie raises goes with the pie closed from outside, and with it the hold it had on
// every other window: Rescan and the drive's button work again at once.
TEST_F(ListsTest, ABoxOfAPieClosedFromOutsideGoesWithIt) {
  s.kernel().AddFile(s.kernel().AddDir(Root(), "leaf"), "f", 4 * 2048);
  s.kernel().AddFile(Root(), "g", 2048);
  ASSERT_NE(OpenPie(), NULLHANDLE);
  int cSeen = 0;
  HWND hwndBox = NULLHANDLE;
  s.OnModal([&](HWND hwnd) {
    if (cSeen++ == 0) {
      EXPECT_EQ(Text(WinWindowFromID(hwnd, MSGBOX_ID_TEXT)), "   No subdirectories to show!");
      EXPECT_FALSE(WinIsWindowEnabled(hwndFrame)) << "the box holds every window";
      hwndBox = hwnd;
      s.CloseRequest(adrv[3].hwndPieFrame);
      return;
    }
    WinDismissDlg(hwnd, MBID_OK);
  });
  ASSERT_TRUE(ClickSlice(1));
  s.RunUntilIdle();
  EXPECT_EQ(cSeen, 1) << "the box outlived its pie";
  EXPECT_FALSE(WinIsWindow(hab, hwndBox));
  EXPECT_EQ(adrv[3].hwndPieFrame, NULLHANDLE);
  EXPECT_TRUE(WinIsWindowEnabled(hwndFrame));
  Command(IDM_RESCAN);
  s.RunUntilIdle();
  EXPECT_NE(OpenPie(), NULLHANDLE) << "the drive's button opens a new pie";
}

TEST_F(ListsTest, TheFilesListGivesSizeOnDiskLengthOfASparseFileAndLinksLargestFirst) {
  // The shown directory sub holds a link to /data/a, which the scan counted at /data/a.
  LoadedKernel::Node& a = s.kernel().AddFile(Root(), "a", 4096);
  LoadedKernel::Node& sub = s.kernel().AddDir(Root(), "sub");
  s.kernel().AddFile(s.kernel().AddDir(sub, "inner"), "f", 1 << 20);
  s.kernel().AddFile(sub, "empty", 0);
  s.kernel().AddFile(sub, "caf\xE9", 8192);  // Latin-1: not UTF-8
  s.kernel().AddLink(sub, "a-link", a);
  // Noon UTC: the same date in nearly every time zone.
  s.kernel().SetTime(s.kernel().AddFile(sub, "big.iso", 40ull << 20), 1793620800);
  s.kernel().SetLength(s.kernel().AddFile(sub, "sparse.img", 1 << 20), 1ull << 30);
  s.kernel().AddFile(sub, "\xFF\xFE.bin", 12288);
  ASSERT_NE(OpenPie(), NULLHANDLE);
  ASSERT_TRUE(ClickSlice(1));
  ASSERT_EQ(Title(), "C:\\sub\\");

  AnswerWithKeys({{}});
  ASSERT_TRUE(ClickSlice(0));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, "Files in C:\\sub\\");
  EXPECT_EQ(seen[0].rows, (std::vector<std::string>{
                              "big.iso\t40.0 MiB on disk\t\t2026-11-02\t",
                              "sparse.img\t1.00 MiB on disk\t1.00 GiB apparent\t\t",
                              "\xFF\xFE.bin\t12.0 KiB on disk\t\t\t",
                              "caf\xE9\t8.00 KiB on disk\t\t\t",
                              "a-link\t4.00 KiB on disk\t\t\t2 links",
                              "empty\t0 bytes on disk\t\t\t",
                          }));
  EXPECT_EQ(Title(), "C:\\sub\\") << "nothing else changes";
}

// Each row's fly-over in the files list of the shown directory and in its largest files below,
// as the pointer resting on the row's middle asks for it.
class RowFlyOvers : public ListsTest {
 protected:
  void TearDown() override {
    ListsTest::TearDown();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // An S3 Inventory file written here, as drive C:.
  void LoadInventory(const std::string& csv) {
    char tmpl[] = "/tmp/orbisect-notes-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const std::string path = dir_ + "/inventory.csv";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(csv.data(), 1, csv.size(), f);
    std::fclose(f);
    os2::scanfile::Facts facts;
    os2::scanfile::Fault fault;
    ASSERT_TRUE(os2::scanfile::LoadScanFile(s.kernel(), 3, path, facts, fault)) << fault.what;
  }
  // Row name -> its fly-over, of both lists.
  void Ask(std::map<std::string, std::string>& files, std::map<std::string, std::string>& below) {
    std::map<std::string, std::string>* into = &files;
    s.OnModal([&](HWND hwnd) {
      HWND hwndList = WinWindowFromID(hwnd, ID_LISTBOX);
      ULONG c = LONGFROMMR(WinSendMsg(hwndList, LM_QUERYITEMCOUNT, 0, 0));
      for (ULONG i = 0; i < c; i++) {
        char szRow[600] = "", szHelp[CCHHELPMAX] = "";
        LBITEMTEXT t{sizeof szRow, szRow};
        WinSendMsg(hwndList, LM_QUERYITEMTEXT, MPFROMLONG(i), MPFROMP(&t));
        WinSendMsg(hwndList, LM_SETTOPINDEX, MPFROMLONG(i), 0);
        RECTL rcl{};
        EXPECT_TRUE(WinSendMsg(hwndList, LM_QUERYITEMRECT, MPFROMLONG(i), MPFROMP(&rcl)));
        HELPQUERY q{hwndList,
                    {(rcl.xLeft + rcl.xRight) / 2, (rcl.yBottom + rcl.yTop) / 2},
                    sizeof szHelp,
                    szHelp};
        EXPECT_TRUE(PieHelpText(hwndPie, 3, &q)) << szRow;
        (*into)[std::string(szRow).substr(0, std::string(szRow).find('\t'))] = szHelp;
      }
      WinDismissDlg(hwnd, DID_CANCEL);
    });
    OpenFilesList(hwndPie, 3);
    into = &below;
    OpenSubtreeFiles(hwndPie, 3, adrv[3].pnodeCurrent, "C:\\", SUBTREE_LARGEST, nullptr);
  }
  std::string dir_;
};

// An object's storage class, and what its key's versions are, close its row's fly-over.
TEST_F(RowFlyOvers, OfAnInventoryNameEachObjectsStorageClass) {
  // S3's default order: Bucket, Key, VersionId, IsLatest, IsDeleteMarker, Size,
  // LastModifiedDate, ETag, StorageClass.
  auto row = [](const char* key, const char* version, bool latest, bool marker, const char* size,
                const char* cls) {
    return std::string("\"bkt\",\"") + key + "\",\"" + version + "\",\"" +
           (latest ? "true" : "false") + "\",\"" + (marker ? "true" : "false") + "\",\"" + size +
           "\",\"2026-12-01T12:00:00.000Z\",\"" +
           (marker ? "" : "9e107d9d372bb6826bd81d3542a419d6") + "\",\"" + cls + "\"\n";
  };
  LoadInventory(row("cold.bin", "v1", true, false, "3000", "GLACIER") +
                row("hot.txt", "v1", true, false, "1000", "STANDARD") +
                row("ia.log", "v2", true, false, "500", "STANDARD_IA") +
                row("ia.log", "v1", false, false, "700", "GLACIER") +
                row("gone.tmp", "v2", true, true, "", "") +
                row("gone.tmp", "v1", false, false, "200", "STANDARD"));
  ASSERT_NE(OpenPie(), NULLHANDLE);
  std::map<std::string, std::string> files, below;
  Ask(files, below);
  // Sizes in bytes (the inventory's are no whole 512s), the latest version's length apparent.
  const std::map<std::string, std::string> want = {
      {"cold.bin",
       "s3://bkt/cold.bin\n2.93 KiB on disk, 2.93 KiB apparent\nchanged 2026-12-01\n"
       "storage class: GLACIER"},
      {"hot.txt",
       "s3://bkt/hot.txt\n1000 bytes on disk, 1000 bytes apparent\nchanged 2026-12-01\n"
       "storage class: STANDARD"},
      {"ia.log",
       "s3://bkt/ia.log\n1.17 KiB on disk, 500 bytes apparent\nchanged 2026-12-01\n"
       "storage class: STANDARD_IA\nnoncurrent versions: GLACIER"},
      {"gone.tmp",
       "s3://bkt/gone.tmp\n200 bytes on disk, 0 bytes apparent\nchanged 2026-12-01\n"
       "deleted: the latest version is a delete marker\nnoncurrent versions: STANDARD"},
  };
  EXPECT_EQ(files, want);
  EXPECT_EQ(below, want) << "the largest files below, from a walk";
}

// Where the drive notes nothing, a file's row tells its path, sizes, date and links, and ends
// there.
TEST_F(RowFlyOvers, OfADriveThatNotesNothingEndWithTheFile) {
  LoadedKernel::Node& a = s.kernel().AddFile(Root(), "a", 4096);
  s.kernel().SetTime(a, 1793620800);
  s.kernel().AddLink(s.kernel().AddDir(Root(), "sub"), "a-link", a);
  s.kernel().SetLength(s.kernel().AddFile(Root(), "sparse.img", 1 << 20), 1ull << 30);
  ASSERT_NE(OpenPie(), NULLHANDLE);
  std::map<std::string, std::string> files, below;
  Ask(files, below);
  EXPECT_EQ(files, (std::map<std::string, std::string>{
                       {"a",
                        "/data/a\n4.00 KiB on disk, 4.00 KiB apparent\nchanged 2026-11-02\n"
                        "2 links"},
                       {"sparse.img", "/data/sparse.img\n1.00 MiB on disk, 1.00 GiB apparent"},
                   }));
  EXPECT_EQ(below.size(), 3u);
  EXPECT_EQ(below["sub/a-link"],
            "/data/sub/a-link\n4.00 KiB on disk, 4.00 KiB apparent\nchanged 2026-11-02\n2 links");
}

// A directory without files lists none, and its list says so rather than stand blank.
TEST_F(ListsTest, AnEmptyFilesListSaysNoFiles) {
  LoadedKernel::Node& sub = s.kernel().AddDir(Root(), "sub");
  s.kernel().AddFile(s.kernel().AddDir(sub, "inner"), "f", 2048);
  s.kernel().AddFile(Root(), "f", 2048);
  ASSERT_NE(OpenPie(), NULLHANDLE);
  ASSERT_TRUE(ClickSlice(1));
  ASSERT_EQ(Title(), "C:\\sub\\");
  std::string title, word;
  int cGrey = 0;
  s.OnModal([&](HWND hwnd) {
    if (s.host().PelAt(s.NativeOf(hwnd), 0, 0) == 0xFFFFFFFFu) return;  // not shown yet
    title = Text(hwnd);
    HWND hwndList = WinWindowFromID(hwnd, ID_LISTBOX);
    word = Text(hwndList);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndList, LM_QUERYITEMCOUNT, 0, 0)), 0);
    // Its first row, in the list's own pels on the dialog's surface.
    SWP swp = Pos(hwndList);
    for (int y = swp.y + swp.cy - 20; y < swp.y + swp.cy; y++)
      for (int x = swp.x; x < swp.x + swp.cx; x++)
        cGrey += s.host().PelAt(s.NativeOf(hwnd), x, y) == 0x808080;
    WinDismissDlg(hwnd, DID_CANCEL);
  });
  // On a disk the directory's own blocks give it a white slice; the memory drive has none.
  OpenFilesList(hwndPie, 3);
  EXPECT_EQ(title, "Files in C:\\sub\\");
  EXPECT_EQ(word, "No files");
  EXPECT_GT(cGrey, 20) << "the word is not drawn";
}

// The files list opens as wide as its longest name needs, and the user may resize it: the list
// follows the window's size, the buttons stay centred under it, and a window too narrow cuts
// the longest name in its middle.
TEST_F(ListsTest, TheListWindowFitsItsRowsAndFollowsItsSize) {
  const std::string longest = "debian-12.4.0-amd64-netinst-with-firmware.iso";
  s.kernel().AddFile(Root(), longest, 600ull << 20);
  s.kernel().AddFile(Root(), "notes.txt", 4096);
  ASSERT_NE(OpenPie(), NULLHANDLE);
  struct Seen {
    SWP dlg, list, ok, cancel;
    std::string name;  // the first row's name as drawn
    ULONG fcf;
  };
  std::vector<Seen> looks;
  auto look = [&](HWND hwnd) {
    HWND hwndList = WinWindowFromID(hwnd, ID_LISTBOX);
    Seen v{Pos(hwnd),
           Pos(hwndList),
           Pos(WinWindowFromID(hwnd, DID_OK)),
           Pos(WinWindowFromID(hwnd, DID_CANCEL)),
           "",
           s.FrameFlagsOf(hwnd)};
    os2::gpi::SetJournal(hwndList, true);
    WinInvalidateRect(hwndList, NULL, FALSE);
    WinUpdateWindow(hwndList);
    for (const std::string& call : os2::gpi::TakeJournal(hwndList))
      if (v.name.empty() && call.rfind("GpiCharStringAt", 0) == 0)
        v.name = call.substr(call.find('"') + 1, call.rfind('"') - call.find('"') - 1);
    os2::gpi::SetJournal(hwndList, false);
    looks.push_back(v);
  };
  s.OnModalSteps({
      [&](HWND hwnd) {
        look(hwnd);
        WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, (SHORT)(looks[0].dlg.cx / 2), looks[0].dlg.cy,
                        SWP_SIZE);
        look(hwnd);
        WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, (SHORT)(looks[0].dlg.cx + 60),
                        (SHORT)(looks[0].dlg.cy + 40), SWP_SIZE);
        look(hwnd);
        WinDismissDlg(hwnd, DID_CANCEL);
      },
  });
  ASSERT_TRUE(ClickSlice(0));
  ASSERT_EQ(looks.size(), 3u);
  EXPECT_TRUE(looks[0].fcf & FCF_SIZEBORDER);
  EXPECT_EQ(looks[0].name, longest) << "wide enough at first";
  EXPECT_EQ(looks[1].name.rfind("debian-", 0), 0u) << looks[1].name;
  EXPECT_NE(looks[1].name.find("..."), std::string::npos) << looks[1].name;
  EXPECT_EQ(looks[1].name.substr(looks[1].name.size() - 4), ".iso") << looks[1].name;
  EXPECT_EQ(looks[2].name, longest);
  for (const Seen& v : looks) {
    SCOPED_TRACE(v.dlg.cx);
    // The margins the window was made with, on every side.
    EXPECT_EQ(v.list.x + v.list.cx + v.list.x, v.dlg.cx);
    EXPECT_EQ(v.dlg.cy - v.list.y - v.list.cy,
              looks[0].dlg.cy - looks[0].list.y - looks[0].list.cy);
    EXPECT_EQ(v.ok.y, looks[0].ok.y);
    // The buttons together, centred under the list.
    const int xMid = v.list.x + v.list.cx / 2;
    EXPECT_LE(std::abs((v.ok.x + v.cancel.x + v.cancel.cx) / 2 - xMid), 1);
    EXPECT_EQ(v.cancel.x - v.ok.x, looks[0].cancel.x - looks[0].ok.x);
  }
  EXPECT_EQ(looks[2].list.cy, looks[0].list.cy + 40);
}

TEST_F(ListsTest, AListingThatFailsSaysWhichDirectory) {
  LoadedKernel::Node& sub = s.kernel().AddDir(Root(), "sub");
  s.kernel().AddFile(s.kernel().AddDir(sub, "inner"), "f", 2048);
  s.kernel().AddFile(sub, "f", 2048);
  ASSERT_NE(OpenPie(), NULLHANDLE);
  ASSERT_TRUE(ClickSlice(1));
  ASSERT_EQ(Title(), "C:\\sub\\");

  s.kernel().RemoveChildren(
      Root(), [](const auto&) { return true; });  // the directory goes before the click
  AnswerWithKeys({{}});
  ASSERT_TRUE(ClickSlice(0));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, "Orbisect");
  EXPECT_TRUE(seen[0].rows.empty());
  ASSERT_EQ(seen[0].texts.size(), 1u);
  EXPECT_EQ(seen[0].texts[0], "The files of /data/sub\ncannot be listed.");
  EXPECT_TRUE(WinIsWindow(hab, adrv[3].hwndPieFrame)) << "the pie stays";
}

// Reading a directory's files, as the files slice and its fly-over do each time, ends every
// listing it begins, whether the directory has files or none.
TEST_F(ListsTest, ReadingTheFilesLeavesNoListingOpen) {
  LoadedKernel::Node& sub = s.kernel().AddDir(Root(), "sub");
  s.kernel().AddFile(s.kernel().AddDir(sub, "inner"), "f", 2048);
  s.kernel().AddFile(sub, "f", 2048);
  s.kernel().AddDir(s.kernel().AddDir(Root(), "dirs"), "deeper");
  ASSERT_NE(OpenPie(), NULLHANDLE);
  ASSERT_EQ(s.kernel().OpenSearches(), 0);
  struct Case {
    const char* where;
    size_t cFiles;
  } cases[] = {{"C:\\", 0}, {"C:\\sub\\", 1}};
  for (const Case& c : cases) {
    if (c.cFiles > 0) {
      ASSERT_TRUE(ClickSlice(1));
    }
    ASSERT_EQ(Title(), c.where);
    for (int i = 0; i < 5; i++) {
      std::vector<FILEROW> files;
      ASSERT_TRUE(ReadShownFiles(3, &files)) << c.where;
      EXPECT_EQ(files.size(), c.cFiles) << c.where;
      EXPECT_EQ(s.kernel().OpenSearches(), 0) << c.where << " read " << i + 1 << " times";
    }
  }
}

}  // namespace

// The files' slice offers the smaller directories only where no black slice is drawn for them:
// on disk they fill most of the pie, in length (all of them empty files) they are nothing.
TEST_F(ListsTest, TheFilesSliceOffersTheSmallerDirectoriesOnlyWhenNoBlackSliceIsDrawn) {
  s.kernel().AddFile(Root(), "f", 1000 * 2048);
  char sz[16];
  for (int i = 0; i < 300; i++) {
    snprintf(sz, sizeof sz, "d%03d", i);
    s.kernel().SetLength(s.kernel().AddFile(s.kernel().AddDir(Root(), sz), "empty", 10 * 2048), 0);
  }
  for (USHORT fLengths : {0, 1}) {
    fApparent = fLengths;
    ASSERT_NE(OpenPie(), NULLHANDLE);
    ASSERT_EQ(adrv[3].cLegend, 2) << "every directory behind the black slice";
    seen.clear();
    AnswerWithKeys({{}});
    ASSERT_TRUE(ClickSlice(0));
    if (!fLengths) {
      EXPECT_EQ(TopMenu(), NULLHANDLE) << "a black slice is drawn: no menu on the files";
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].title, "Files in C:\\");
    } else {
      EXPECT_NE(TopMenu(), NULLHANDLE) << "no black slice: the files' menu offers the rest";
      EXPECT_TRUE(seen.empty());
      s.Key(Key::Escape);
      s.RunUntilIdle();
    }
    WinDestroyWindow(adrv[3].hwndPieFrame);
    s.RunUntilIdle();
  }
  fApparent = 0;
}
