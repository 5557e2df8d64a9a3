// What the scan keeps of each directory beside its space: the entries below it and the newest
// change below it, held to find's view of the same tree; and why a directory could not be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "os2/platform.h"
#include "os2/scanfile/scan_drive.h"
#include "tests/platform/dos_fixture.h"
#include "tests/support/session.h"
#include "tree/tree.h"
#include "tree_nodes.h"

namespace {

using os2::dos::LoadedKernel;

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Every node by its path below the root ("" the root, "a/b").
void Nodes(PDIRNODE pnode, const std::string& path, std::map<std::string, PDIRNODE>& out) {
  out[path] = pnode;
  for (PDIRNODE p = pnode->pnodeChild; p != nullptr; p = p->pnodeNext)
    Nodes(p, path.empty() ? p->pszName : path + "/" + p->pszName, out);
}

// The program's scan of drive C: from its root in units of cbUnitScan, its nodes by path.
PDIRNODE ScanC(ULONG cbUnitScan, std::map<std::string, PDIRNODE>& nodes) {
  DosSelectDisk(3);
  DosChDir("\\", 0);
  cbUnit = cbUnitScan;
  PDIRNODE pnode = MakeNode(nullptr, 0);
  EXPECT_NE(ScanDirectory(pnode), SCAN_FAILED) << usLastRc;
  nodes.clear();
  Nodes(pnode, "", nodes);
  return pnode;
}

class ScanCounts : public dostest::DosTree {
 protected:
  // The drive's scan through k (the Linux kernel over the drive when null).
  PDIRNODE Scan(std::map<std::string, PDIRNODE>& nodes, std::unique_ptr<os2::dos::Kernel> k = {}) {
    os2::Platform::Get().SetKernel(k ? std::move(k) : Drive());
    return ScanC(512, nodes);
  }
  void Touch(const std::string& rel, time_t t) {
    struct timespec ts[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, P(rel).c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << rel;
  }

  os2::test::Session session;
};

// Files, links, a pipe, hidden names and empty directories all count as find lists them, and
// each directory's newest change is the newest find prints at or below it, its own included.
TEST_F(ScanCounts, EntriesAndNewestChangeAsFindSeesThem) {
  Dir("a");
  Dir("a/b");
  Dir("a/b/c");
  Dir("a/empty");
  Dir(".hidden");
  Dir("z");
  File("top", 10);
  File("a/f1", 5000);
  File("a/b/f2", 1);
  File("a/b/c/deep", 70000);
  File(".hidden/.dot", 3);
  File("z/one", 1);
  ASSERT_EQ(symlink("a/f1", P("a/link").c_str()), 0);
  ASSERT_EQ(link(P("a/f1").c_str(), P("z/hard").c_str()), 0);
  ASSERT_EQ(mkfifo(P("a/b/pipe").c_str(), 0644), 0);
  // Far apart, so that the newest below each directory is one chosen here, not the clock's.
  Touch("a/b/c/deep", 2000000000);
  Touch("a/link", 1900000000);
  Touch("z/one", 100000);
  Touch("z/hard", 200000);
  Touch("z", 300000);
  Touch(".hidden/.dot", 400000);
  Touch(".hidden", 500000);
  Touch("a/empty", 1800000000);

  std::map<std::string, PDIRNODE> nodes;
  PDIRNODE pnodeRoot = Scan(nodes);

  // find's lines: seconds of the last change, then the path below the root ("" the root).
  std::map<std::string, ULONGLONG> entries;
  std::map<std::string, LONGLONG> newest;
  for (auto& [dir, pnode] : nodes) entries[dir] = 0, newest[dir] = 0;
  std::string out = Output("find '" + root_ + "' -printf '%Ts %P\\n'");
  std::size_t lines = 0;
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    std::string line = out.substr(at, end - at);
    at = end + 1;
    ++lines;
    std::size_t sp = line.find(' ');
    LONGLONG t = std::stoll(line.substr(0, sp));
    std::string path = line.substr(sp + 1);
    for (auto& [dir, pnode] : nodes) {
      bool self = path == dir;
      bool below = dir.empty() ? !path.empty() : path.rfind(dir + "/", 0) == 0;
      if (below) ++entries[dir];
      if ((self || below) && t > newest[dir]) newest[dir] = t;
    }
  }
  ASSERT_EQ(lines, 16u) << out;  // the root and fifteen below it
  ASSERT_EQ(nodes.size(), 7u);
  for (auto& [dir, pnode] : nodes) {
    EXPECT_EQ(pnode->cEntries, entries[dir]) << "'" << dir << "'";
    EXPECT_EQ(pnode->tNewest, newest[dir]) << "'" << dir << "'";
    EXPECT_EQ(pnode->usReadRc, 0) << dir;
    EXPECT_EQ(ReadErrorText(pnode), nullptr) << dir;
  }
  EXPECT_EQ(nodes["a/b"]->tNewest, 2000000000);
  EXPECT_EQ(nodes["z"]->tNewest, 300000);
  FreeDirTree(pnodeRoot);
}

// A directory that may not be read is named with the reason; it still counts as an entry of its
// parent, as find lists it, and its own change still counts.
TEST_F(ScanCounts, AnUnreadableDirectoryKeepsWhy) {
  Dir("shut");
  File("shut/inside", 10);
  Dir("open");
  Touch("shut", 1500000000);
  chmod(P("shut").c_str(), 0);
  // Root reads every directory: the scan runs as nobody where the test runs as root.
  CHILD_RESULT(dostest::InChild([&]() -> std::string {
    if (std::string r = dostest::BecomeNobody(); !r.empty()) return r;
    std::map<std::string, PDIRNODE> nodes;
    PDIRNODE pnodeRoot = Scan(nodes);
    std::string bad;
    if (!nodes.count("shut")) return "no node for shut";
    PDIRNODE shut = nodes["shut"];
    if (shut->usReadRc != ERROR_ACCESS_DENIED) bad += "rc " + std::to_string(shut->usReadRc);
    if (std::string(ReadErrorText(shut) ? ReadErrorText(shut) : "") != "Permission denied")
      bad += " text";
    if (shut->tNewest != 1500000000) bad += " newest " + std::to_string(shut->tNewest);
    if (nodes["open"]->usReadRc != 0 || pnodeRoot->usReadRc != 0) bad += " others";
    if (pnodeRoot->cUnread != 1 || pnodeRoot->cEntries != 2) bad += " root counts";
    FreeDirTree(pnodeRoot);
    return bad;
  }));
  chmod(P("shut").c_str(), 0755);
}

// A directory excluded during the run never enters the tree and its space is gone from every
// total, as du leaves out what --exclude names; its parent and the root count it excluded.
TEST_F(ScanCounts, AnExcludedPathCountsAsNothing) {
  Dir("a");
  Dir("a/b");
  Dir("a/b/c");
  File("a/b/big", 90000);
  File("a/b/c/more", 40000);
  File("a/keep", 3000);
  std::map<std::string, PDIRNODE> nodes;
  PDIRNODE pnodeRoot = Scan(nodes);
  EXPECT_EQ(nodes.size(), 4u);
  FreeDirTree(pnodeRoot);
  // As the menu excludes the directory a pie shows, then reads the drive again.
  ASSERT_EQ(DosExcludePath(3, "C:\\a\\b"), NO_ERROR);
  EXPECT_EQ(DosExcludePath(3, "C:\\"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosExcludePath(3, "D:\\a"), ERROR_INVALID_DRIVE);
  pnodeRoot = ScanC(512, nodes);
  EXPECT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes["a"]->cExcluded, 1u);
  EXPECT_EQ(pnodeRoot->cExcluded, 1u);
  EXPECT_EQ(nodes["a"]->cEntries, 1u);
  std::string du = Output("du -s -B512 --exclude='" + root_ + "/a/b' '" + root_ + "'");
  EXPECT_EQ(pnodeRoot->cUnits, std::stoull(du)) << du;
  FreeDirTree(pnodeRoot);
}

// Patterns and cache tags leave files and directories out as du --exclude and find -prune do:
// the space, the counts and the directories said to be excluded all agree with them.
TEST_F(ScanCounts, PatternsAndCacheTagsCountAsNothing) {
  for (const char* d : {"a", "a/sub", "a/x.o", "node_modules", "node_modules/lib", "keep",
                        "keep/cache", "keep/cache/deep", "keep/tagless", "keep/piped"})
    Dir(d);
  // A pipe by the tag's name must not hold the scan, nor make its directory a cache.
  ASSERT_EQ(mkfifo(P("keep/piped/CACHEDIR.TAG").c_str(), 0644), 0);
  File("a/f.o", 9000);
  File("a/sub/g.o", 5000);
  File("a/x.o/inside", 7000);
  File("a/kept", 3000);
  File("node_modules/lib/z.js", 60000);
  File("keep/cache/deep/blob", 40000);
  File("keep/tagless/CACHEDIR.TAG", 10);
  File("top.o", 1);
  {
    std::FILE* f = std::fopen(P("keep/cache/CACHEDIR.TAG").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("Signature: 8a477f597d28d172789f06886806bc55\n", f);
    std::fclose(f);
  }
  std::unique_ptr<os2::dos::Kernel> k = Drive();
  k->Exclusions().SetRules({{"*.o", "node_modules"}, true});
  std::map<std::string, PDIRNODE> nodes;
  PDIRNODE pnodeRoot = Scan(nodes, std::move(k));

  const std::string q = "'" + root_ + "'";
  const std::string prune = std::string("\\( -name '*.o' -o -name node_modules -o -path '") +
                            P("keep/cache") + "' \\) -prune";
  std::string du = Output("du -s -B512 --exclude='*.o' --exclude=node_modules --exclude='" +
                          P("keep/cache") + "' " + q);
  std::string apparent = Output("du -s -b --exclude='*.o' --exclude=node_modules --exclude='" +
                                P("keep/cache") + "' " + q);
  std::string kept = Output("find " + q + " -mindepth 1 " + prune + " -o -print | wc -l");
  std::string left = Output("find " + q + " -mindepth 1 -type d " + prune + " -print | wc -l");
  EXPECT_EQ(pnodeRoot->cUnits, std::stoull(du)) << du;
  EXPECT_EQ(pnodeRoot->cbApparent, std::stoull(apparent)) << apparent;
  EXPECT_EQ(pnodeRoot->cEntries, std::stoull(kept)) << kept;
  EXPECT_EQ(pnodeRoot->cExcluded, std::stoull(left)) << left;
  EXPECT_EQ(pnodeRoot->cExcluded, 3u);  // a/x.o, node_modules, keep/cache
  EXPECT_EQ(nodes["a"]->cExcluded, 1u);
  EXPECT_EQ(nodes["keep"]->cExcluded, 1u);
  EXPECT_TRUE(nodes.count("keep/tagless") && nodes.count("keep/piped"));
  EXPECT_FALSE(nodes.count("node_modules") || nodes.count("a/x.o") || nodes.count("keep/cache"));
  FreeDirTree(pnodeRoot);
}

// A scan file's dates and its own exclusions (ncdu's "excluded":"pattern", of a directory or a
// file) reach the scan as a live drive's would; a date it cannot take costs only that date.
TEST_F(ScanCounts, AScanFileGivesItsDatesAndExclusions) {
  const std::string json = R"([1,2,{"progname":"ncdu","progver":"1.18","timestamp":1700000000},)"
                           R"([{"name":"/srv","asize":4096,"dsize":4096,"mtime":1000},)"
                           R"({"name":"f","asize":10,"dsize":4096,"mtime":3000},)"
                           R"({"name":"skipped.o","excluded":"pattern"},)"
                           R"({"name":"odd","asize":1,"dsize":4096,"mtime":-5},)"
                           R"([{"name":"cache","excluded":"pattern"}],)"
                           R"({"name":"node_modules","dev":0,"excluded":"pattern"},)"
                           R"([{"name":"mnt","excluded":"otherfs"}],)"
                           R"([{"name":"d","asize":4096,"dsize":4096,"mtime":2000},)"
                           R"({"name":"g","asize":5,"dsize":4096,"mtime":9000}]]])";
  const std::string path = top_ + "/scan.json";
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(json.c_str(), f);
    std::fclose(f);
  }
  auto mk = std::make_unique<LoadedKernel>();
  os2::scanfile::Facts facts;
  os2::scanfile::Fault fault;
  ASSERT_TRUE(os2::scanfile::LoadScanFile(*mk, 3, path, facts, fault)) << fault.what;
  std::map<std::string, PDIRNODE> nodes;
  PDIRNODE pnodeRoot = Scan(nodes, std::move(mk));
  EXPECT_EQ(pnodeRoot->tNewest, 9000);
  EXPECT_EQ(nodes["d"]->tNewest, 9000);
  // cache is excluded as a directory; node_modules, written as ncdu writes a pattern's
  // directory, is a file left out; mnt is another file system: an entry, never entered.
  EXPECT_EQ(pnodeRoot->cExcluded, 1u);
  EXPECT_EQ(pnodeRoot->cEntries, 5u);  // f, odd, mnt, d, d/g
  EXPECT_EQ(pnodeRoot->cUnits, (4096u * 4 + 4096u) / 512);
  EXPECT_EQ(nodes.size(), 2u);
  FreeDirTree(pnodeRoot);
}

// The same bookkeeping over the kernel that serves scan files, whose entries carry their dates,
// and the kernel's codes told in words for every failure the scan keeps going after.
class ScanCountsMemory : public testing::Test {
 protected:
  LoadedKernel& kernel() { return session.kernel(); }
  os2::test::Session session;
};

TEST_F(ScanCountsMemory, DatesCountsAndFailuresFromTheLoadedKernel) {
  kernel().AddDrive(3);
  LoadedKernel::Node& root = kernel().Root(3);
  kernel().SetTime(root, 50);
  LoadedKernel::Node& a = kernel().AddDir(root, "a");
  kernel().SetTime(a, 40);
  kernel().SetTime(kernel().AddFile(a, "x", 2048), 900);
  LoadedKernel::Node& b = kernel().AddDir(a, "b");
  kernel().SetTime(b, 60);
  LoadedKernel::Node& f = kernel().AddFile(b, "y", 2048);
  kernel().SetTime(f, 70);
  kernel().AddLink(root, "y2", f);
  LoadedKernel::Node& bad = kernel().AddDir(root, "bad");
  kernel().SetTime(bad, 80);
  kernel().FaultsOf(bad).rcList = ERROR_GEN_FAILURE;
  LoadedKernel::Node& gone = kernel().AddDir(root, "gone");
  kernel().AddFile(gone, "g", 1);
  kernel().FaultsOf(gone).rcEnter = ERROR_PATH_NOT_FOUND;

  std::map<std::string, PDIRNODE> nodes;
  PDIRNODE pnodeRoot = ScanC(2048, nodes);
  struct Want {
    const char* path;
    ULONGLONG cEntries;
    LONGLONG tNewest;
    USHORT usReadRc;
    const char* pszWhy;
  };
  const Want want[] = {
      {"", 7, 900, 0, nullptr},
      {"a", 3, 900, 0, nullptr},
      {"a/b", 1, 70, 0, nullptr},
      {"bad", 0, 80, ERROR_GEN_FAILURE, "Input/output error"},
      {"gone", 0, 0, ERROR_PATH_NOT_FOUND, "No such file or directory"},
  };
  for (const Want& w : want) {
    ASSERT_TRUE(nodes.count(w.path)) << w.path;
    PDIRNODE p = nodes[w.path];
    EXPECT_EQ(p->cEntries, w.cEntries) << w.path;
    EXPECT_EQ(p->tNewest, w.tNewest) << w.path;
    EXPECT_EQ(p->usReadRc, w.usReadRc) << w.path;
    if (w.pszWhy)
      EXPECT_STREQ(ReadErrorText(p), w.pszWhy) << w.path;
    else
      EXPECT_EQ(ReadErrorText(p), nullptr) << w.path;
  }
  FreeDirTree(pnodeRoot);

  // Excluded during the run, a directory of a scan file's drive goes as a live one does; the
  // other link of its file is now the first one met, and counts.
  ASSERT_EQ(DosExcludePath(3, "C:\\a\\"), NO_ERROR);
  pnodeRoot = ScanC(2048, nodes);
  EXPECT_FALSE(nodes.count("a"));
  EXPECT_EQ(pnodeRoot->cExcluded, 1u);
  EXPECT_EQ(pnodeRoot->cEntries, 3u);
  EXPECT_EQ(pnodeRoot->cUnits, 1u);
  EXPECT_EQ(pnodeRoot->tNewest, 80);
  FreeDirTree(pnodeRoot);
}

}  // namespace
