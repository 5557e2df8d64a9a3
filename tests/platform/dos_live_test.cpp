// A file system that changes under the walk: a directory that vanishes, moves or cannot be read
// after its listing costs that directory alone, and ".." still leads to where the walk came from.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dos_fixture.h"

namespace {

using namespace dostest;

class DosLive : public DosTree {
 protected:
  // d/d/.../d, depth deep, with a directory "z" beside every d (the root's included).
  void Chain(int depth) {
    std::string rel;
    for (int i = 0; i < depth; ++i) {
      Dir(rel + "z");
      rel += "d/";
      Dir(rel.substr(0, rel.size() - 1));
    }
  }
  static std::string Rel(int depth) {
    std::string rel;
    for (int i = 0; i < depth; ++i) rel += i ? "/d" : "d";
    return rel;
  }
  // Down the chain with each level's listing left open, as a scan holds them.
  void Down(Kernel& k, int depth) {
    FILEFINDBUF fb;
    for (int i = 0; i < depth; ++i) {
      HDIR h = HDIR_CREATE;
      USHORT c = 1;
      USHORT rc = k.FindFirst("*.*", &h, 0x12, &fb, sizeof fb, &c);
      while (rc == NO_ERROR && std::string(fb.achName) != "d")
        rc = k.FindNext(h, &fb, sizeof fb, &c);
      ASSERT_EQ(rc, NO_ERROR) << "level " << i;
      open_.push_back(h);
      ASSERT_EQ(k.ChDir("d"), NO_ERROR) << "level " << i;
    }
  }
  // The names the current directory lists, dots left out.
  static std::set<std::string> Names(Kernel& k) {
    std::set<std::string> n;
    for (auto& [name, attr] : Attrs(k, 0x12))
      if (name != "." && name != "..") n.insert(name);
    return n;
  }
  // Up to the root, each level's listing finished on the way; then ".." is refused.
  void UpToTheRoot(Kernel& k) {
    FILEFINDBUF fb;
    while (!open_.empty()) {
      USHORT c = 1;
      USHORT rc;
      while ((rc = k.FindNext(open_.back(), &fb, sizeof fb, &c)) == NO_ERROR) {
      }
      EXPECT_EQ(rc, ERROR_NO_MORE_FILES) << "level " << open_.size() - 1;
      k.FindClose(open_.back());
      open_.pop_back();
      if (!open_.empty()) {
        ASSERT_EQ(k.ChDir(".."), NO_ERROR) << "level " << open_.size();
      }
    }
    EXPECT_EQ(Names(k), (std::set<std::string>{"d", "z"}));
    EXPECT_EQ(k.ChDir(".."), ERROR_PATH_NOT_FOUND);
  }
  std::vector<HDIR> open_;
};

TEST_F(DosLive, ADirectoryGoneBetweenItsListingAndItsReadingCostsItAlone) {
  for (const char* n : {"a", "b", "c", "d"}) Dir(n);
  File("b/f", 1);
  File("d/f", 1);
  auto k = Drive(1);
  FILEFINDBUF fb;
  HDIR h = HDIR_CREATE;
  USHORT c = 1;
  std::map<std::string, USHORT> codes;
  USHORT rc = k->FindFirst("*.*", &h, 0x12, &fb, sizeof fb, &c);
  for (; rc == NO_ERROR; rc = k->FindNext(h, &fb, sizeof fb, &c)) {
    std::string name = fb.achName;
    if (name == ".") continue;
    if (name == "a") {
      ASSERT_TRUE(RemoveTree(P("a")));  // after its listing, before its entering
      codes[name] = EnterAndList(*k, "a");
    } else if (name == "b") {
      ASSERT_TRUE(RemoveTree(P("b")));  // replaced by a link to a directory
      ASSERT_EQ(symlink("d", P("b").c_str()), 0);
      codes[name] = EnterAndList(*k, "b");
    } else if (name == "c") {
      ASSERT_EQ(k->ChDir("c"), NO_ERROR);
      ASSERT_TRUE(RemoveTree(P("c")));  // after its entering, before its listing
      Listing l;
      codes[name] = List(*k, 0x12, l);
      EXPECT_EQ(k->ChDir(".."), NO_ERROR);
    } else {
      codes[name] = k->ChDir(fb.achName);
      if (codes[name] == NO_ERROR) {
        EXPECT_EQ(k->ChDir(".."), NO_ERROR);
      }
    }
  }
  k->FindClose(h);
  EXPECT_EQ(rc, ERROR_NO_MORE_FILES) << "the root's listing failed";
  EXPECT_EQ(codes, (std::map<std::string, USHORT>{{"a", ERROR_PATH_NOT_FOUND},
                                                  {"b", ERROR_PATH_NOT_FOUND},
                                                  {"c", ERROR_PATH_NOT_FOUND},
                                                  {"d", NO_ERROR}}));
  EXPECT_EQ(Names(*k), (std::set<std::string>{"b", "d"}));
}

// The current directory removed, or moved elsewhere, at a depth whose parent is held open (3) and
// at one past the levels kept open, whose parent must be reached again (600): ".." leads to that
// parent, whose listing goes on.
struct Gone {
  int depth;
  bool moved;
};
class DosLiveGone : public DosLive, public ::testing::WithParamInterface<Gone> {};

TEST_P(DosLiveGone, DotDotStillReachesTheParent) {
  const int depth = GetParam().depth;
  Chain(depth + 1);
  auto k = Drive();
  Down(*k, depth);
  if (GetParam().moved) {
    ASSERT_EQ(rename(P(Rel(depth)).c_str(), (top_ + "/moved").c_str()), 0);
  } else {
    ASSERT_TRUE(RemoveTree(P(Rel(depth))));
  }
  ASSERT_EQ(k->ChDir(".."), NO_ERROR);
  EXPECT_EQ(Names(*k), (std::set<std::string>{"z"})) << "not the parent";
  UpToTheRoot(*k);
}

INSTANTIATE_TEST_SUITE_P(Depths, DosLiveGone,
                         ::testing::Values(Gone{3, false}, Gone{600, false}, Gone{3, true},
                                           Gone{600, true}),
                         [](const auto& info) {
                           return (info.param.moved ? "Moved" : "Removed") +
                                  std::to_string(info.param.depth);
                         });

// The current directory moved away and its parent removed: the walk goes up all the same, into a
// level that is held open (3: removed, it lists nothing more) or one it cannot reach again (600,
// past the levels kept open: lost, its listing fails as a lost directory's), and goes on above
// it.
struct Lost {
  int depth;
  USHORT rest;  // what the parent's open listing gives then
};
class DosLiveLost : public DosLive, public ::testing::WithParamInterface<Lost> {};

TEST_P(DosLiveLost, AParentGoneTooCostsItAloneAndTheWayGoesOnAbove) {
  const int depth = GetParam().depth;
  Chain(depth + 1);
  auto k = Drive();
  Down(*k, depth);
  ASSERT_EQ(rename(P(Rel(depth)).c_str(), (top_ + "/moved").c_str()), 0);
  ASSERT_TRUE(RemoveTree(P(Rel(depth - 1))));
  ASSERT_EQ(k->ChDir(".."), NO_ERROR);
  FILEFINDBUF fb;
  HDIR h = HDIR_CREATE;
  USHORT c = 1;
  EXPECT_EQ(k->FindFirst("*.*", &h, 0x12, &fb, sizeof fb, &c), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(k->ChDir("z"), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(k->FindNext(open_.back(), &fb, sizeof fb, &c), GetParam().rest);
  k->FindClose(open_.back());
  open_.pop_back();
  ASSERT_EQ(k->ChDir(".."), NO_ERROR);
  EXPECT_EQ(Names(*k), (std::set<std::string>{"z"})) << "not the grandparent";
  UpToTheRoot(*k);
}

INSTANTIATE_TEST_SUITE_P(Depths, DosLiveLost,
                         ::testing::Values(Lost{3, ERROR_NO_MORE_FILES},
                                           Lost{600, ERROR_PATH_NOT_FOUND}),
                         [](const auto& info) {
                           return "Depth" + std::to_string(info.param.depth);
                         });

// A churn of directories created, removed and moved while a walk runs through them, the current
// one included: the walk never fails, only the directories touched are lost, and it ends at the
// root. Without churn the same walk sees the whole tree.
TEST_F(DosLive, AWalkThroughAChurnOfDirectories) {
  std::vector<std::string> dirs = Branches();
  // And a branch deeper than the levels held open, with a directory beside each of its own.
  std::string deep = "deep";
  for (int i = 0; i < 24; ++i, deep += "/l" + std::to_string(i)) {
    Dir(deep);
    dirs.push_back(deep);
    Dir(deep + "/side");
    File(deep + "/side/f", 100);
    dirs.push_back(deep + "/side");
  }
  auto k = Drive();
  Walked calm = WalkDrive(*k);
  ASSERT_EQ(calm.rc, NO_ERROR);
  EXPECT_EQ(calm.dirs.size(), dirs.size());
  EXPECT_EQ(calm.files.size(), 6u * 5 * 5 + 24);
  EXPECT_TRUE(calm.lost.empty());

  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> live = dirs;
    int made = 0;
    auto churn = [&](const std::string& cwd) {
      if (rng() % 8 != 0 || live.empty()) return;
      // The deep branch churns only below the levels held open, where the way up is hardest.
      if (cwd.rfind("\\deep", 0) == 0 && std::count(cwd.begin(), cwd.end(), '\\') < 18) return;
      Churn(rng, cwd, live, made);
    };
    // Put the tree back between rounds, so every round churns a whole one.
    Walked w = WalkDrive(*k, churn);
    EXPECT_EQ(w.rc, NO_ERROR) << "seed " << seed;
    // A directory lost is one the churn took away, or one below it.
    for (const auto& [lost, rc] : w.lost) {
      std::string d = lost.substr(1);
      std::replace(d.begin(), d.end(), '\\', '/');
      EXPECT_EQ(std::count(live.begin(), live.end(), d), 0)
          << d << " was lost with code " << rc << " though nothing took it away, seed " << seed;
    }
    EXPECT_EQ(k->ChDir(".."), ERROR_PATH_NOT_FOUND) << "not back at the root, seed " << seed;
    for (int g = 0; g < made; ++g) RemoveTree(top_ + "/gone" + std::to_string(g));
    for (const std::string& d : dirs) {
      mkdir(P(d).c_str(), 0755);
      if (d.rfind("deep", 0) == 0 ? d.ends_with("/side") : d.find('/') != std::string::npos)
        File(d + "/f", 100);
    }
  }
  Walked again = WalkDrive(*k);
  ASSERT_EQ(again.rc, NO_ERROR);
  EXPECT_TRUE(again.lost.empty());
  EXPECT_GE(again.dirs.size(), dirs.size());
}

}  // namespace
