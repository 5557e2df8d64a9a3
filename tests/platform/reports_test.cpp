// The storage systems' own reports as scan files (S3 Inventory, HDFS oiv Delimited, GPFS policy
// lists, ncdu's binary export), each written here from its published format: the trees they
// give, the drives they make, the faults they tell, and the binary export written and read back.
#include "os2/scanfile/reports.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <cstring>
#include <functional>
#include <map>
#include <tuple>

#include "dos_fixture.h"
#include "os2/doscalls/loaded_kernel.h"
#include "os2/scanfile/readers.h"
#include "os2/scanfile/scan_drive.h"
#include "os2/scanfile/write_ncdubin.h"
#include "scan_recorder.h"

namespace {

using os2::scanfile::Entry;
using os2::scanfile::Facts;
using os2::scanfile::Fault;
using scantest::Recorder;

class Reports : public scantest::ScanFileTree {
 protected:
  // Enough entries for many blocks of ncdu's binary export: directories of JSON entries, each
  // with a comma before it.
  static std::string ManyDirectories() {
    std::string json;
    for (int d = 0; d < 40; ++d) {
      json += ",[{\"name\":\"dir" + std::to_string(d) + "\",\"asize\":4096,\"dsize\":4096}";
      for (int i = 0; i < 2000; ++i)
        json += ",{\"name\":\"file-" + std::to_string(i) +
                "-\xc3\xa9\",\"asize\":" + std::to_string(i * 7 + d) +
                ",\"dsize\":" + std::to_string(i * 512) + "}";
      json += "]";
    }
    return json;
  }
  // Every file of the drive by its path below the root, with what a listing notes of it.
  static std::map<std::string, std::string> NotesOf(os2::dos::LoadedKernel& k, USHORT drive) {
    std::map<std::string, std::string> notes;
    EXPECT_EQ(k.SelectDisk(drive), NO_ERROR);
    EXPECT_EQ(k.ChDir("\\"), NO_ERROR);
    std::function<void(const std::string&)> walk = [&](const std::string& at) {
      FILEFINDBUF fb;
      HDIR h = HDIR_CREATE;
      USHORT c = 1;
      std::vector<std::string> dirs;
      for (USHORT rc = k.FindFirst("*", &h, FILE_DIRECTORY, &fb, sizeof fb, &c); rc == NO_ERROR;
           rc = k.FindNext(h, &fb, sizeof fb, &c)) {
        std::string name(fb.achName, fb.cchName);
        if (name == "." || name == "..") continue;
        if (fb.attrFile & FILE_DIRECTORY) {
          dirs.push_back(name);
          continue;
        }
        char sz[256];
        EXPECT_EQ(k.FindNote(h, sz, sizeof sz), NO_ERROR) << name;
        notes[at + name] = sz;
      }
      k.FindClose(h);
      for (const std::string& d : dirs) {
        EXPECT_EQ(k.ChDir(d.c_str()), NO_ERROR) << d;
        walk(at + d + "/");
        EXPECT_EQ(k.ChDir(".."), NO_ERROR) << d;
      }
    };
    walk("");
    return notes;
  }
  // The drive's total, in bytes, as the main window gets it.
  static uint64_t DriveTotal(const std::string& path, Facts& facts, Fault& fault) {
    os2::dos::LoadedKernel k;
    if (!os2::scanfile::LoadScanFile(k, 4, path, facts, fault)) return 0;
    const auto& v = k.Drive(4);
    return v.cUnit * v.cSectorUnit * v.cbSector;
  }
};

// One tree, /srv: a/x.bin (1000 bytes, 4096 on disk), a/y (1, 4096), b/c/z (5000, 8192), top
// (10, 4096); the directories themselves 4096 each. As ncdu would export it:
const std::string kTreeJson =
    R"([1,2,{"progname":"ncdu","progver":"1.18","timestamp":1700000000},)"
    R"([{"name":"/srv","asize":4096,"dsize":4096},)"
    R"([{"name":"a","asize":4096,"dsize":4096},{"name":"x.bin","asize":1000,"dsize":4096},)"
    R"({"name":"y","asize":1,"dsize":4096}],)"
    R"([{"name":"b","asize":4096,"dsize":4096},[{"name":"c","asize":4096,"dsize":4096},)"
    R"({"name":"z","asize":5000,"dsize":8192}]],)"
    R"({"name":"top","asize":10,"dsize":4096}]])";
constexpr uint64_t kTreeDisk = 4 * 4096 + 4096 + 4096 + 8192 + 4096;

// The same tree as each system reports it, each with what only it has.
TEST_F(Reports, EachReportAsATree) {
  const std::string tab = "\t";
  auto hdfsRow = [&](const std::string& path, int repl, uint64_t size, const char* perm) {
    return path + tab + std::to_string(repl) + tab + "2026-12-01 10:00" + tab + "2026-12-01 10:00" +
           tab + "134217728" + tab + "1" + tab + std::to_string(size) + tab + "0" + tab + "0" +
           tab + perm + tab + "hdfs" + tab + "supergroup\n";
  };
  const std::string hdfs =
      "Path\tReplication\tModificationTime\tAccessTime\tPreferredBlockSize\tBlocksCount\t"
      "FileSize\tNSQUOTA\tDSQUOTA\tPermission\tUserName\tGroupName\n" +
      // The image's order, not the tree's: a file before its directory's row.
      hdfsRow("/a/x.bin", 3, 1000, "-rw-r--r--") + hdfsRow("/", 0, 0, "drwxr-xr-x") +
      hdfsRow("/a", 0, 0, "drwxr-xr-x") + hdfsRow("/a/y", 2, 1, "-rw-r--r--") +
      hdfsRow("/b/c/z", 0, 5000, "-rw-r--r--") +  // erasure-coded: no factor
      hdfsRow("/top", 1, 10, "-rw-r--r--") + hdfsRow("/l", 0, 0, "lrwxrwxrwx");
  const std::string gpfs =
      "65538 65538 0  4096 16 -- /gpfs/fs1\n"  // DIRECTORIES_PLUS lists the directories
      "70003 1 0  5000 8 -- /gpfs/fs1/b/c/z\n"
      "70001 1 0  1000 1 -- /gpfs/fs1/a/x.bin\n"
      "65540 1 0  4096 16 -- /gpfs/fs1/a\n"
      "70002 1 0  1 0 -- /gpfs/fs1/a/y\n"  // held in the inode
      "70003 1 0  5000 8 -- /gpfs/fs1/b/hard\n"
      "70004 1 0  3 1 -- /gpfs/fs1/sp%20ace%25\n"
      "65541 1 0  4096 16 drwxr-xr-x -- /gpfs/fs1/empty\n";
  // Bucket, Key, VersionId, IsLatest, IsDeleteMarker, Size, LastModifiedDate, StorageClass.
  auto s3 = [](const char* key, const char* version, bool latest, bool marker, const char* size) {
    return std::string("\"bkt\",\"") + key + "\",\"" + version + "\",\"" +
           (latest ? "true" : "false") + "\",\"" + (marker ? "true" : "false") + "\",\"" + size +
           "\",\"2026-12-01T10:00:00.000Z\",\"STANDARD\"\n";
  };
  const std::string csv =
      s3("a/x.bin", "v2", true, false, "1000") +
      s3("a/x.bin", "v1", false, false, "700") +  // stored, not the latest
      s3("a/y", "v1", true, false, "1") +
      s3("a/gone", "v9", true, true, "") +  // deleted: its old one stays
      s3("a/gone", "v8", false, false, "300") + s3("b/", "v1", true, false, "0") +
      s3("b/c/z", "v1", true, false, "5000") + s3("sp%C3%A9ce+%2B+name", "v1", true, false, "2") +
      s3("x//.././top", "v1", true, false, "10");
  const struct {
    const char* what;
    std::string name, text;
    std::string tree, root, format;
  } cases[] = {
      {"hdfs", "fsimage.tsv", hdfs,
       "d(/)f(l notreg)f(top a10 d10)d(a)f(x.bin a1000 d3000)f(y a1 d2))d(b)d(c)f(z a5000 d5000)"
       ")))",
       "/", "HDFS image (oiv Delimited)"},
      {"gpfs", "list.all", gpfs,
       "d(/gpfs/fs1 a4096 d16384)f(sp ace% a3 d1024)d(a a4096 d16384)f(x.bin a1000 d1024)f(y a1))"
       "d(b)f(hard a5000 d8192 ino70003)d(c)f(z a5000 d8192 ino70003)))d(empty a4096 d16384)))",
       "/gpfs/fs1", "GPFS policy list"},
      {"s3 csv.gz", "inv.csv.gz", csv,
       "d(s3://bkt)f(sp\xc3\xa9"
       "ce + name a2 d2)d(a)f(gone d300)f(x.bin a1000 d1700)f(y a1 d1))d(b)d(c)f(z a5000 d5000)))"
       "d(x)d(%2E%2E)d(%2E)f(top a10 d10)))))",
       "s3://bkt", "S3 Inventory"},
  };
  for (const auto& c : cases) {
    Recorder r;
    Facts facts;
    Fault fault;
    ASSERT_TRUE(Read(WriteVia(c.name, c.text), r, facts, fault)) << c.what << ": " << fault.what;
    EXPECT_EQ(r.text, c.tree) << c.what;
    EXPECT_EQ(facts.root, c.root) << c.what;
    EXPECT_EQ(facts.format, c.format) << c.what;
    EXPECT_GT(facts.timestamp, 0) << c.what << ": the file's own time, the report giving none";
  }
}

// An inventory as S3 writes it and `aws s3 sync` copies it: the manifest in the run's dated
// folder, the data files under the configuration's data/ beside it.
TEST_F(Reports, S3InventoryByItsManifest) {
  Dir("inv");
  Dir("inv/bkt");
  Dir("inv/bkt/daily");
  Dir("inv/bkt/daily/data");
  Dir("inv/bkt/daily/2026-12-26T01-00Z");
  // Columns in the order the manifest's fileSchema gives, not S3's default one.
  WriteVia("inv/bkt/daily/data/1.csv.gz",
           "\"bkt\",\"a/x.bin\",\"GLACIER\",\"1000\"\n"
           "\"bkt\",\"a/y\",\"STANDARD\",\"1\"\n");
  WriteVia("inv/bkt/daily/data/2.csv.gz", "\"bkt\",\"b/c/z\",\"STANDARD\",\"5000\"\n");
  auto manifest = [](const std::string& format) {
    return R"({"sourceBucket" : "bkt", "destinationBucket" : "arn:aws:s3:::dest",)"
           R"( "version" : "2016-11-30", "creationTimestamp" : "1766710800000",)"
           R"( "fileFormat" : ")" +
           format +
           R"(", "fileSchema" : "Bucket, Key, StorageClass, Size", "files" : [)"
           R"({"key" : "inv/bkt/daily/data/1.csv.gz", "size" : 60, "MD5checksum" : "x"},)"
           R"({"key" : "inv/bkt/daily/data/2.csv.gz", "size" : 40, "MD5checksum" : "y"}]})";
  };
  const std::string m = Write("inv/bkt/daily/2026-12-26T01-00Z/manifest.json", manifest("CSV"));
  Recorder r;
  Facts facts;
  Fault fault;
  ASSERT_TRUE(Read(m, r, facts, fault)) << fault.what;
  EXPECT_EQ(r.text, "d(s3://bkt)d(a)f(x.bin a1000 d1000)f(y a1 d1))d(b)d(c)f(z a5000 d5000))))");
  EXPECT_EQ(facts.timestamp, 1766710800) << "the manifest's creationTimestamp, in seconds";
  {
    os2::dos::LoadedKernel k;
    Facts f;
    Fault why;
    ASSERT_TRUE(os2::scanfile::LoadScanFile(k, 4, m, f, why)) << why.what;
    EXPECT_EQ(k.Drive(4).label, "bkt") << "the bucket, not \"manifest\"";
    const std::map<std::string, std::string> notes = {{"a/x.bin", "storage class: GLACIER"},
                                                      {"a/y", "storage class: STANDARD"},
                                                      {"b/c/z", "storage class: STANDARD"}};
    EXPECT_EQ(NotesOf(k, 4), notes) << "the column the fileSchema names";
  }
  EXPECT_EQ(facts.format, "S3 Inventory");

  for (const char* refused : {"Parquet", "ORC"}) {
    Recorder none;
    Facts f2;
    Fault why;
    EXPECT_FALSE(Read(Write("inv/bkt/daily/2026-12-26T01-00Z/manifest.json", manifest(refused)),
                      none, f2, why));
    EXPECT_NE(why.what.find("Debian has no reader"), std::string::npos) << why.what;
    EXPECT_NE(why.what.find(refused), std::string::npos) << why.what;
  }
  unlink(P("inv/bkt/daily/data/2.csv.gz").c_str());
  Recorder none;
  Facts f3;
  Fault missing;
  EXPECT_FALSE(Read(Write("inv/bkt/daily/2026-12-26T01-00Z/manifest.json", manifest("CSV")), none,
                    f3, missing));
  EXPECT_NE(missing.what.find("inv/bkt/daily/data/2.csv.gz"), std::string::npos) << missing.what;
}

// Opened as drives, every report of the tree totals what its ncdu export does, and names its
// format, date and root in the fly-over's line.
TEST_F(Reports, DrivesTotalAsTheExport) {
  Facts facts;
  Fault fault;
  ASSERT_EQ(DriveTotal(Write("tree.json", kTreeJson), facts, fault), kTreeDisk) << fault.what;
  const std::string hdfs =
      "Path\tReplication\tFileSize\tPermission\n/\t0\t4096\tdrwxr-xr-x\n"
      "/a\t0\t4096\tdrwxr-xr-x\n/a/x.bin\t1\t4096\t-rw-r--r--\n/a/y\t1\t4096\t-rw-r--r--\n"
      "/b\t0\t4096\tdrwxr-xr-x\n/b/c\t0\t4096\tdrwxr-xr-x\n/b/c/z\t2\t4096\t-rw-r--r--\n"
      "/top\t1\t4096\t-rw-r--r--\n";
  const std::string gpfs =
      "1 1 0  4096 4 -- /srv\n2 1 0  4096 4 -- /srv/a\n3 1 0  1000 4 -- /srv/a/x.bin\n"
      "4 1 0  1 4 -- /srv/a/y\n5 1 0  4096 4 -- /srv/b\n6 1 0  4096 4 -- /srv/b/c\n"
      "7 1 0  5000 8 -- /srv/b/c/z\n8 1 0  10 4 -- /srv/top\n";
  const std::string s3 =
      "\"srv\",\"a/\",\"4096\"\n\"srv\",\"a/x.bin\",\"4096\"\n\"srv\",\"a/y\",\"4096\"\n"
      "\"srv\",\"b/\",\"4096\"\n\"srv\",\"b/c/\",\"4096\"\n\"srv\",\"b/c/z\",\"8192\"\n"
      "\"srv\",\"top\",\"4096\"\n";
  const struct {
    std::string name, text, root, format;
    uint64_t total;
  } cases[] = {
      // The root's own 4096 are in no S3 key.
      {"bucket.csv", s3, "s3://srv", "S3 Inventory", kTreeDisk - 4096},
      {"image.tsv", hdfs, "/", "HDFS image (oiv Delimited)", kTreeDisk},
      {"fs1.list", gpfs, "/srv", "GPFS policy list", kTreeDisk},
  };
  for (const auto& c : cases) {
    os2::dos::LoadedKernel k;
    Facts f;
    Fault why;
    const std::string path = Write(c.name, c.text);
    ASSERT_TRUE(os2::scanfile::LoadScanFile(k, 4, path, f, why)) << c.name << ": " << why.what;
    const auto& v = k.Drive(4);
    EXPECT_EQ(v.cUnit * v.cSectorUnit * v.cbSector, c.total) << c.name;
    EXPECT_EQ(v.cUnitAvail, 0u) << c.name;
    EXPECT_EQ(v.root, c.root) << c.name;
    EXPECT_EQ(v.fsType, c.format) << c.name;
    EXPECT_EQ(v.device.rfind(path + ", ", 0), 0u) << v.device;
    EXPECT_NE(v.device.find(" UTC"), std::string::npos) << v.device;
  }
}

// Each object's storage class, and what its versions are, in the note of its file; a drive
// whose report has no classes notes nothing.
TEST_F(Reports, StorageClassesInTheNotesOfTheirFiles) {
  // S3's default order: Bucket, Key, VersionId, IsLatest, IsDeleteMarker, Size,
  // LastModifiedDate, ETag, StorageClass, IsMultipartUploaded.
  auto row = [](const char* key, const char* version, bool latest, bool marker, const char* size,
                const char* cls) {
    const bool dead = marker;
    return std::string("\"bkt\",\"") + key + "\",\"" + version + "\",\"" +
           (latest ? "true" : "false") + "\",\"" + (marker ? "true" : "false") + "\",\"" + size +
           "\",\"2026-12-01T10:00:00.000Z\",\"" + (dead ? "" : "0cc175b9c0f1b6a831c399e269772661") +
           "\",\"" + cls + "\",\"false\"\n";
  };
  const std::string deleted = "deleted: the latest version is a delete marker";
  // A delete marker's row, which has no class, comes first: the column is found further on.
  const std::string versioned =
      row("d/gone", "v3", true, true, "", "") +
      row("cold.bin", "v1", true, false, "1000", "GLACIER") +
      row("d/hot.txt", "v1", true, false, "10", "STANDARD") +
      row("d/ia", "v2", true, false, "5", "STANDARD_IA") +
      row("d/ia", "v1", false, false, "7", "GLACIER") +
      row("d/gone", "v2", false, false, "4", "DEEP_ARCHIVE") +
      row("d/gone", "v1", false, false, "4", "STANDARD") +
      row("d/marked", "v1", true, true, "", "") +
      row("d/older", "v2", true, false, "1", "STANDARD") +
      row("d/older", "v1", false, false, "1", "STANDARD") +
      row("odd", "v1", true, false, "1", "glacier");  // not a class as S3 names them
  const struct {
    const char* what;
    std::string name, text;
    std::map<std::string, std::string> notes;
  } cases[] = {
      {"versions and classes",
       "inv.csv.gz",
       versioned,
       {{"cold.bin", "storage class: GLACIER"},
        {"d/hot.txt", "storage class: STANDARD"},
        {"d/ia", "storage class: STANDARD_IA\nnoncurrent versions: GLACIER"},
        {"d/gone", deleted + "\nnoncurrent versions: several storage classes"},
        {"d/marked", deleted},
        {"d/older", "storage class: STANDARD\nnoncurrent versions: STANDARD"},
        {"odd", ""}}},
      {"versions, no classes",
       "plain.csv",
       "\"b\",\"k\",\"v2\",\"true\",\"false\",\"5\"\n"
       "\"b\",\"k\",\"v1\",\"false\",\"false\",\"3\"\n"
       "\"b\",\"j\",\"v1\",\"true\",\"false\",\"3\"\n",
       {{"k", "noncurrent versions kept"}, {"j", ""}}},
      {"ncdu JSON",
       "tree.json",
       kTreeJson,
       {{"a/x.bin", ""}, {"a/y", ""}, {"b/c/z", ""}, {"top", ""}}},
  };
  // More kinds than a drive keeps: eleven classes alone, then STANDARD objects over noncurrent
  // versions of each of six classes. The four kinds that still fit keep both lines, the later
  // ones their first.
  std::string many;
  std::map<std::string, std::string> manyNotes;
  const char* classes[] = {
      "STANDARD",       "GLACIER",    "DEEP_ARCHIVE", "STANDARD_IA",        "ONEZONE_IA",
      "OUTPOSTS",       "GLACIER_IR", "SNOW",         "REDUCED_REDUNDANCY", "INTELLIGENT_TIERING",
      "EXPRESS_ONEZONE"};
  for (int i = 0; i < 11; i++) {
    const std::string key = "a" + std::to_string(10 + i);
    many += row(key.c_str(), "v1", true, false, "1", classes[i]);
    manyNotes[key] = std::string("storage class: ") + classes[i];
  }
  for (int i = 0; i < 6; i++) {
    const std::string key = "b" + std::to_string(i);
    many += row(key.c_str(), "v2", true, false, "1", "STANDARD") +
            row(key.c_str(), "v1", false, false, "1", classes[i + 1]);
    manyNotes[key] = "storage class: STANDARD" +
                     (i < 4 ? std::string("\nnoncurrent versions: ") + classes[i + 1] : "");
  }
  {
    os2::dos::LoadedKernel k;
    Facts f;
    Fault why;
    ASSERT_TRUE(os2::scanfile::LoadScanFile(k, 4, WriteVia("many.csv", many), f, why)) << why.what;
    EXPECT_EQ(NotesOf(k, 4), manyNotes) << "more kinds than a drive keeps";
  }
  for (const auto& c : cases) {
    os2::dos::LoadedKernel k;
    Facts f;
    Fault why;
    ASSERT_TRUE(os2::scanfile::LoadScanFile(k, 4, WriteVia(c.name, c.text), f, why))
        << c.what << ": " << why.what;
    EXPECT_EQ(NotesOf(k, 4), c.notes) << c.what;
  }
}

// Every kind of bad report: what is said, and at which byte of its text.
TEST_F(Reports, BadReports) {
  const std::string head = "Path\tReplication\tFileSize\tPermission\n";
  const std::string row = "\"b\",\"k\",\"1\"\n";
  const struct {
    const char* what;
    std::string text;
    std::string fault;  // a part of the message
    std::string at;     // the first byte of this text is where the fault lies; "" none
  } cases[] = {
      {"hdfs: no FileSize column", "Path\tReplication\tPermission\n/\t0\tdrwx\n", "FileSize",
       "Path"},
      {"hdfs: short row", head + "/a\t1\n", "line 2: a row of fewer columns", "/a\t1"},
      {"hdfs: relative path", head + "a\t1\t1\t-rw\n", "not absolute", "a\t1"},
      {"hdfs: bad size", head + "/a\t1\tx\t-rw\n", "a bad FileSize", "/a\t1\tx"},
      {"hdfs: 4 EiB", head + "/a\t3\t2305843009213693952\t-rw\n", "past 4 EiB", "/a\t3"},
      {"gpfs: no path", "1 1 0 5 1 /a\n", "line 1: no \" -- \"", "1 1 0"},
      {"gpfs: too few fields", "1 1 0 5 1 -- /a\n1 1 -- /b\n", "line 2: not \"INODE", "1 1 -- /b"},
      {"gpfs: bad escape", "1 1 0 5 1 -- /a%zz\n", "%-escape", "1 1 0"},
      {"gpfs: bad KB", "1 1 0 5 -1 -- /a\n", "KB_ALLOCATED", "1 1 0"},
      {"s3: open quote", row + "\"b\",\"kk", "row 2: a quoted field the file ends in",
       "\"b\",\"kk"},
      {"s3: short row", row + "\"b\"\n", "row 2: a row of fewer fields", "\"b\"\n"},
      {"s3: bad size", row + "\"b\",\"k2\",\"1e3\"\n", "row 2: a bad Size", "\"b\",\"k2\""},
      {"s3: bad escape", "\"b\",\"k%g1\",\"1\"\n", "%-escape", "\"b\""},
      {"s3: text after a quote", "\"b\"x,\"k\",\"1\"\n", "text after a quoted field", "\"b\"x"},
      {"manifest: not JSON", "{\"files\": [}", "not a JSON value", "}"},
      {"manifest: no files", "{\"sourceBucket\": \"b\"}", "no \"files\"", ""},
      {"manifest: deep",
       [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "{\"a\":";
         return s;
       }(),
       "deeper than 32", ""},
  };
  for (const auto& c : cases) {
    Recorder r;
    Facts facts;
    Fault fault;
    EXPECT_FALSE(Read(Write("bad", c.text), r, facts, fault)) << c.what;
    EXPECT_NE(fault.what.find(c.fault), std::string::npos) << c.what << ": " << fault.what;
    if (c.at.empty()) continue;
    std::size_t at = c.text.find(c.at.c_str());
    ASSERT_NE(at, std::string::npos) << c.what;
    EXPECT_TRUE(fault.hasOffset) << c.what;
    EXPECT_EQ(fault.offset, at) << c.what << ": " << fault.what;
  }
}

// Where a report dates its entries, the date is the entry's: S3's LastModifiedDate (the latest
// version's), HDFS's ModificationTime, the binary export's mtime written and read back.
class Dates final : public os2::scanfile::Sink {
 public:
  bool Directory(const Entry& e) override { return Add(e); }
  bool File(const Entry& e) override { return Add(e); }
  bool End() override { return true; }
  bool Add(const Entry& e) {
    if (e.mtime) text += std::string(e.name) + "=" + std::to_string(e.mtime) + " ";
    return true;
  }
  std::string text;
};

TEST_F(Reports, EntriesDated) {
  const int64_t t = 1796119200;  // date -u -d 2026-12-01T10:00:00Z +%s
  const std::string csv =
      "\"b\",\"k\",\"v2\",\"true\",\"false\",\"5\",\"2026-12-01T10:00:00.000Z\"\n"
      "\"b\",\"k\",\"v1\",\"false\",\"false\",\"3\",\"2026-11-01T10:00:00.000Z\"\n"
      "\"b\",\"undated\",\"v1\",\"true\",\"false\",\"3\",\"yesterday\"\n";
  const std::string hdfs =
      "Path\tReplication\tModificationTime\tFileSize\tPermission\n"
      "/d\t0\t2026-12-01 10:00\t0\tdrwxr-xr-x\n/d/f\t1\t2026-12-01 10:00\t7\t-rw-r--r--\n";
  for (const auto& [name, text, want] :
       {std::tuple<std::string, std::string, std::string>{"dated.csv", csv,
                                                          "k=" + std::to_string(t) + " "},
        {"dated.tsv", hdfs, "d=" + std::to_string(t) + " f=" + std::to_string(t) + " "}}) {
    Dates d;
    Facts facts;
    Fault fault;
    ASSERT_TRUE(os2::scanfile::ReadScanFile(Write(name, text), d, facts, fault)) << fault.what;
    EXPECT_EQ(d.text, want) << name;
  }
  // Through the binary export and back.
  const std::string to = P("dated.ncdu");
  {
    os2::scanfile::Output out;
    std::string error;
    ASSERT_TRUE(out.Open(to, error)) << error;
    os2::scanfile::NcduBinWriter w(out, 2);
    Entry root, file;
    root.name = "/r";
    root.mtime = t;
    file.name = "f";
    file.mtime = t + 1;
    ASSERT_TRUE(w.Directory(root) && w.File(file) && w.End() && w.Finish());
    ASSERT_TRUE(out.Commit(error)) << error;
  }
  Dates d;
  Facts facts;
  Fault fault;
  ASSERT_TRUE(os2::scanfile::ReadScanFile(to, d, facts, fault)) << fault.what;
  EXPECT_EQ(d.text, "/r=" + std::to_string(t) + " f=" + std::to_string(t + 1) + " ");
}

// ncdu's binary export, built here byte by byte from its published description.
class Binary {
 public:
  // CBOR: a head of major type and argument.
  static void Head(std::string& s, int major, uint64_t v) {
    const char m = static_cast<char>(major << 5);
    if (v < 24) {
      s += static_cast<char>(m | v);
    } else if (v < 256) {
      s += static_cast<char>(m | 24);
      s += static_cast<char>(v);
    } else {
      s += static_cast<char>(m | 27);
      for (int i = 7; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
    }
  }
  // An item: a map of the given keys (negative values as CBOR's negative integers), the name
  // as key 1, in a definite or an open map.
  static std::string Item(int type, const std::string& name,
                          std::vector<std::pair<int, int64_t>> keys, bool open = true) {
    std::string s;
    if (open)
      s += '\xbf';
    else
      Head(s, 5, keys.size() + 2);
    Head(s, 0, 0);
    type >= 0 ? Head(s, 0, static_cast<uint64_t>(type))
              : Head(s, 1, static_cast<uint64_t>(-1 - type));
    Head(s, 0, 1);
    Head(s, 3, name.size());
    s += name;
    for (auto [k, v] : keys) {
      Head(s, 0, static_cast<uint64_t>(k));
      if (k == 6)
        s += v ? '\xf5' : '\xf4';
      else
        v >= 0 ? Head(s, 0, static_cast<uint64_t>(v)) : Head(s, 1, static_cast<uint64_t>(-1 - v));
    }
    if (open) s += '\xff';
    return s;
  }
  static std::string Be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
  }
  static std::string Be64(uint64_t v) { return Be32(static_cast<uint32_t>(v >> 32)) + Be32(v); }
  // A data block: its number and one zstd frame.
  void Data(uint32_t number, const std::string& raw) {
    std::string z(ZSTD_compressBound(raw.size()), '\0');
    z.resize(ZSTD_compress(z.data(), z.size(), raw.data(), raw.size(), 1));
    const uint32_t len = static_cast<uint32_t>(z.size() + 12);
    if (places.size() <= number) places.resize(number + 1, 0);
    places[number] = (uint64_t(file.size()) << 24) | len;
    file += Be32(len) + Be32(number) + z + Be32(len);
  }
  std::string Finish(uint64_t root) {
    std::string idx;
    for (uint64_t p : places) idx += Be64(p);
    idx += Be64(root);
    const uint32_t len = static_cast<uint32_t>(idx.size() + 8) | (1u << 28);
    return file + Be32(len) + idx + Be32(len);
  }
  std::string file = "\xbfncduEX1";
  std::vector<uint64_t> places;
};

TEST_F(Reports, NcduBinaryRead) {
  // Block 1 holds the entry of "sub"; block 0 the rest, each entry naming the one before it,
  // a step back within a block written as a negative reference (the target less the item's own
  // place). Block 1 comes first in the file.
  auto back = [](uint64_t to, uint64_t from) {
    return static_cast<int64_t>(to) - static_cast<int64_t>(from);
  };
  const std::string inner = Binary::Item(1, "inner", {{3, 1}, {4, 512}});
  std::string b0;
  const uint64_t f = b0.size();
  b0 += Binary::Item(1, "f", {{3, 10}, {4, 4096}, {18, 1700000000}, {30, 7}});  // 30: unknown
  const uint64_t h = b0.size();
  b0 += Binary::Item(3, "h", {{2, back(f, h)}, {3, 5}, {4, 4096}, {13, 7}, {14, 2}}, false);
  const uint64_t sub = b0.size();
  b0 += Binary::Item(0, "sub", {{2, static_cast<int64_t>(h)}, {5, 99}, {12, 1 << 24}, {7, 1}});
  const uint64_t x = b0.size();
  b0 += Binary::Item(-3, "x", {{2, back(sub, x)}});
  const uint64_t e = b0.size();
  b0 += Binary::Item(-1, "e", {{2, static_cast<int64_t>(x)}});
  const uint64_t root = b0.size();
  b0 += Binary::Item(0, "/srv", {{3, 4096}, {4, 4096}, {5, 2049}, {6, 0}, {12, back(e, root)}});
  Binary bin;
  bin.Data(1, inner);
  bin.Data(0, b0);
  const std::string good = bin.Finish(root);
  Recorder r;
  Facts facts;
  Fault fault;
  ASSERT_TRUE(Read(Write("x.ncdu", good), r, facts, fault)) << fault.what;
  EXPECT_EQ(r.text,
            "d(/srv a4096 d4096 dev2049)f(f a10 d4096)f(h a5 d4096 ino7 n2)d(sub dev99)f(inner "
            "a1 d512))f(x x:otherfs)f(e err))");
  EXPECT_EQ(facts.root, "/srv");
  EXPECT_EQ(facts.format, "ncdu binary export");
  {
    // From a stream the index at the end cannot be reached first: said so, not misread.
    os2::scanfile::Input in;
    std::string error;
    ASSERT_TRUE(in.Open(P("x.ncdu"), error)) << error;
    Recorder none;
    Facts f2;
    Fault why;
    EXPECT_FALSE(os2::scanfile::ReadReportInput(in, "", none, f2, why));
    EXPECT_NE(why.what.find("not a pipe"), std::string::npos) << why.what;
  }

  // Damaged files: told, never followed into a loop or past their blocks.
  auto withRoot = [](const std::string& raw, uint64_t at) {
    Binary b;
    b.Data(0, raw);
    return b.Finish(at);
  };
  const struct {
    const char* what;
    std::string bytes;
    std::string fault;
  } cases[] = {
      {"cut short", good.substr(0, good.size() - 3), "no index block"},
      {"index ends differ", good.substr(0, good.size() - 4) + Binary::Be32((1u << 28) | 99),
       "no index block"},
      {"a loop of entries",
       withRoot(Binary::Item(0, "/r", {{12, 10}}) + Binary::Item(1, "a", {{2, 10}}), 0), "loop"},
      {"root not a directory", withRoot(Binary::Item(1, "/r", {}), 0), "not a directory"},
      {"reference past the data", withRoot(Binary::Item(0, "/r", {{12, 999}}), 0),
       "past its block"},
      {"block not in the index", withRoot(Binary::Item(0, "/r", {{12, 5 << 24}}), 0),
       "index does not have"},
      {"no name", withRoot(Binary::Item(0, "/r", {{12, 10}}) + std::string("\xa1\x00\x01", 3), 0),
       "without its type or name"},
      {"slash in a name",
       withRoot(Binary::Item(1, "a/b", {}) + Binary::Item(0, "/r", {{12, -9}}), 9), "a bad name"},
      {"item not a map", withRoot("\x01", 0), "not a map"},
      {"corrupt zstd", good.substr(0, 20) + "\x55\x55" + good.substr(22), "zstd"},
  };
  for (const auto& c : cases) {
    Recorder none;
    Facts f2;
    Fault why;
    EXPECT_FALSE(Read(Write("bad.ncdu", c.bytes), none, f2, why)) << c.what;
    EXPECT_NE(why.what.find(c.fault), std::string::npos) << c.what << ": " << why.what;
  }
}

// Blocks are decompressed ahead of the walk on a thread of their own; a damaged one far into a
// file is still told as the walk comes to it, at that block's byte, and stops the reading.
TEST_F(Reports, NcduBinaryADamagedBlockFarIntoTheFileIsToldAtItsByte) {
  const std::string from =
      Write("many.json", R"([1,2,{"progname":"ncdu"},[{"name":"/m"})" + ManyDirectories() + "]]");
  const std::string to = P("many.ncdu");
  {
    os2::scanfile::Output out;
    std::string error;
    ASSERT_TRUE(out.Open(to, error)) << error;
    os2::scanfile::NcduBinWriter writer(out, 1);
    Facts facts;
    Fault fault;
    ASSERT_TRUE(os2::scanfile::ReadScanFile(from, writer, facts, fault)) << fault.what;
    ASSERT_TRUE(writer.Finish());
    ASSERT_TRUE(out.Commit(error)) << error;
  }
  std::string good;
  {
    FILE* fp = std::fopen(to.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, fp)) > 0;) good.append(buf, n);
    std::fclose(fp);
  }
  auto be32 = [&](std::size_t at) {
    return uint32_t(uint8_t(good[at])) << 24 | uint32_t(uint8_t(good[at + 1])) << 16 |
           uint32_t(uint8_t(good[at + 2])) << 8 | uint8_t(good[at + 3]);
  };
  const std::size_t index = good.size() - (be32(good.size() - 4) & 0x0FFFFFFF);
  const std::size_t blocks = (good.size() - index - 16) / 8;
  ASSERT_GE(blocks, 16u);
  const uint32_t number = static_cast<uint32_t>(blocks / 2);
  const uint64_t e = uint64_t(be32(index + 4 + 8 * number)) << 32 | be32(index + 8 + 8 * number);
  const std::size_t place = e >> 24, len = e & 0xFFFFFF;
  const std::string n = std::to_string(number);
  const struct {
    const char* what;
    std::size_t at;  // the byte changed, from the block's start
    std::string fault;
  } cases[] = {
      {"its zstd frame's magic", 8, "data block " + n + ": zstd data corrupt"},
      {"its number", 7, "the index points data block " + n + " at another"},
      {"its end", len - 1, "data block " + n + " is not framed as the index says"},
  };
  for (const auto& c : cases) {
    std::string bad = good;
    bad[place + c.at] ^= 0x5a;
    Recorder none;
    Facts facts;
    Fault why;
    EXPECT_FALSE(Read(Write("bad.ncdu", bad), none, facts, why)) << c.what;
    EXPECT_EQ(why.what.substr(0, c.fault.size()), c.fault) << c.what;
    EXPECT_EQ(why.offset, place) << c.what;
  }
}

// Written by several threads, blocks land in whatever order they finish; read back, the tree is
// the one written, entry for entry, and framed as the format says.
TEST_F(Reports, NcduBinaryWrittenAndReadBack) {
  std::string json = R"([1,2,{"progname":"ncdu","progver":"1.18","timestamp":1700000000},)"
                     R"([{"name":"/data","asize":4096,"dsize":4096,"dev":2049},)"
                     R"({"name":"h","asize":5,"dsize":4096,"ino":7,"hlnkc":true,"nlink":2},)"
                     R"([{"name":"no","read_error":true}],)"
                     R"({"name":"sock","notreg":true},)"
                     R"({"name":"bad","read_error":true},)"
                     R"([{"name":"mnt","dev":77},{"name":"h2","asize":5,"dsize":4096,"ino":7,)"
                     R"("hlnkc":true,"nlink":2}])";
  json += ManyDirectories() + "]]";
  const std::string from = Write("tree.json", json);
  Recorder want;
  Facts facts;
  Fault fault;
  ASSERT_TRUE(Read(from, want, facts, fault)) << fault.what;
  // An entry that could not be looked at is an error item in the binary format, with no sizes.
  for (unsigned threads : {1u, 4u}) {
    const std::string to = P("tree" + std::to_string(threads) + ".ncdu");
    {
      os2::scanfile::Output out;
      std::string error;
      ASSERT_TRUE(out.Open(to, error)) << error;
      os2::scanfile::NcduBinWriter writer(out, threads);
      ASSERT_TRUE(os2::scanfile::ReadScanFile(from, writer, facts, fault)) << fault.what;
      ASSERT_TRUE(writer.Finish());
      ASSERT_TRUE(out.Commit(error)) << error;
    }
    Recorder got;
    ASSERT_TRUE(Read(to, got, facts, fault)) << threads << ": " << fault.what;
    EXPECT_EQ(got.text, want.text) << threads;
    EXPECT_EQ(facts.format, "ncdu binary export");

    // The framing: the signature, blocks whose two ends agree, the index last and pointing at
    // each data block where it stands.
    FILE* fp = std::fopen(to.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    std::string bytes;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, fp)) > 0;) bytes.append(buf, n);
    std::fclose(fp);
    ASSERT_EQ(bytes.compare(0, 8, "\xbfncduEX1"), 0);
    auto be32 = [&](std::size_t at) {
      return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
             uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
    };
    std::vector<std::pair<uint64_t, uint32_t>> data;  // place and number
    std::size_t at = 8;
    uint32_t last = 0;
    while (at < bytes.size()) {
      last = be32(at);
      const uint32_t len = last & 0x0FFFFFFF;
      ASSERT_LE(at + len, bytes.size());
      ASSERT_EQ(be32(at + len - 4), last) << "at " << at;
      if (last >> 28 == 0) data.push_back({at, be32(at + 4)});
      at += len;
      if (last >> 28 == 1) break;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(last >> 28, 1u) << "the index block last";
    EXPECT_GT(data.size(), 4u);
    const std::size_t index = bytes.size() - (last & 0x0FFFFFFF);
    for (auto [place, number] : data) {
      const std::size_t e = index + 4 + 8 * number;
      const uint64_t v = uint64_t(be32(e)) << 32 | be32(e + 4);
      EXPECT_EQ(v >> 24, place) << number;
    }
  }
}

}  // namespace
