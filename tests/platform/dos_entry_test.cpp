// The Linux kernel's pieces alone: what an entry is listed as, the walk over a listing's names,
// one identity whichever way a directory is looked at, and the way back to a directory that must
// still be the one it was.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos_fixture.h"
#include "os2/doscalls/linux_entry.h"
#include "os2/doscalls/linux_fs.h"
#include "os2/doscalls/linux_look.h"
#include "os2/doscalls/linux_names.h"

namespace {

using namespace dostest;
using os2::dos::detail::EntryAttributes;
using os2::dos::detail::Fd;
using os2::dos::detail::IdentifyFd;
using os2::dos::detail::Identity;
using os2::dos::detail::OpenSame;
using os2::dos::detail::ReopenParent;

TEST(DosEntryRule, AttributesFromTheEntrysOwnStatusAndItsDirectory) {
  // The directory listed: device 8:1, mount 40.
  Identity in;
  in.dev = makedev(8, 1);
  in.ino = 2;
  in.mnt = 40;
  in.hasMnt = true;
  Identity noMnt = in;
  noMnt.hasMnt = false;
  struct Case {
    const char* what;
    const char* name;
    mode_t mode;
    unsigned major, minor;
    bool hasMnt;
    uint64_t mnt;
    const Identity& dir;
    USHORT attr;
  } cases[] = {
      {"file", "f", S_IFREG | 0644, 8, 1, true, 40, in, 0},
      {"file nobody may write", "ro", S_IFREG | 0444, 8, 1, true, 40, in, FILE_READONLY},
      {"hidden file", ".f", S_IFREG | 0600, 8, 1, true, 40, in, FILE_HIDDEN},
      {"directory", "d", S_IFDIR | 0755, 8, 1, true, 40, in, FILE_DIRECTORY},
      {"directory nobody may write", "d", S_IFDIR | 0555, 8, 1, true, 40, in, FILE_DIRECTORY},
      {"hidden directory", ".d", S_IFDIR | 0755, 8, 1, true, 40, in, FILE_DIRECTORY | FILE_HIDDEN},
      {"another file system", "m", S_IFDIR | 0755, 0, 50, true, 41, in,
       FILE_DIRECTORY | FILE_SYSTEM},
      {"a bind mount of the same device", "b", S_IFDIR | 0755, 8, 1, true, 41, in,
       FILE_DIRECTORY | FILE_SYSTEM},
      {"hidden mount point", ".m", S_IFDIR | 0755, 0, 50, true, 41, in,
       FILE_DIRECTORY | FILE_SYSTEM | FILE_HIDDEN},
      {"no mount ids: the device tells", "m", S_IFDIR | 0755, 0, 50, false, 0, noMnt,
       FILE_DIRECTORY | FILE_SYSTEM},
      {"no mount ids, same device", "d", S_IFDIR | 0755, 8, 1, false, 0, noMnt, FILE_DIRECTORY},
      {"the entry has no mount id", "d", S_IFDIR | 0755, 8, 1, false, 0, in, FILE_DIRECTORY},
      {"link to a directory", "l", S_IFLNK | 0777, 8, 1, true, 40, in, 0},
      {"link on another device", "l", S_IFLNK | 0777, 0, 50, true, 41, in, 0},
      {"pipe", "p", S_IFIFO | 0644, 8, 1, true, 40, in, 0},
      {"socket", "s", S_IFSOCK | 0755, 8, 1, true, 40, in, 0},
      {"device nobody may write", "dev", S_IFBLK | 0440, 8, 1, true, 40, in, FILE_READONLY},
  };
  for (const auto& c : cases) {
    struct statx st {};
    st.stx_mask = STATX_TYPE | STATX_MODE | STATX_INO | (c.hasMnt ? STATX_MNT_ID : 0);
    st.stx_mode = static_cast<uint16_t>(c.mode);
    st.stx_dev_major = c.major;
    st.stx_dev_minor = c.minor;
    st.stx_ino = 99;
    st.stx_mnt_id = c.mnt;
    EXPECT_EQ(EntryAttributes(c.name, st, c.dir), c.attr) << c.what;
  }
}

class DosReopen : public DosTree {
 protected:
  Identity Of(const std::string& rel) {
    Fd fd(open(P(rel).c_str(), O_RDONLY | O_DIRECTORY));
    Identity id;
    EXPECT_TRUE(fd && IdentifyFd(fd.get(), id) == 0) << rel;
    return id;
  }
  Fd Open(const std::string& rel) { return Fd(open(P(rel).c_str(), O_RDONLY | O_DIRECTORY)); }
};

TEST_F(DosReopen, TheParentOnlyWhileItIsTheOneEnteredFrom) {
  Dir("a");
  Dir("a/b");
  Dir("c");
  const Identity a = Of("a"), c = Of("c");
  Fd b = Open("a/b");
  ASSERT_TRUE(b);

  Fd up = ReopenParent(b.get(), a);
  Identity got;
  ASSERT_TRUE(up);
  ASSERT_EQ(IdentifyFd(up.get(), got), 0);
  EXPECT_TRUE(got == a);
  EXPECT_FALSE(ReopenParent(b.get(), c)) << "another directory taken for the parent";

  // Moved: its ".." is c now, which is not where it was entered from.
  ASSERT_EQ(rename(P("a/b").c_str(), P("c/b").c_str()), 0);
  EXPECT_FALSE(ReopenParent(b.get(), a));
  EXPECT_TRUE(ReopenParent(b.get(), c));
}

TEST_F(DosReopen, ANameOnlyWhileItIsTheDirectoryItWas) {
  Dir("d");
  Dir("other");
  const Identity d = Of("d");
  Fd root = Open("");
  ASSERT_TRUE(root);
  EXPECT_TRUE(OpenSame(root.get(), "d", d));
  EXPECT_FALSE(OpenSame(root.get(), "other", d));
  EXPECT_FALSE(OpenSame(root.get(), "missing", d));

  ASSERT_EQ(rename(P("d").c_str(), P("d.old").c_str()), 0);
  ASSERT_EQ(symlink("d.old", P("d").c_str()), 0);
  EXPECT_FALSE(OpenSame(root.get(), "d", d)) << "followed a link";
  EXPECT_TRUE(OpenSame(root.get(), "d.old", d));
}

// Every record comes back whole and in order, from the start or from any record's offset, and a
// walk ends exactly at the end whatever the names' lengths.
TEST(DosNames, TheWalkOverAListingsNames) {
  struct Case {
    unsigned char type;
    std::string name;
  };
  const std::vector<Case> cases = {{DT_DIR, "a"},
                                   {DT_REG, std::string(254, 'x')},
                                   {DT_REG, std::string(255, 'y')},
                                   {DT_REG, std::string(300, 'z')},
                                   {DT_LNK, "b c"},
                                   {DT_UNKNOWN, ".hidden"},
                                   {DT_DIR, "\xc3\xa9t\xc3\xa9"}};
  os2::dos::detail::NameBuf names;
  EXPECT_EQ(names.Count(), 0u);
  EXPECT_TRUE(names.begin() == names.end());
  for (const Case& c : cases) ASSERT_TRUE(names.Append(c.type, c.name.c_str(), c.name.size()));
  ASSERT_EQ(names.Count(), cases.size());
  std::vector<std::size_t> offsets;
  std::size_t k = 0, expectAt = 0;
  for (const os2::dos::detail::NameRecord& r : names) {
    ASSERT_LT(k, cases.size());
    EXPECT_EQ(r.at, expectAt);
    EXPECT_EQ(r.type, cases[k].type) << k;
    EXPECT_EQ(std::string(r.name, r.len), cases[k].name) << k;
    EXPECT_EQ(r.len, std::strlen(r.name)) << k;
    offsets.push_back(r.at);
    expectAt = r.next();
    ++k;
  }
  EXPECT_EQ(expectAt, names.size());
  for (std::size_t from = 0; from < offsets.size(); ++from) {
    std::size_t seen = 0;
    for (auto it = names.From(offsets[from]); it != names.end(); ++it, ++seen)
      EXPECT_EQ(it->name, cases[from + seen].name) << "from " << from;
    EXPECT_EQ(seen, cases.size() - from) << "from " << from;
    EXPECT_EQ(names.At(offsets[from]).name, cases[from].name);
  }
}

// A directory looked at as an entry, through its descriptor, and identified by descriptor: the
// same identity each way, its mount too.
TEST(DosLook, OneIdentityWhicheverWayADirectoryIsLookedAt) {
  using namespace os2::dos::detail;
  for (const char* path : {"/", "/proc", "/dev"}) {
    Fd fd(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd) << path;
    Identity byFd;
    ASSERT_EQ(IdentifyFd(fd.get(), byFd), 0) << path;
    const EntryStat open = LookAtOpen(fd.get());
    ASSERT_EQ(open.err, 0) << path;
    const EntryStat named = LookAt(AT_FDCWD, path);
    ASSERT_EQ(named.err, 0) << path;
    struct stat st;
    ASSERT_EQ(fstat(fd.get(), &st), 0);
    for (const Identity& id : {IdentityOf(open), IdentityOf(named)}) {
      EXPECT_EQ(id.dev, st.st_dev) << path;
      EXPECT_EQ(id.ino, st.st_ino) << path;
      EXPECT_EQ(id.hasMnt, byFd.hasMnt) << path;
      EXPECT_EQ(id.mnt, byFd.mnt) << path;
    }
  }
}

}  // namespace
