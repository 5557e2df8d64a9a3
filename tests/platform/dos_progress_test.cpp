// A long scan handles no message; the kernels tell the progress hook how far it has come, and
// a hook that answers "stop" ends the call that reported with ERROR_INTERRUPT.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dos_fixture.h"
#include "os2/api/os2.h"
#include "os2/doscalls/kernel.h"
#include "os2/doscalls/loaded_kernel.h"
#include "os2/platform.h"

namespace {

struct Report {
  USHORT drive;
  unsigned long long listings, entries;
  std::string path;
};

// Both kernels over a root holding 3 subdirectories a, b, c (nothing else).
struct KernelCase {
  const char* name;
  std::function<std::unique_ptr<os2::dos::Kernel>(const std::string& tmp)> make;
};

class DosProgress : public dostest::DosTree, public ::testing::WithParamInterface<KernelCase> {
 protected:
  void SetUp() override {
    DosTree::SetUp();
    if (HasFatalFailure()) return;
    for (const char* n : {"a", "b", "c"}) Dir(n);
    os2::Platform& p = os2::Platform::Get();
    p.Reset();
    p.SetKernel(GetParam().make(root_));
    p.SetProgressHook([this](const os2::dos::ScanProgress& r) {
      // A call slow to return (a loaded machine) also reports while it waits: no count.
      if (r.waiting) return goOn_ != 0;
      reports_.push_back({r.drive, r.listings, r.entries, std::string(r.path)});
      return --goOn_ != 0;
    });
  }
  void TearDown() override {
    os2::Platform::Get().Reset();
    DosTree::TearDown();
  }
  USHORT List(HDIR& hdir, FILEFINDBUF& ffb) {
    USHORT c = 1;
    hdir = HDIR_CREATE;
    return DosFindFirst("*.*", &hdir, FILE_DIRECTORY | FILE_HIDDEN, &ffb, sizeof ffb, &c, 0);
  }
  std::vector<Report> reports_;
  long goOn_ = -1;  // reports still answered "go on"; negative: all of them
};

TEST_P(DosProgress, CountsListingsAndEntriesSinceTheDriveWasSelected) {
  DosSelectDisk(3);
  DosChDir("\\", 0);
  FILEFINDBUF ffb;
  HDIR hdir;
  ASSERT_EQ(List(hdir, ffb), NO_ERROR);
  USHORT c = 1;
  unsigned cFetched = 1;  // fetches: the last finds no more (a Linux root lists its "." too)
  while (DosFindNext(hdir, &ffb, sizeof ffb, &c) == NO_ERROR) c = 1, cFetched++;
  DosFindClose(hdir);
  ASSERT_EQ(DosChDir("a", 0), NO_ERROR);
  HDIR hdirA;
  List(hdirA, ffb);
  DosFindClose(hdirA);

  // One listing, a fetch more than the root had entries (the last one finds no more), a
  // second listing in \a.
  ASSERT_GE(cFetched, 3u);
  ASSERT_EQ(reports_.size(), cFetched + 2);
  EXPECT_EQ(reports_[0].drive, 3);
  EXPECT_EQ(reports_[0].listings, 1u);
  EXPECT_EQ(reports_[0].entries, 0u);
  EXPECT_EQ(reports_[0].path, "");
  EXPECT_EQ(reports_[cFetched].entries, cFetched);
  EXPECT_EQ(reports_[cFetched + 1].listings, 2u);
  EXPECT_EQ(reports_[cFetched + 1].path, "\\a");

  // Selecting the drive again starts a new count.
  DosSelectDisk(3);
  DosChDir("\\", 0);
  List(hdir, ffb);
  DosFindClose(hdir);
  EXPECT_EQ(reports_.back().listings, 1u);
  EXPECT_EQ(reports_.back().entries, 0u);
}

TEST_P(DosProgress, AHookThatSaysStopInterruptsTheCallThatReported) {
  DosSelectDisk(3);
  DosChDir("\\", 0);
  FILEFINDBUF ffb;
  HDIR hdir;
  goOn_ = 3;  // the listing and the first fetch go on, the second fetch stops
  ASSERT_EQ(List(hdir, ffb), NO_ERROR);
  USHORT c = 1;
  EXPECT_EQ(DosFindNext(hdir, &ffb, sizeof ffb, &c), NO_ERROR);
  c = 1;
  EXPECT_EQ(DosFindNext(hdir, &ffb, sizeof ffb, &c), ERROR_INTERRUPT);
  EXPECT_EQ(DosFindClose(hdir), NO_ERROR);  // closing is never refused

  goOn_ = 1;
  HDIR hdir2;
  EXPECT_EQ(List(hdir2, ffb), ERROR_INTERRUPT);
  EXPECT_EQ(DosFindClose(hdir2), ERROR_INVALID_HANDLE);  // nothing was opened
}

std::unique_ptr<os2::dos::Kernel> LinuxOver(const std::string& tmp) {
  return os2::dos::MakeLinuxKernel({tmp});
}

std::unique_ptr<os2::dos::Kernel> MemoryLikeIt(const std::string&) {
  auto k = std::make_unique<os2::dos::LoadedKernel>();
  k->AddDrive(3);
  for (const char* n : {"a", "b", "c"}) k->AddDir(k->Root(3), n);
  return k;
}

INSTANTIATE_TEST_SUITE_P(BothKernels, DosProgress,
                         ::testing::Values(KernelCase{"Linux", LinuxOver},
                                           KernelCase{"Memory", MemoryLikeIt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
