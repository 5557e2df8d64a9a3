// Where a drive lives on the host (DosQFSInfo level 3), on real directories and mounts.
#include <limits.h>
#include <stdlib.h>

#include <fstream>

#include "dos_fixture.h"
#include "os2/doscalls/linux_mounts.h"

namespace {

using namespace dostest;

// Asks the Linux kernel for FSIL_ROOT and compares the answer with what the host itself reports,
// first for drives named as directories, then for drives taken from the mounts.
class DosRoot : public DosTree {};

TEST_F(DosRoot, ANamedDirectoryGivesItsRealPathAndItsFileSystem) {
  ASSERT_EQ(mkdir(P("sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink(root_.c_str(), (top_ + "/link").c_str()), 0);
  // Named through a link, it is the directory the link leads to.
  auto k = MakeLinuxKernel({top_ + "/link", P("sub")});
  FSROOT fr;
  ASSERT_EQ(k->QFSInfo(3, FSIL_ROOT, reinterpret_cast<PBYTE>(&fr), sizeof fr), NO_ERROR);
  char real[PATH_MAX];
  // The expected path is resolved too, since root_ may itself lead through a link.
  ASSERT_NE(realpath(root_.c_str(), real), nullptr);
  EXPECT_STREQ(fr.szRoot, real);
  EXPECT_EQ(fr.fNamed, 1);
  os2::dos::detail::MountEntry m;
  ASSERT_TRUE(os2::dos::detail::MountOfPath(real, m));
  // The type field has a fixed size, so a longer name is expected cut, with room for the
  // terminator.
  EXPECT_EQ(std::string(fr.szFsType), m.fsType.substr(0, sizeof fr.szFsType - 1));
  EXPECT_NE(fr.szFsType[0], '\0');
  ASSERT_EQ(k->QFSInfo(4, FSIL_ROOT, reinterpret_cast<PBYTE>(&fr), sizeof fr), NO_ERROR);
  EXPECT_STREQ(fr.szRoot, (std::string(real) + "/sub").c_str());

  EXPECT_EQ(k->QFSInfo(3, FSIL_ROOT, reinterpret_cast<PBYTE>(&fr), sizeof fr - 1),
            ERROR_BUFFER_OVERFLOW);
  // Directories become drives from 3 upwards in the order given, so two of them fill 3 and 4 and
  // leave 5 absent.
  EXPECT_EQ(k->QFSInfo(5, FSIL_ROOT, reinterpret_cast<PBYTE>(&fr), sizeof fr), ERROR_INVALID_DRIVE);
}

TEST_F(DosRoot, TheMountedDrivesGiveTheirMountPointsAndDevices) {
  auto k = MakeLinuxKernel({});
  FSROOT fr;
  ASSERT_EQ(k->QFSInfo(3, FSIL_ROOT, reinterpret_cast<PBYTE>(&fr), sizeof fr), NO_ERROR);
  EXPECT_STREQ(fr.szRoot, "/") << "C: is the root file system";
  EXPECT_EQ(fr.fNamed, 0);
  EXPECT_NE(fr.szFsType[0], '\0');
  EXPECT_NE(fr.szDevice[0], '\0');
}

}  // namespace
