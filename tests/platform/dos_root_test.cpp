// Where a drive lives on the host (DosQFSInfo level 3), on real directories and mounts.
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "dos_fixture.h"

namespace {

using namespace dostest;

// Asks the Linux kernel for FSIL_ROOT and compares the answer with what the host itself reports,
// first for drives named as directories, then for drives taken from the mounts.
class DosRoot : public DosTree {};

// The type of the file system holding path, as df reads it from the mount table.
std::string DfType(const std::string& path) {
  std::string cmd = "df --output=fstype '" + path + "' 2>/dev/null | tail -n 1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "";
  char sz[256] = "";
  if (fgets(sz, sizeof sz, p) == nullptr) sz[0] = '\0';
  pclose(p);
  std::string type(sz);
  while (!type.empty() && (type.back() == '\n' || type.back() == ' ')) type.pop_back();
  return type;
}

TEST_F(DosRoot, ANamedDirectoryGivesItsRealPathAndItsFileSystem) {
  ASSERT_EQ(mkdir(P("sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink(root_.c_str(), (top_ + "/link").c_str()), 0);
  // Named through a link, it is the directory the link leads to.
  auto k = MakeLinuxKernel({top_ + "/link", P("sub")});
  FSROOT fr;
  ASSERT_EQ(k->QFSInfo(3, FSIL_ROOT, reinterpret_cast<PBYTE>(&fr), sizeof fr), NO_ERROR);
  char real[PATH_MAX];
  ASSERT_NE(realpath(root_.c_str(), real), nullptr);
  EXPECT_STREQ(fr.szRoot, real);
  EXPECT_EQ(fr.fNamed, 1);
  const std::string type = DfType(real);
  ASSERT_FALSE(type.empty()) << "df names no type for " << real;
  EXPECT_EQ(std::string(fr.szFsType), type.substr(0, sizeof fr.szFsType - 1));
  EXPECT_NE(fr.szFsType[0], '\0');
  ASSERT_EQ(k->QFSInfo(4, FSIL_ROOT, reinterpret_cast<PBYTE>(&fr), sizeof fr), NO_ERROR);
  EXPECT_STREQ(fr.szRoot, (std::string(real) + "/sub").c_str());

  EXPECT_EQ(k->QFSInfo(3, FSIL_ROOT, reinterpret_cast<PBYTE>(&fr), sizeof fr - 1),
            ERROR_BUFFER_OVERFLOW);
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
