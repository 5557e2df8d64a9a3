// Scan files in the drive table: the window comes while a file is read, its drive listed with
// its figures unknown and a fly-over saying how far; the table fills in when the reading ends,
// and takes the new total when F5 reads a changed file again in its pie.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "drives/help.h"
#include "main_window_fixture.h"
#include "os2/platform.h"
#include "os2/scanfile/scan_drive.h"

namespace drives_test {
namespace {

using os2::host::Key;

class ScanFileTable : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    char tmpl[] = "/tmp/orbisect-table-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    MainWindow::TearDown();
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // C: of the host, then the scan file.
  void UseScanFile(const std::string& path) {
    auto host = std::make_unique<os2::dos::LoadedKernel>();
    host->AddDrive(3).label = "HOST";
    os2::Platform::Get().SetKernel(os2::scanfile::MakeDriveMapKernel(std::move(host), {path}));
  }
  static std::string Tree(unsigned files) {
    std::string t = "[1,2,{},\n[{\"name\":\"/s\",\"dsize\":4096}";
    for (unsigned i = 0; i < files; ++i)
      t += ",{\"name\":\"f" + std::to_string(i) + "\",\"dsize\":4096}";
    return t + "]]\n";
  }
  void WriteFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::string FlyOver(USHORT d) {
    char sz[1024] = "";
    HELPQUERY q{};
    q.hwnd = adrv[d].hwndDrive;
    q.pchText = sz;
    q.cchMax = sizeof sz;
    DriveHelpText(&q);
    return sz;
  }
  ULONGLONG Total(USHORT d) { return adrv[d].cUnit * adrv[d].cSectorUnit * adrv[d].cbSector; }
  std::string dir_;
};

TEST_F(ScanFileTable, TheWindowComesWhileTheFileIsRead) {
  const std::string fifo = dir_ + "/scan";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  UseScanFile(fifo);
  Open();
  ASSERT_TRUE(adrv[4].fPresent);
  EXPECT_TRUE(adrv[4].fNotResponding) << "no figures yet";
  std::string text = FlyOver(4);
  EXPECT_NE(text.find(fifo + ": being read, 0.0 MB, 0 entries"), std::string::npos) << text;
  EXPECT_NE(text.find("\nbeing read"), std::string::npos) << text;
  EXPECT_EQ(text.find("not responding"), std::string::npos) << text;

  int w = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(w, 0);
  const std::string tree = Tree(3);
  ASSERT_EQ(write(w, tree.data(), tree.size()), static_cast<ssize_t>(tree.size()));
  close(w);
  // Pressed: the pie waits for the reading and opens on its tree.
  Command(4);
  s.RunUntilIdle();
  ASSERT_NE(adrv[4].pnodeRoot, nullptr);
  // The table has heard, without a rescan.
  EXPECT_FALSE(adrv[4].fNotResponding);
  EXPECT_EQ(Total(4), 4u * 4096u);
  EXPECT_NE(FlyOver(4).find("total 16.0 KiB"), std::string::npos) << FlyOver(4);
}

TEST_F(ScanFileTable, FiveReadsAChangedFileAndTheTableTakesItsTotal) {
  const std::string path = dir_ + "/scan.json";
  WriteFile(path, Tree(1));
  UseScanFile(path);
  Open();
  Command(4);
  s.RunUntilIdle();
  ASSERT_NE(adrv[4].hwndPieFrame, NULLHANDLE);
  EXPECT_EQ(Total(4), 2u * 4096u);

  usleep(10000);  // a later modification time than the file's first
  WriteFile(path, Tree(9));
  WinSetFocus(HWND_DESKTOP, adrv[4].hwndPieFrame);
  s.Key(Key::F5);
  s.RunUntilIdle();
  EXPECT_EQ(adrv[4].pnodeRoot->cUnits * adrv[4].cbSector, 10u * 4096u) << "the pie's tree";
  EXPECT_EQ(Total(4), 10u * 4096u) << "the table's total";
  EXPECT_NE(adrv[4].hwndPieFrame, NULLHANDLE) << "the pie stays";
}

}  // namespace
}  // namespace drives_test
