// Directory changes as both kernels must make them, on the same tree: the program's tests run on
// the memory kernel and a user's scan on the Linux one, so the two may not differ.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "dos_fixture.h"
#include "os2/doscalls/loaded_kernel.h"

namespace {

using namespace dostest;
using os2::dos::LoadedKernel;

// C: holds a marker file in every directory that tells where the current directory is; D: too.
struct Made {
  const char* path;  // '/' separates; a name may hold a backslash
  bool dir;
};
constexpr Made kDriveC[] = {
    {"in-root", false},    {"file", false},
    {"A", true},           {"A/in-A", false},
    {"A/B", true},         {"A/B/in-B", false},
    {"back\\slash", true}, {"back\\slash/in-backslash", false},
    {"x", true},           {"x/in-x", false},
    {"x/y", true},         {"x/y/in-x-y", false},
    {"x\\y", true},        {"x\\y/in-xy", false},
};
constexpr Made kDriveD[] = {{"in-D", false}, {"A", true}, {"A/in-DA", false}};

enum class KernelKind { Linux, Memory };
void PrintTo(KernelKind k, std::ostream* os) {
  *os << (k == KernelKind::Linux ? "Linux" : "Memory");
}

class DosContract : public DosTree, public ::testing::WithParamInterface<KernelKind> {
 protected:
  void SetUp() override {
    DosTree::SetUp();
    if (HasFatalFailure()) return;
    if (GetParam() == KernelKind::Linux) {
      Dir("C");
      Dir("D");
      for (const Made& m : kDriveC)
        m.dir ? Dir(std::string("C/") + m.path) : File(std::string("C/") + m.path, 1);
      for (const Made& m : kDriveD)
        m.dir ? Dir(std::string("D/") + m.path) : File(std::string("D/") + m.path, 1);
      k_ = MakeLinuxKernel({P("C"), P("D")});
    } else {
      auto k = std::make_unique<LoadedKernel>();
      Build(*k, 3, kDriveC);
      Build(*k, 4, kDriveD);
      k_ = std::move(k);
    }
  }
  template <std::size_t N>
  static void Build(LoadedKernel& k, USHORT drive, const Made (&made)[N]) {
    k.AddDrive(drive);
    std::map<std::string, LoadedKernel::Node*> dirs{{"", &k.Root(drive)}};
    for (const Made& m : made) {
      std::string path = m.path;
      std::size_t slash = path.rfind('/');
      std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
      std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
      if (m.dir)
        dirs[path] = &k.AddDir(*dirs.at(parent), name);
      else
        k.AddFile(*dirs.at(parent), name, 512);
    }
  }
  // The marker the current directory of the current drive holds.
  std::string Where() {
    std::string where;
    for (auto& [name, attr] : Attrs(*k_, FILE_DIRECTORY))
      if (name.rfind("in-", 0) == 0) where += name;
    return where;
  }
  std::unique_ptr<Kernel> k_;
};

enum class When {
  AnyTime,     // after other calls: the path form alone
  JustListed,  // right after the current directory's listing handed the entry out
};

TEST_P(DosContract, DirectoryChanges) {
  struct Step {
    When when;
    const char* path;
    USHORT rc;
    const char* where;  // the marker of C:'s current directory afterwards
  } steps[] = {
      {When::AnyTime, "\\", NO_ERROR, "in-root"},
      {When::JustListed, "A", NO_ERROR, "in-A"},
      {When::AnyTime, "..", NO_ERROR, "in-root"},
      {When::AnyTime, "A", NO_ERROR, "in-A"},
      {When::AnyTime, "\\A\\B", NO_ERROR, "in-B"},
      {When::AnyTime, "..", NO_ERROR, "in-A"},
      {When::AnyTime, "B\\..\\B", NO_ERROR, "in-B"},
      {When::AnyTime, "\\", NO_ERROR, "in-root"},
      {When::AnyTime, "..", ERROR_PATH_NOT_FOUND, "in-root"},  // never above the root
      {When::AnyTime, "A\\..\\..", ERROR_PATH_NOT_FOUND, "in-root"},
      {When::AnyTime, "A\\B", NO_ERROR, "in-B"},
      {When::AnyTime, "C:\\A", NO_ERROR, "in-A"},
      {When::AnyTime, "c:/A/B/", NO_ERROR, "in-B"},
      {When::AnyTime, "D:\\A", NO_ERROR, "in-B"},  // D:'s directory, not C:'s
      {When::AnyTime, "E:\\", ERROR_INVALID_DRIVE, "in-B"},
      {When::AnyTime, ".", NO_ERROR, "in-B"},
      {When::AnyTime, "", ERROR_PATH_NOT_FOUND, "in-B"},
      {When::AnyTime, "\\", NO_ERROR, "in-root"},
      {When::AnyTime, "a", ERROR_PATH_NOT_FOUND, "in-root"},  // names are exact
      // A name holding a backslash is the listed entry right after its listing, and a path at
      // any other time.
      {When::JustListed, "back\\slash", NO_ERROR, "in-backslash"},
      {When::AnyTime, "..", NO_ERROR, "in-root"},
      {When::AnyTime, "back\\slash", ERROR_PATH_NOT_FOUND, "in-root"},
      {When::JustListed, "x\\y", NO_ERROR, "in-xy"},
      {When::AnyTime, "\\", NO_ERROR, "in-root"},
      {When::AnyTime, "x\\y", NO_ERROR, "in-x-y"},
      {When::AnyTime, "\\", NO_ERROR, "in-root"},
      {When::AnyTime, "file", ERROR_PATH_NOT_FOUND, "in-root"},
      {When::JustListed, "file", ERROR_PATH_NOT_FOUND, "in-root"},
      {When::AnyTime, "missing", ERROR_PATH_NOT_FOUND, "in-root"},
      {When::AnyTime, "A\\missing", ERROR_PATH_NOT_FOUND, "in-root"},
      {When::AnyTime, "\\A\\B\\in-B", ERROR_PATH_NOT_FOUND, "in-root"},
  };
  for (const auto& s : steps) {
    const std::string what =
        std::string(s.when == When::JustListed ? "listed " : "") + "[" + s.path + "]";
    if (s.when == When::AnyTime) {
      Where();  // a whole listing, closed: nothing was just handed out
      EXPECT_EQ(k_->ChDir(s.path), s.rc) << what;
    } else {
      FILEFINDBUF fb;
      HDIR h = HDIR_CREATE;
      USHORT c = 1;
      USHORT rc = k_->FindFirst("*.*", &h, FILE_DIRECTORY, &fb, sizeof fb, &c);
      while (rc == NO_ERROR && std::string(fb.achName, fb.cchName) != s.path)
        rc = k_->FindNext(h, &fb, sizeof fb, &c);
      ASSERT_EQ(rc, NO_ERROR) << what << ": not listed";
      EXPECT_EQ(k_->ChDir(fb.achName), s.rc) << what;
      k_->FindClose(h);
    }
    EXPECT_EQ(Where(), s.where) << "after " << what;
  }
  ASSERT_EQ(k_->SelectDisk(4), NO_ERROR);
  EXPECT_EQ(Where(), "in-DA") << "D: was left where \"D:\\A\" put it";
  EXPECT_EQ(k_->ChDir(".."), NO_ERROR);
  EXPECT_EQ(Where(), "in-D");
}

INSTANTIATE_TEST_SUITE_P(BothKernels, DosContract,
                         ::testing::Values(KernelKind::Linux, KernelKind::Memory),
                         [](const auto& info) {
                           return info.param == KernelKind::Linux ? "Linux" : "Memory";
                         });

}  // namespace
