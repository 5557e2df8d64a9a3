// A long scan handles no message; the kernel keeps the desktop answered and shows how far the
// scan has come, and the busy look ends once the program waits for input again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "os2/api/os2.h"
#include "os2/doscalls/kernel.h"
#include "os2/host/headless.h"
#include "os2/platform.h"

namespace {

TEST(DosProgress, ListingsKeepTheDesktopAnsweredAndCountDirectories) {
  char tmpl[] = "/tmp/orbisect-progress-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string root = tmpl;
  os2::Platform& p = os2::Platform::Get();
  p.Reset();
  auto host = std::make_unique<os2::host::HeadlessHost>();
  os2::host::HeadlessHost& h = *host;
  p.SetHost(std::move(host));
  p.SetKernel(os2::dos::MakeLinuxKernel({root}));

  DosSelectDisk(3);
  DosChDir("\\", 0);
  for (int i = 1; i <= 40; ++i) {
    FILEFINDBUF ffb;
    HDIR hdir = HDIR_CREATE;
    USHORT c = 1;
    EXPECT_EQ(DosFindFirst("*.*", &hdir, FILE_DIRECTORY | FILE_HIDDEN, &ffb, sizeof ffb, &c, 0),
              ERROR_NO_MORE_FILES);
    DosFindClose(hdir);
  }
  EXPECT_TRUE(h.busy());
  ASSERT_EQ(h.progressLog().size(), 2u);  // every 16th listing
  EXPECT_EQ(h.progressLog()[0], "scanning C:\\ - 16 directories");
  EXPECT_EQ(h.progressLog()[1], "scanning C:\\ - 32 directories");

  // A new scan counts from the start again.
  DosSelectDisk(3);
  for (int i = 1; i <= 16; ++i) {
    FILEFINDBUF ffb;
    HDIR hdir = HDIR_CREATE;
    USHORT c = 1;
    DosFindFirst("*.*", &hdir, FILE_DIRECTORY, &ffb, sizeof ffb, &c, 0);
    DosFindClose(hdir);
  }
  EXPECT_EQ(h.progressLog().back(), "scanning C:\\ - 16 directories");

  // A directory of thousands of entries keeps the desktop answered while it is listed.
  for (int i = 0; i < 5000; ++i)
    std::filesystem::create_directory(root + "/big" + std::to_string(i % 2 ? i : i + 100000));
  size_t before = h.progressLog().size();
  {
    FILEFINDBUF ffb;
    HDIR hdir = HDIR_CREATE;
    USHORT c = 1;
    USHORT rc = DosFindFirst("*.*", &hdir, FILE_DIRECTORY, &ffb, sizeof ffb, &c, 0);
    int n = 0;
    while (rc == NO_ERROR) {
      ++n;
      c = 1;
      rc = DosFindNext(hdir, &ffb, sizeof ffb, &c);
    }
    DosFindClose(hdir);
    EXPECT_EQ(n, 5000);
  }
  EXPECT_GT(h.progressLog().size(), before);

  // Waiting for input ends the busy look.
  QMSG qmsg;
  WinGetMsg(NULLHANDLE, &qmsg, NULLHANDLE, 0, 0);
  EXPECT_FALSE(h.busy());
  p.Reset();
  std::filesystem::remove_all(root);
}

}  // namespace
