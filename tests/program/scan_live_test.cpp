// The scan on a live file system: directories removed, moved and made while it reads them, the
// current one included, cost it at most those directories, never the drive.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "os2/platform.h"
#include "tests/platform/dos_fixture.h"
#include "tests/support/session.h"
#include "tree/tree.h"
#include "tree_nodes.h"

namespace {

ULONG CountNodes(PDIRNODE pnode) {
  ULONG c = 0;
  for (PDIRNODE p = pnode->pnodeChild; p != nullptr; p = p->pnodeNext) c += 1 + CountNodes(p);
  return c;
}

class ScanLive : public dostest::DosTree {
 protected:
  // The program's scan of the drive from its root, with hook watching it.
  ULONGLONG Scan(PDIRNODE* ppnode, os2::dos::ProgressHook hook) {
    os2::Platform::Get().SetKernel(Drive());
    os2::Platform::Get().SetProgressHook(std::move(hook));
    DosSelectDisk(3);
    DosChDir("\\", 0);
    cbUnit = 512;
    *ppnode = MakeNode(nullptr, 0);
    ULONGLONG cUnits = ScanDirectory(*ppnode);
    os2::Platform::Get().SetProgressHook({});
    return cUnits;
  }

  os2::test::Session session;
};

// The churn acts where the scan reports it stands: on the directory being read, its parent, or
// any other. The scan never fails and ends at the root; without churn it sees the whole tree.
TEST_F(ScanLive, AChurnOfDirectoriesCostsOnlyThemselves) {
  std::vector<std::string> dirs = Branches();

  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> live = dirs;
    int made = 0;
    auto churn = [&](const os2::dos::ScanProgress& p) {
      if (rng() % 8 != 0 || live.empty()) return true;
      Churn(rng, std::string(p.path), live, made);
      return true;
    };
    PDIRNODE pnode = nullptr;
    EXPECT_NE(Scan(&pnode, churn), SCAN_FAILED) << "seed " << seed << ", rc " << usLastRc;
    EXPECT_EQ(DosChDir("..", 0), ERROR_PATH_NOT_FOUND) << "not back at the root, seed " << seed;
    FreeDirTree(pnode);
    // Put the tree back between rounds, so every round churns a whole one.
    for (int g = 0; g < made; ++g) dostest::RemoveTree(top_ + "/gone" + std::to_string(g));
    for (const std::string& d : dirs) {
      mkdir(P(d).c_str(), 0755);
      if (d.find('/') != std::string::npos) File(d + "/f", 100);
    }
  }

  PDIRNODE pnode = nullptr;
  ASSERT_NE(Scan(&pnode, {}), SCAN_FAILED);
  EXPECT_EQ(pnode->cUnread, 0u);
  EXPECT_GE(CountNodes(pnode), dirs.size());
  FreeDirTree(pnode);
}

}  // namespace
