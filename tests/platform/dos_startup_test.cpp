// What becomes a drive without operands: the mount table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os2/doscalls/linux_mounts.h"

namespace {

using os2::dos::detail::MountedDrives;
using os2::dos::detail::ParseMountInfo;

// Feeds mount tables written as text through ParseMountInfo and passes the entries to
// MountedDrives, checking which become drives, in what order and with which device.
std::vector<std::string> Paths(const std::vector<os2::dos::detail::DriveRoot>& d) {
  std::vector<std::string> p;
  for (auto& r : d) p.push_back(r.path);
  return p;
}

TEST(DosMounts, RealFileSystemsInTableOrderRootFirst) {
  const char* table =
      "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
      "24 28 0:6 / /dev rw - devtmpfs devtmpfs rw\n"
      "40 28 8:17 / /home rw - ext4 /dev/sdb1 rw\n"
      "28 1 8:2 / / rw,relatime - ext4 /dev/sda2 rw\n"
      "41 28 0:40 / /run rw - tmpfs tmpfs rw\n"
      "42 28 8:2 /srv /srv rw - ext4 /dev/sda2 rw\n"  // a bind mount of C:
      "43 28 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
      "44 28 0:50 / /net/share rw - nfs4 server:/export rw\n"
      "45 28 0:51 / /merged rw - overlay overlay rw\n"
      "46 28 8:33 / /media/My\\040Disk rw - vfat /dev/sdc1 rw\n"
      "47 28 8:49 / /mnt/old rw - ext4 /dev/sdd1 rw\n"
      "48 28 8:65 / /mnt/old rw - xfs /dev/sde1 rw\n"  // hides the one before
      "49 28 0:52 / /tank rw - zfs tank rw\n"
      "50 28 0:53 / /backup rw - cifs //nas/backup rw\n"
      "garbage line\n";
  auto table2 = ParseMountInfo(table);
  // Parsing drops only the malformed last line; choosing among the other 14 is left to
  // MountedDrives.
  ASSERT_EQ(table2.size(), 14u);
  // The table writes a space in a path as the octal escape \040, which parsing turns back.
  EXPECT_EQ(table2[9].mountPoint, "/media/My Disk");
  EXPECT_EQ(table2[3].major, 8u);
  EXPECT_EQ(table2[3].minor, 2u);
  auto drives = MountedDrives(table2);
  // The root moves to the front from fourth place, and the others keep their table order.
  EXPECT_EQ(Paths(drives), (std::vector<std::string>{"/", "/home", "/net/share", "/media/My Disk",
                                                     "/mnt/old", "/tank", "/backup"}));
  EXPECT_EQ(drives[0].device, "/dev/sda2");
  // Of two mounts on one point the later is visible, so its device counts and the path appears
  // once.
  EXPECT_EQ(drives[4].device, "/dev/sde1");
  EXPECT_EQ(drives[2].device, "");
}

TEST(DosMounts, AtMostTwentyFourAndAlwaysARoot) {
  std::string table = "1 0 0:30 / / rw - overlay overlay rw\n";  // a container's root
  for (int i = 0; i < 40; ++i)
    table += std::to_string(100 + i) + " 1 8:" + std::to_string(i + 1) + " / /d" +
             std::to_string(i) + " rw - ext4 /dev/x" + std::to_string(i) + " rw\n";
  auto drives = MountedDrives(ParseMountInfo(table));
  // Drive letters C: to Z: allow 24. The root takes one, leaving 23 for /d0 to /d22.
  ASSERT_EQ(drives.size(), 24u);
  EXPECT_EQ(drives[0].path, "/");
  EXPECT_EQ(drives[23].path, "/d22");
  // An empty table still gives a root.
  EXPECT_EQ(Paths(MountedDrives({})), (std::vector<std::string>{"/"}));
}

}  // namespace
