// The in-memory kernel: what the program's own tests build on must answer exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "os2/doscalls/loaded_kernel.h"
#include "tests/support/stack_thread.h"

namespace {

using os2::dos::LoadedKernel;
using Op = LoadedKernel::Op;

struct Entry {
  std::string name;
  USHORT attr;
  ULONGLONG alloc;
  bool operator==(const Entry&) const = default;
};

// Every entry a listing of the current directory gives, one call at a time.
std::vector<Entry> List(LoadedKernel& k, USHORT mask, USHORT* last = nullptr) {
  std::vector<Entry> out;
  FILEFINDBUF fb;
  HDIR h = HDIR_CREATE;
  USHORT c = 1;
  USHORT rc = k.FindFirst("*.*", &h, mask, &fb, 280, &c);
  while (rc == NO_ERROR) {
    EXPECT_EQ(c, 1);
    EXPECT_EQ(fb.cchName, std::strlen(fb.achName));
    out.push_back({fb.achName, fb.attrFile, fb.cbFileAlloc});
    c = 1;
    rc = k.FindNext(h, &fb, 280, &c);
  }
  if (rc == ERROR_NO_MORE_FILES) {
    EXPECT_EQ(c, 0);
  }
  if (last) *last = rc;
  k.FindClose(h);
  return out;
}

std::vector<std::string> Names(const std::vector<Entry>& v) {
  std::vector<std::string> n;
  for (auto& e : v) n.push_back(e.name);
  return n;
}

TEST(DosLoadedKernel, AttributeMaskDecidesWhatIsListed) {
  LoadedKernel k;
  k.AddDrive(3);
  auto& root = k.Root(3);
  k.AddFile(root, "plain", 512);
  k.AddFile(root, "hidden", 1024, FILE_HIDDEN);
  k.AddFile(root, "system", 2048, FILE_SYSTEM);
  k.AddFile(root, "ro", 100, FILE_READONLY | FILE_ARCHIVED);
  k.AddDir(root, "dir");
  k.AddDir(root, "hdir", FILE_DIRECTORY | FILE_HIDDEN);
  k.AddDir(root, "sdir", FILE_DIRECTORY | FILE_SYSTEM);
  k.AddDir(root, "hsdir", FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM);
  struct Case {
    USHORT mask;
    std::vector<std::string> names;
  } cases[] = {
      {0x00, {"plain", "ro"}},
      {FILE_HIDDEN, {"plain", "hidden", "ro"}},
      {FILE_SYSTEM, {"plain", "system", "ro"}},
      {FILE_DIRECTORY, {"plain", "ro", "dir"}},
      {FILE_DIRECTORY | FILE_HIDDEN, {"plain", "hidden", "ro", "dir", "hdir"}},
      {FILE_DIRECTORY | FILE_SYSTEM, {"plain", "system", "ro", "dir", "sdir"}},
      {0x16, {"plain", "hidden", "system", "ro", "dir", "hdir", "sdir", "hsdir"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Names(List(k, c.mask)), c.names) << "mask " << c.mask;
  // Attributes and allocations come back as given; AddDir always marks a directory.
  auto all = List(k, 0x16);
  EXPECT_EQ(all[1], (Entry{"hidden", FILE_HIDDEN, 1024}));
  EXPECT_EQ(all[3], (Entry{"ro", FILE_READONLY | FILE_ARCHIVED, 100}));
  EXPECT_EQ(all[7], (Entry{"hsdir", FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM, 0}));
}

TEST(DosLoadedKernel, DotEntriesFirstBelowTheRootOnly) {
  LoadedKernel k;
  k.AddDrive(3);
  auto& a = k.AddDir(k.Root(3), "A");
  k.AddFile(a, "f", 4096);
  k.AddDir(a, "B");
  auto& bare = k.AddDir(k.Root(3), "Bare");
  bare.dotEntries = false;
  EXPECT_EQ(Names(List(k, 0x12)), (std::vector<std::string>{"A", "Bare"}));
  ASSERT_EQ(k.ChDir("A"), NO_ERROR);
  auto in = List(k, 0x12);
  EXPECT_EQ(Names(in), (std::vector<std::string>{".", "..", "f", "B"}));
  EXPECT_EQ(in[0].attr, FILE_DIRECTORY);
  EXPECT_EQ(in[1].attr, FILE_DIRECTORY);
  // Without FILE_DIRECTORY the dot entries go too.
  EXPECT_EQ(Names(List(k, 0)), (std::vector<std::string>{"f"}));
  ASSERT_EQ(k.ChDir("\\Bare"), NO_ERROR);
  USHORT last = 0;
  EXPECT_TRUE(List(k, 0x12, &last).empty());
  EXPECT_EQ(last, ERROR_NO_MORE_FILES);
}

TEST(DosLoadedKernel, EmptyListingEndsAtOnceAndKeepsItsHandleUntilClosed) {
  LoadedKernel k;
  k.AddDrive(3);
  FILEFINDBUF fb;
  HDIR h = HDIR_CREATE;
  USHORT c = 1;
  EXPECT_EQ(k.FindFirst("*.*", &h, 0x12, &fb, 280, &c), ERROR_NO_MORE_FILES);
  EXPECT_EQ(c, 0);
  EXPECT_NE(h, HDIR_CREATE);
  EXPECT_EQ(k.OpenSearches(), 1);
  EXPECT_EQ(k.FindClose(h), NO_ERROR);
  EXPECT_EQ(k.OpenSearches(), 0);
  EXPECT_EQ(k.FindClose(h), ERROR_INVALID_HANDLE);
  EXPECT_EQ(k.FindNext(h, &fb, 280, &c), ERROR_INVALID_HANDLE);
}

TEST(DosLoadedKernel, SearchesAreIndependentAndKeepListingOrder) {
  LoadedKernel k;
  k.AddDrive(3);
  auto& r = k.Root(3);
  for (const char* n : {"zeta", "alpha", "Mid", "beta"}) k.AddFile(r, n, 1);
  auto& sub = k.AddDir(r, "sub");
  k.AddFile(sub, "inner", 7);
  FILEFINDBUF fb;
  USHORT c = 1;
  HDIR outer = HDIR_CREATE;
  ASSERT_EQ(k.FindFirst("*.*", &outer, 0x12, &fb, 280, &c), NO_ERROR);
  EXPECT_STREQ(fb.achName, "zeta");
  // A listing of a subdirectory meanwhile, as a depth-first walk makes.
  ASSERT_EQ(k.ChDir("sub"), NO_ERROR);
  EXPECT_EQ(Names(List(k, 0x12)), (std::vector<std::string>{".", "..", "inner"}));
  ASSERT_EQ(k.ChDir(".."), NO_ERROR);
  std::vector<std::string> rest;
  while (k.FindNext(outer, &fb, 280, &c) == NO_ERROR) rest.push_back(fb.achName);
  EXPECT_EQ(rest, (std::vector<std::string>{"alpha", "Mid", "beta", "sub"}));
  k.FindClose(outer);
  EXPECT_EQ(k.OpenSearches(), 0);
}

TEST(DosLoadedKernel, RecordTooSmallForTheNameLeavesTheEntryNext) {
  LoadedKernel k;
  k.AddDrive(3);
  std::string longName(200, 'n');
  k.AddFile(k.Root(3), longName, 1);
  k.AddFile(k.Root(3), "b", 2);
  FILEFINDBUF fb;
  HDIR h = HDIR_CREATE;
  USHORT c = 1;
  const USHORT header = offsetof(FILEFINDBUF, achName);
  EXPECT_EQ(k.FindFirst("*", &h, 0, &fb, header + 200, &c), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(k.FindNext(h, &fb, header + 201, &c), NO_ERROR);
  EXPECT_EQ(fb.achName, longName);
  EXPECT_EQ(fb.cchName, 200);
  EXPECT_EQ(k.FindNext(h, &fb, header + 2, &c), NO_ERROR);
  EXPECT_STREQ(fb.achName, "b");
  EXPECT_EQ(k.FindNext(h, &fb, header + 2, &c), ERROR_NO_MORE_FILES);
  k.FindClose(h);
}

TEST(DosLoadedKernel, PatternsOtherThanAllMatchNames) {
  LoadedKernel k;
  k.AddDrive(3);
  for (const char* n : {"a.txt", "b.txt", "readme", "c.tx"}) k.AddFile(k.Root(3), n, 1);
  FILEFINDBUF fb;
  USHORT c = 1;
  std::vector<std::string> got;
  HDIR h = HDIR_CREATE;
  for (USHORT rc = k.FindFirst("?.txt", &h, 0, &fb, 280, &c); rc == NO_ERROR;
       rc = k.FindNext(h, &fb, 280, &c))
    got.push_back(fb.achName);
  k.FindClose(h);
  EXPECT_EQ(got, (std::vector<std::string>{"a.txt", "b.txt"}));
  h = HDIR_CREATE;
  EXPECT_EQ(k.FindFirst("nothing*", &h, 0, &fb, 280, &c), ERROR_NO_MORE_FILES);
  k.FindClose(h);
  h = HDIR_CREATE;
  EXPECT_EQ(k.FindFirst("\\x\\*.*", &h, 0, &fb, 280, &c), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(k.OpenSearches(), 0);
}

TEST(DosLoadedKernel, FailuresStrikeAtTheNthCallOfTheirKind) {
  LoadedKernel k;
  k.AddDrive(3);
  auto& r = k.Root(3);
  for (const char* n : {"a", "b", "c"}) k.AddFile(r, n, 1);
  FILEFINDBUF fb;
  USHORT c = 1;
  HDIR h = HDIR_CREATE;
  ASSERT_EQ(k.FindFirst("*.*", &h, 0, &fb, 280, &c), NO_ERROR);
  k.FailCall(Op::FindNext, 2, ERROR_GEN_FAILURE);
  EXPECT_EQ(k.FindNext(h, &fb, 280, &c), NO_ERROR);
  EXPECT_STREQ(fb.achName, "b");
  EXPECT_EQ(k.FindNext(h, &fb, 280, &c), ERROR_GEN_FAILURE);
  // The failed call did nothing: the listing goes on where it was, and the failure is spent.
  EXPECT_EQ(k.FindNext(h, &fb, 280, &c), NO_ERROR);
  EXPECT_STREQ(fb.achName, "c");
  EXPECT_EQ(k.Calls(Op::FindNext), 3u);
  EXPECT_EQ(k.Calls(Op::FindFirst), 1u);
  EXPECT_EQ(k.Calls(), 4u);

  // Op::Any counts calls of every kind from now on.
  k.FailCall(Op::Any, 3, ERROR_ACCESS_DENIED);
  EXPECT_EQ(k.FindNext(h, &fb, 280, &c), ERROR_NO_MORE_FILES);
  EXPECT_EQ(k.SelectDisk(3), NO_ERROR);
  EXPECT_EQ(k.FindClose(h), ERROR_ACCESS_DENIED);
  EXPECT_EQ(k.OpenSearches(), 1);
  EXPECT_EQ(k.FindClose(h), NO_ERROR);
  EXPECT_EQ(k.Calls(), 8u);
  EXPECT_EQ(k.Calls(Op::FindClose), 2u);

  // Two failures of different kinds wait side by side.
  k.FailCall(Op::ChDir, 1, ERROR_PATH_NOT_FOUND);
  k.FailCall(Op::QFSInfo, 1, ERROR_NOT_READY);
  BYTE buf[64];
  EXPECT_EQ(k.QFSInfo(3, FSIL_ALLOC, buf, sizeof buf), ERROR_NOT_READY);
  EXPECT_EQ(k.ChDir("\\"), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(k.ChDir("\\"), NO_ERROR);
  h = HDIR_CREATE;
  k.FailCall(Op::FindFirst, 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(k.FindFirst("*.*", &h, 0, &fb, 280, &c), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(h, HDIR_CREATE);
  EXPECT_EQ(k.OpenSearches(), 0);
}

TEST(DosLoadedKernel, ChDirForms) {
  LoadedKernel k;
  k.AddDrive(3);
  k.AddDrive(4);
  auto& a = k.AddDir(k.Root(3), "A");
  auto& b = k.AddDir(a, "B");
  k.AddDir(b, "C");
  k.AddDir(k.Root(3), "X");
  k.AddDir(k.Root(3), "a");
  k.AddFile(k.Root(3), "file", 1);
  k.AddDir(k.Root(4), "Q");
  struct Step {
    const char* path;
    USHORT rc;
    const char* after;  // current directory of drive C: afterwards
  } steps[] = {
      {"A", NO_ERROR, "\\A"},
      {"B\\C", NO_ERROR, "\\A\\B\\C"},
      {"..", NO_ERROR, "\\A\\B"},
      {"\\", NO_ERROR, "\\"},
      {"..", ERROR_PATH_NOT_FOUND, "\\"},
      {"\\A\\B", NO_ERROR, "\\A\\B"},
      {"..\\..\\X", NO_ERROR, "\\X"},
      {"..\\..", ERROR_PATH_NOT_FOUND, "\\X"},
      {"C:\\A", NO_ERROR, "\\A"},
      {"c:\\a", NO_ERROR, "\\a"},  // names are exact, the drive letter is not
      {"\\A\\Missing", ERROR_PATH_NOT_FOUND, "\\a"},
      {"\\file", ERROR_PATH_NOT_FOUND, "\\a"},
      {"/A/B/", NO_ERROR, "\\A\\B"},
      {".", NO_ERROR, "\\A\\B"},
      {"", ERROR_PATH_NOT_FOUND, "\\A\\B"},
      {"D:\\Q", NO_ERROR, "\\A\\B"},  // another drive's directory, not this one's
      {"E:\\", ERROR_INVALID_DRIVE, "\\A\\B"},
      {"1:\\", ERROR_PATH_NOT_FOUND, "\\A\\B"},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(k.ChDir(s.path), s.rc) << s.path;
    EXPECT_EQ(k.CurrentDir(3), s.after) << s.path;
  }
  EXPECT_EQ(k.CurrentDrive(), 3);
  EXPECT_EQ(k.CurrentDir(4), "\\Q");
  EXPECT_EQ(k.ChDir(nullptr), ERROR_INVALID_PARAMETER);
}

TEST(DosLoadedKernel, SelectDiskKeepsEachDrivesDirectory) {
  LoadedKernel k;
  k.AddDrive(3);
  k.AddDrive(5);
  k.AddDir(k.Root(5), "E1");
  EXPECT_EQ(k.SelectDisk(5), NO_ERROR);
  EXPECT_EQ(k.CurrentDrive(), 5);
  EXPECT_EQ(k.ChDir("E1"), NO_ERROR);
  EXPECT_EQ(k.SelectDisk(3), NO_ERROR);
  EXPECT_EQ(k.CurrentDir(3), "\\");
  EXPECT_EQ(k.CurrentDir(5), "\\E1");
  for (USHORT bad : {0, 4, 27, 0xFFFF}) EXPECT_EQ(k.SelectDisk(bad), ERROR_INVALID_DRIVE) << bad;
  EXPECT_EQ(k.CurrentDrive(), 3);
  k.RemoveDrive(3);
  EXPECT_EQ(k.ChDir("\\"), ERROR_INVALID_DRIVE);
}

TEST(DosLoadedKernel, DriveMapAndAllocation) {
  LoadedKernel k;
  auto& c = k.AddDrive(3);
  c.cSectorUnit = 8;
  c.cUnit = 5000000000ull;  // more than 32 bits hold
  c.cUnitAvail = 123;
  c.cbSector = 512;
  c.idFileSystem = 77;
  k.AddDrive(1);
  k.AddDrive(26);
  k.AddDrive(7);
  k.SetInMap(7, false);
  USHORT cur = 0;
  ULONG map = 0;
  EXPECT_EQ(k.QCurDisk(&cur, &map), NO_ERROR);
  EXPECT_EQ(map, (1u << 0) | (1u << 2) | (1u << 25));
  EXPECT_EQ(cur, 3);
  k.SetDriveMapRc(ERROR_GEN_FAILURE);
  map = 0;
  EXPECT_EQ(k.QCurDisk(&cur, &map), ERROR_GEN_FAILURE);
  EXPECT_EQ(map, (1u << 0) | (1u << 2) | (1u << 25));

  FSALLOCATE fa;
  ASSERT_EQ(k.QFSInfo(3, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fa), sizeof fa), NO_ERROR);
  EXPECT_EQ(fa.idFileSystem, 77u);
  EXPECT_EQ(fa.cSectorUnit, 8u);
  EXPECT_EQ(fa.cUnit, 5000000000ull);
  EXPECT_EQ(fa.cUnitAvail, 123u);
  EXPECT_EQ(fa.cbSector, 512);
  // Out of the map, a drive still answers; an absent one does not.
  EXPECT_EQ(k.QFSInfo(7, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fa), sizeof fa), NO_ERROR);
  EXPECT_EQ(k.QFSInfo(4, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fa), sizeof fa), ERROR_INVALID_DRIVE);
  EXPECT_EQ(k.QFSInfo(3, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fa), sizeof fa - 1),
            ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(k.QFSInfo(3, 5, reinterpret_cast<PBYTE>(&fa), sizeof fa), ERROR_INVALID_LEVEL);
  // df's figures, as the last allocation query read them.
  FSSPACE fs;
  EXPECT_EQ(k.QFSInfo(26, FSIL_SPACE, reinterpret_cast<PBYTE>(&fs), sizeof fs), ERROR_NOT_READY);
  k.Drive(3).cUnitReserved = 7;
  k.Drive(3).cUnitAvail = 1;  // not read again yet
  ASSERT_EQ(k.QFSInfo(3, FSIL_SPACE, reinterpret_cast<PBYTE>(&fs), sizeof fs), NO_ERROR);
  EXPECT_EQ(fs.cbUnit, 4096u);
  EXPECT_EQ(fs.cUnit, 5000000000ull);
  EXPECT_EQ(fs.cUnitFree, 123u);
  EXPECT_EQ(fs.cUnitAvail, 123u);
  ASSERT_EQ(k.QFSInfo(3, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fa), sizeof fa), NO_ERROR);
  ASSERT_EQ(k.QFSInfo(3, FSIL_SPACE, reinterpret_cast<PBYTE>(&fs), sizeof fs), NO_ERROR);
  EXPECT_EQ(fs.cUnitFree, 8u);
  EXPECT_EQ(fs.cUnitAvail, 1u);
  EXPECT_EQ(k.QFSInfo(3, FSIL_SPACE, reinterpret_cast<PBYTE>(&fs), sizeof fs - 1),
            ERROR_BUFFER_OVERFLOW);
  k.Drive(3).rcAlloc = ERROR_NOT_READY;
  EXPECT_EQ(k.QFSInfo(3, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fa), sizeof fa), ERROR_NOT_READY);
  k.RemoveDrive(26);
  EXPECT_EQ(k.QCurDisk(&cur, &map), ERROR_GEN_FAILURE);
  EXPECT_EQ(map, (1u << 0) | (1u << 2));
}

TEST(DosLoadedKernel, LabelsAreCutToElevenBytes) {
  LoadedKernel k;
  auto& v = k.AddDrive(3);
  struct Case {
    std::string label, want;
  } cases[] = {{"", ""},
               {"A", "A"},
               {"ELEVENCHARS", "ELEVENCHARS"},
               {"TWELVECHARSX", "TWELVECHARS"},
               {std::string(40, 'L'), std::string(11, 'L')}};
  for (const auto& c : cases) {
    v.label = c.label;
    FSINFO fi;
    std::memset(&fi, 0x55, sizeof fi);
    ASSERT_EQ(k.QFSInfo(3, FSIL_VOLSER, reinterpret_cast<PBYTE>(&fi), sizeof fi), NO_ERROR);
    EXPECT_STREQ(fi.vol.szVolLabel, c.want.c_str());
    EXPECT_EQ(fi.vol.cch, c.want.size());
  }
  // The label field begins at byte 5 of the record.
  EXPECT_EQ(offsetof(FSINFO, vol.szVolLabel), 5u);
  FSINFO fi;
  EXPECT_EQ(k.QFSInfo(3, FSIL_VOLSER, reinterpret_cast<PBYTE>(&fi), sizeof fi - 1),
            ERROR_BUFFER_OVERFLOW);
  v.rcLabel = ERROR_NO_VOLUME_LABEL;
  EXPECT_EQ(k.QFSInfo(3, FSIL_VOLSER, reinterpret_cast<PBYTE>(&fi), sizeof fi),
            ERROR_NO_VOLUME_LABEL);
}

// Allocations as a listing hands them out, by name.
std::vector<std::pair<std::string, ULONGLONG>> Allocs(LoadedKernel& k) {
  std::vector<std::pair<std::string, ULONGLONG>> v;
  FILEFINDBUF fb;
  HDIR h = HDIR_CREATE;
  USHORT c = 1;
  for (USHORT rc = k.FindFirst("*.*", &h, 0x12, &fb, 280, &c); rc == NO_ERROR;
       rc = k.FindNext(h, &fb, 280, &c)) {
    // Copies: the record is packed, its fields not aligned for a reference.
    ULONGLONG cbFile = fb.cbFile, cbFileAlloc = fb.cbFileAlloc;
    EXPECT_EQ(cbFile, cbFileAlloc) << fb.achName << ": the length comes with the allocation";
    v.emplace_back(fb.achName, cbFileAlloc);
  }
  k.FindClose(h);
  return v;
}

TEST(DosLoadedKernel, AFileOfSeveralLinksGivesItsAllocationOncePerScanOfADrive) {
  using A = std::vector<std::pair<std::string, ULONGLONG>>;
  LoadedKernel k;
  k.AddDrive(3);
  k.AddDrive(4);
  auto& sub = k.AddDir(k.Root(3), "sub");
  auto& f = k.AddFile(k.Root(3), "f", 4096);
  k.AddLink(k.Root(3), "f2", f);
  k.AddLink(sub, "f3", f);
  k.AddFile(k.Root(3), "single", 4096);
  auto& g = k.AddFile(k.Root(4), "g", 4096);
  k.AddLink(k.Root(4), "g2", g);
  k.AddLink(k.Root(4), "f4", f);  // the same file seen from another drive

  EXPECT_EQ(Allocs(k), (A{{"sub", 0}, {"f", 4096}, {"f2", 0}, {"single", 4096}}));
  // The rest of the scan: a listing below the root goes on with what was met.
  ASSERT_EQ(k.ChDir("sub"), NO_ERROR);
  EXPECT_EQ(Allocs(k), (A{{".", 0}, {"..", 0}, {"f3", 0}}));
  // A listing of the root begins a new scan.
  ASSERT_EQ(k.ChDir(".."), NO_ERROR);
  EXPECT_EQ(Allocs(k), (A{{"sub", 0}, {"f", 4096}, {"f2", 0}, {"single", 4096}}));
  ASSERT_EQ(k.ChDir("sub"), NO_ERROR);
  EXPECT_EQ(Allocs(k), (A{{".", 0}, {"..", 0}, {"f3", 0}}));

  // Another drive counts on its own, whatever C: has met.
  ASSERT_EQ(k.SelectDisk(4), NO_ERROR);
  EXPECT_EQ(Allocs(k), (A{{"g", 4096}, {"g2", 0}, {"f4", 4096}}));
  ASSERT_EQ(k.SelectDisk(3), NO_ERROR);
  ASSERT_EQ(k.ChDir("\\sub"), NO_ERROR);
  EXPECT_EQ(Allocs(k), (A{{".", 0}, {"..", 0}, {"f3", 0}}));

  // The first link handed out carries it, whichever that is.
  LoadedKernel k2;
  k2.AddDrive(3);
  auto& d = k2.AddDir(k2.Root(3), "d");
  auto& h = k2.AddFile(d, "h", 4096);
  k2.AddLink(k2.Root(3), "h2", h);
  EXPECT_EQ(Allocs(k2), (A{{"d", 0}, {"h2", 4096}}));
  ASSERT_EQ(k2.ChDir("d"), NO_ERROR);
  EXPECT_EQ(Allocs(k2), (A{{".", 0}, {"..", 0}, {"h", 0}}));
}

TEST(DosLoadedKernel, FailuresOfOneDirectoryStrikeAtEveryVisit) {
  LoadedKernel k;
  k.AddDrive(3);
  auto& a = k.AddDir(k.Root(3), "A");
  auto& b = k.AddDir(a, "B");
  k.AddDir(b, "C");
  for (const char* n : {"x", "y", "z"}) k.AddFile(b, n, 1);
  auto& locked = k.AddDir(k.Root(3), "locked");
  k.FaultsOf(locked).rcEnter = ERROR_ACCESS_DENIED;
  k.FaultsOf(b).rcList = ERROR_PATH_NOT_FOUND;

  for (int visit = 0; visit < 2; visit++) {
    EXPECT_EQ(k.ChDir("locked"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(k.ChDir("\\locked"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(k.ChDir("A\\..\\locked"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(k.CurrentDir(3), "\\");
    ASSERT_EQ(k.ChDir("A\\B"), NO_ERROR);
    FILEFINDBUF fb;
    HDIR h = HDIR_CREATE;
    USHORT c = 1;
    EXPECT_EQ(k.FindFirst("*.*", &h, 0x12, &fb, 280, &c), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(k.OpenSearches(), 0);
    ASSERT_EQ(k.ChDir("\\"), NO_ERROR);
  }

  // The nth fetch of each listing fails and hands out nothing; the one after it goes on.
  k.FaultsOf(b).rcList = 0;
  k.FaultsOf(b).failNextAt = 3;
  k.FaultsOf(b).rcNext = ERROR_GEN_FAILURE;
  ASSERT_EQ(k.ChDir("A\\B"), NO_ERROR);
  for (int listing = 0; listing < 2; listing++) {
    FILEFINDBUF fb;
    HDIR h = HDIR_CREATE;
    USHORT c = 1;
    std::vector<std::string> got;
    std::vector<USHORT> rcs;
    USHORT rc = k.FindFirst("*.*", &h, 0x12, &fb, 280, &c);
    got.push_back(fb.achName);
    for (int i = 0; i < 5; i++) {
      c = 1;
      rc = k.FindNext(h, &fb, 280, &c);
      rcs.push_back(rc);
      got.push_back(rc == NO_ERROR ? fb.achName : "-");
    }
    k.FindClose(h);
    EXPECT_EQ(rcs, (std::vector<USHORT>{0, 0, ERROR_GEN_FAILURE, 0, 0}));
    EXPECT_EQ(got, (std::vector<std::string>{".", "..", "C", "-", "x", "y"}));
  }
}

// Short names share blocks, long ones get their own: each comes back whole, among the others.
TEST(DosLoadedKernel, NamesOfEveryLengthComeBackWhole) {
  LoadedKernel k;
  k.AddDrive(3);
  std::vector<std::string> names;
  for (std::size_t cch : {1, 300, 20000, 2, 70000, 250})
    for (char c : {'a', 'b'}) names.push_back(std::string(cch, c));
  // Enough of them to fill a block of names more than once.
  for (int i = 0; i < 400; i++)
    names.push_back(std::string(250, char('c' + i % 20)) + std::to_string(i));
  for (const auto& n : names) k.AddDir(k.Root(3), n);
  for (const auto& n : names) {
    ASSERT_EQ(k.ChDir(n.c_str()), NO_ERROR) << n.size();
    EXPECT_EQ(k.CurrentDir(3), "\\" + n);
    ASSERT_EQ(k.ChDir("\\"), NO_ERROR);
  }
}

// Each entry keeps its figures exactly, whether they fit the node's own fields or not, given at
// its making or set after, on a file, a further link to it or a directory.
TEST(DosLoadedKernel, FiguresOfEveryWidthComeBackExactly) {
  struct Figures {
    ULONGLONG alloc, length;
    LONGLONG time;
  } cases[] = {
      {0, 0, 0},
      {4096, 100, 1},
      {3 * 2048 + 100, 4096, 1767225600},                  // not whole units of 512
      {(1ull << 41) - 512, (1ull << 32) - 1, 0xffffffff},  // the widest a node holds
      {1ull << 41, 5, 7},                                  // wider
      {(1ull << 32) + 1, 1, 1},
      {512, 1ull << 32, 1},
      {0, (1ull << 63) - 1, -1},
      {1024, 4096, 1ll << 32},
      {8192, 8191, 1},
      {0, 12, LoadedKernel::Node::kMostTime},
      {4096, 4096, -LoadedKernel::Node::kMostTime},
  };
  LoadedKernel k;
  k.AddDrive(3);
  std::vector<LoadedKernel::Node*> made;
  for (std::size_t i = 0; i < std::size(cases); i++) {
    const Figures& c = cases[i];
    auto& d = k.AddDir(k.Root(3), "d" + std::to_string(i));
    k.SetFigures(d, c.alloc, c.length, c.time);
    auto& f = k.AddFile(k.Root(3), "f" + std::to_string(i), c.alloc);
    k.SetLength(f, c.length);
    k.SetTime(f, c.time);
    k.AddLink(k.Root(3), "l" + std::to_string(i), f);
    // Set to the next case's figures and then to its own: the last set holds.
    auto& g = k.AddFile(k.Root(3), "g" + std::to_string(i), 0);
    const Figures& o = cases[(i + 1) % std::size(cases)];
    k.SetFigures(g, o.alloc, o.length, o.time);
    k.SetFigures(g, c.alloc, c.length, c.time);
    made.insert(made.end(), {&d, &f, &g});
  }
  for (std::size_t i = 0; i < made.size(); i++) {
    const Figures& c = cases[i / 3];
    EXPECT_EQ(k.AllocOf(*made[i]), c.alloc) << made[i]->name();
    EXPECT_EQ(k.LengthOf(*made[i]), c.length) << made[i]->name();
    EXPECT_EQ(k.TimeOf(*made[i]), c.time) << made[i]->name();
  }
  // A listing gives them as they are, the first link of a file its figures, the second none.
  FILEFINDBUF fb;
  HDIR h = HDIR_CREATE;
  USHORT n = 1;
  std::size_t listed = 0;
  for (USHORT rc = k.FindFirst("*", &h, FILE_DIRECTORY, &fb, sizeof fb, &n); rc == NO_ERROR;
       rc = k.FindNext(h, &fb, sizeof fb, &n), listed++) {
    const std::string name = fb.achName;
    const Figures& c = cases[std::stoul(name.substr(1))];
    const bool second = name[0] == 'l';
    // Copied out of the packed record first.
    const ULONGLONG alloc = fb.cbFileAlloc, length = fb.cbFile;
    const LONGLONG time = fb.tLastWrite;
    EXPECT_EQ(alloc, second ? 0 : c.alloc) << name;
    EXPECT_EQ(length, second ? 0 : c.length) << name;
    EXPECT_EQ(time, c.time) << name;
  }
  k.FindClose(h);
  EXPECT_EQ(listed, 4 * std::size(cases));
}

// Children made out of order (each directory's in turn, across blocks of the store) and taken
// out keep their listing order, as walked and as listed.
TEST(DosLoadedKernel, ChildrenMadeInAnyOrderKeepTheirOrder) {
  LoadedKernel k;
  k.AddDrive(3);
  auto& root = k.Root(3);
  std::vector<LoadedKernel::Node*> dirs;
  std::vector<std::vector<std::string>> want(3);
  for (int i = 0; i < 3; i++) dirs.push_back(&k.AddDir(root, "d" + std::to_string(i)));
  for (int i = 0; i < 6000; i++) {
    const std::string name = (i % 7 ? "f" : "s") + std::to_string(i);
    if (i % 7)
      k.AddFile(*dirs[i % 3], name, 512 * (i % 5), 100, i);
    else
      k.AddDir(*dirs[i % 3], name);
    want[i % 3].push_back(name);
  }
  k.AddFile(root, "last", 0);
  auto gone = [](const std::string& n) { return std::stoi(n.substr(1)) % 4 == 1; };
  k.RemoveChildren(*dirs[1],
                   [&](const LoadedKernel::Node& c) { return gone(std::string(c.name())); });
  std::erase_if(want[1], gone);
  k.RemoveChildren(*dirs[2], [](const LoadedKernel::Node&) { return true; });
  want[2].clear();
  for (int d = 0; d < 3; d++) {
    std::vector<std::string> walked;
    for (auto* c = k.First(*dirs[d]); c; c = k.After(*dirs[d], c)) walked.emplace_back(c->name());
    EXPECT_EQ(walked, want[d]) << d;
    EXPECT_EQ(k.ChildCount(*dirs[d]), want[d].size());
    ASSERT_EQ(k.ChDir(("\\d" + std::to_string(d)).c_str()), NO_ERROR);
    auto listed = Names(List(k, FILE_DIRECTORY));
    listed.erase(listed.begin(), listed.begin() + 2);  // "." and ".."
    EXPECT_EQ(listed, want[d]) << d;
  }
  EXPECT_EQ(k.Child(root, 3)->name(), "last");
  EXPECT_EQ(k.Child(root, 4), nullptr);
}

// A drive made anew may put its nodes where the old ones were: none inherits their failures.
TEST(DosLoadedKernel, ADriveMadeAnewKeepsNoFailureOfTheOldOne) {
  LoadedKernel k;
  for (int round = 0; round < 3; round++) {
    if (round == 2) k.RemoveDrive(3);
    k.AddDrive(3);
    auto& a = k.AddDir(k.Root(3), "a");
    k.FaultsOf(a).rcList = ERROR_PATH_NOT_FOUND;
    EXPECT_EQ(k.ChDir("a"), NO_ERROR) << "round " << round;
    ASSERT_EQ(k.ChDir("\\"), NO_ERROR);
    k.FaultsOf(a).rcEnter = ERROR_ACCESS_DENIED;  // for the next round's drive to forget
    EXPECT_EQ(k.ChDir("a"), ERROR_ACCESS_DENIED);
  }
}

// Notes: a few bits of each node name one of its drive's texts, each drive a table of its own;
// a listing hands out each entry's through FindNote, dots and notes of no entry none.
TEST(DosLoadedKernel, EachEntrysNoteComesWithItsListing) {
  LoadedKernel k;
  k.AddDrive(3);
  k.AddDrive(4);
  const unsigned cold = k.Tag(3, "storage class: GLACIER");
  const unsigned hot = k.Tag(3, "storage class: STANDARD");
  EXPECT_EQ(k.Tag(3, "storage class: GLACIER"), cold) << "one text, one tag";
  EXPECT_NE(cold, hot);
  EXPECT_EQ(k.Tag(3, ""), 0u);
  EXPECT_EQ(k.Tag(4, "storage class: STANDARD"), 1u) << "each drive numbers its own";
  auto& dir = k.AddDir(k.Root(3), "d");
  auto& a = k.AddFile(dir, "a", 512);
  auto& b = k.AddFile(dir, "b", 512);
  k.AddFile(dir, "plain", 512);
  k.SetTag(a, cold);
  k.SetTag(b, hot);
  // The fields that share the node's word with the tag keep to their bits.
  k.SetTime(b, -LoadedKernel::Node::kMostTime);
  b.attr = FILE_HIDDEN | FILE_READONLY | FILE_ARCHIVED;
  EXPECT_EQ(k.TagOf(b), "storage class: STANDARD");
  EXPECT_EQ(k.TimeOf(b), -LoadedKernel::Node::kMostTime);
  EXPECT_EQ(b.drive, 3);
  b.attr = 0;
  k.AddLink(dir, "a-link", a);
  EXPECT_THROW(k.SetTag(a, 40), std::out_of_range) << "no such text on drive 3";
  // Past the most a drive keeps, a text has no tag, and the texts before keep theirs.
  for (unsigned i = 3; i <= LoadedKernel::kMostTags; i++)
    EXPECT_EQ(k.Tag(3, "class " + std::to_string(i)), i);
  EXPECT_EQ(k.Tag(3, "one too many"), 0u);
  EXPECT_EQ(k.Tag(3, "storage class: STANDARD"), hot);
  k.SetTag(k.AddFile(dir, "last", 512), LoadedKernel::kMostTags);

  ASSERT_EQ(k.ChDir("d"), NO_ERROR);
  std::vector<std::pair<std::string, std::string>> seen;
  FILEFINDBUF fb;
  HDIR h = HDIR_CREATE;
  USHORT c = 1;
  char sz[64];
  for (USHORT rc = k.FindFirst("*", &h, FILE_DIRECTORY, &fb, sizeof fb, &c); rc == NO_ERROR;
       rc = k.FindNext(h, &fb, sizeof fb, &c)) {
    ASSERT_EQ(k.FindNote(h, sz, sizeof sz), NO_ERROR);
    seen.emplace_back(fb.achName, sz);
  }
  const std::vector<std::pair<std::string, std::string>> want = {
      {".", ""},
      {"..", ""},
      {"a", "storage class: GLACIER"},
      {"b", "storage class: STANDARD"},
      {"plain", ""},
      {"a-link", "storage class: GLACIER"},
      {"last", "class 15"}};
  EXPECT_EQ(seen, want);
  // The note and its NUL must fit: 8 bytes hold neither "class 15" and its NUL nor part of it.
  EXPECT_EQ(k.FindNote(h, sz, 8), ERROR_BUFFER_OVERFLOW);
  EXPECT_STREQ(sz, "");
  EXPECT_EQ(k.FindNote(h, sz, 9), NO_ERROR);
  EXPECT_STREQ(sz, "class 15");
  EXPECT_EQ(k.FindNote(h, sz, 0), ERROR_INVALID_PARAMETER);
  k.FindClose(h);
  EXPECT_EQ(k.FindNote(h, sz, sizeof sz), ERROR_INVALID_HANDLE);

  // A drive made anew starts with no texts.
  k.AddDrive(3);
  EXPECT_EQ(k.Tag(3, "storage class: STANDARD"), 1u);
  EXPECT_EQ(k.TagOf(k.AddFile(k.Root(3), "fresh", 1)), "");
}

TEST(DosLoadedKernel, AHundredThousandLevelsGoWithoutRecursion) {
  bool fRan = os2::test::RunWithStack(1u << 20, [] {
    constexpr unsigned kDepth = 100000;
    LoadedKernel k;
    k.AddDrive(3);
    LoadedKernel::Node* dir = &k.Root(3);
    for (unsigned i = 0; i < kDepth; i++) dir = &k.AddDir(*dir, "d");
    // Down and up the whole chain, one step at a time, as a walk goes.
    unsigned cDown = 0;
    while (k.ChDir("d") == NO_ERROR) cDown++;
    EXPECT_EQ(cDown, kDepth);
    EXPECT_EQ(k.CurrentDir(3).size(), 2u * kDepth);
    unsigned cUp = 0;
    while (k.ChDir("..") == NO_ERROR) cUp++;
    EXPECT_EQ(cUp, kDepth);
    EXPECT_EQ(k.CurrentDir(3), "\\");
    // k goes here, on a stack of 1 MiB.
  });
  EXPECT_TRUE(fRan);
}

}  // namespace
