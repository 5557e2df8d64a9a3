// Scan files: what the readers make of sound and of bad files, the export writer read back,
// and scan files as drives beside the others.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "dos_fixture.h"
#include "os2/doscalls/loaded_kernel.h"
#include "os2/platform.h"
#include "os2/scanfile/export.h"
#include "os2/scanfile/readers.h"
#include "os2/scanfile/scan_drive.h"
#include "os2/startup/command_line.h"
#include "scan_recorder.h"

namespace {

using os2::scanfile::Entry;
using os2::scanfile::Facts;
using os2::scanfile::Fault;
using scantest::Recorder;

class ScanFiles : public dostest::DosTree {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string p = P(name);
    FILE* f = std::fopen(p.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }
  // Written through the export's own output, so compressed as its name says.
  std::string WriteVia(const std::string& name, const std::string& bytes) {
    os2::scanfile::Output out;
    std::string error;
    EXPECT_TRUE(out.Open(P(name), error)) << error;
    out.Write(bytes);
    EXPECT_TRUE(out.Commit(error)) << error;
    return P(name);
  }
  // C: ("HOST") of a memory kernel, then the scan files as drives; the platform's notices go
  // to notices.
  static os2::Platform& UseDrives(std::vector<std::string> files,
                                  std::vector<std::string>& notices) {
    os2::Platform& platform = os2::Platform::Get();
    platform.SetNoticeHook([&notices](const std::string& t) { notices.push_back(t); });
    auto host = std::make_unique<os2::dos::LoadedKernel>();
    host->AddDrive(3).label = "HOST";
    platform.SetKernel(os2::scanfile::MakeDriveMapKernel(std::move(host), std::move(files)));
    return platform;
  }
  bool Read(const std::string& path, Recorder& r, Facts& facts, Fault& fault) {
    return os2::scanfile::ReadScanFile(path, r, facts, fault);
  }
};

const std::string kHead = R"([1,2,{"progname":"ncdu","progver":"1.18","timestamp":1700000000},)";

std::string ReadAll(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  char b[4096];
  std::size_t n;
  while (f && (n = std::fread(b, 1, sizeof b, f)) > 0) bytes.append(b, n);
  if (f) std::fclose(f);
  return bytes;
}

// n directories, each inside the one before, below a root left open.
std::string Chain(unsigned n) {
  std::string s;
  for (unsigned i = 0; i < n; ++i) s += ",[{\"name\":\"d\"}";
  return s + std::string(n, ']');
}

TEST_F(ScanFiles, NcduExportRead) {
  std::string text = kHead +
                     "\n[{\"name\":\"/srv\",\"asize\":4096,\"dsize\":4096,\"dev\":2049},\n"
                     "{\"name\":\"a\\\"b\\\\c\\u00e9\xff\",\"asize\":5,\"dsize\":4096,"
                     "\"mtime\":1,\"future\":{\"x\":[1,{\"y\":null}]}},\n"
                     "[{\"name\":\"sub\",\"dev\":44,\"excluded\":\"othfs\"}],\n"
                     "[{\"name\":\"no\",\"asize\":4096,\"read_error\":true}],\n"
                     "{\"name\":\"h\",\"asize\":5,\"dsize\":4096,\"ino\":7,\"hlnkc\":true,"
                     "\"nlink\":2},\n"
                     "{\"name\":\"l\",\"asize\":1,\"notreg\":true}]]\n";
  const std::string want =
      "d(/srv a4096 d4096 dev2049)f(a\"b\\c\xc3\xa9\xff a5 d4096)d(sub dev44 x:othfs))"
      "d(no a4096 err))f(h a5 d4096 ino7 n2)f(l a1 notreg))";
  for (const char* name : {"plain.json", "gz.json.gz", "zst.json.zst"}) {
    Recorder r;
    Facts facts;
    Fault fault;
    ASSERT_TRUE(Read(WriteVia(name, text), r, facts, fault)) << name << ": " << fault.what;
    EXPECT_EQ(r.text, want) << name;
    EXPECT_EQ(facts.progname, "ncdu");
    EXPECT_EQ(facts.progver, "1.18");
    EXPECT_EQ(facts.timestamp, 1700000000);
    EXPECT_EQ(facts.root, "/srv");
    EXPECT_EQ(facts.format, "ncdu JSON");
  }
}

// Lines are read where they lie in the input's buffer: wherever they fall against its pieces,
// with CR LF ends, the last without its end, and a line longer than the window a reader keeps.
TEST_F(ScanFiles, QDirStatLinesAnywhereInTheBuffer) {
  std::string text = "[qdirstat 1.0 cache file]\r\nD /r\t4096\t0x1\r\n";
  std::string want = "d(/r a4096 d4096)";
  for (int i = 1; i <= 30000; ++i) {
    const std::string name = "f" + std::to_string(i) + std::string(i % 211, 'x');
    text += "F\t" + name + "\t" + std::to_string(i) + "\t0x1\r\n";
    want += "f(" + name + " a" + std::to_string(i) + " d" + std::to_string(i) + ")";
  }
  // Directories 90 deep of names of 250 bytes: the last lines are longer than 16 KiB.
  std::string path = "/r";
  for (int d = 0; d < 90; ++d) {
    const std::string name = std::to_string(d) + std::string(248, 'd');
    path += "/" + name;
    text += "D " + path + "\t1\t0x1" + (d == 89 ? "" : "\r\n");
    want += "d(" + name + " a1 d1)";
  }
  want += std::string(91, ')');
  Recorder r;
  Facts facts;
  Fault fault;
  ASSERT_TRUE(Read(Write("big.cache", text), r, facts, fault)) << fault.what;
  const auto differ = std::mismatch(want.begin(), want.end(), r.text.begin(), r.text.end());
  EXPECT_TRUE(r.text == want) << "from byte " << differ.first - want.begin() << ": "
                              << r.text.substr(differ.second - r.text.begin(), 80);
}

TEST_F(ScanFiles, QDirStatCacheRead) {
  const std::string text =
      "[qdirstat 1.0 cache file]\n"
      "# Generated by qdirstat-cache-writer\n"
      "\n"
      "D /srv/x%20y\t4096\t0x43aea3d3\n"
      "F\tf%25\t1K\t0x43ae9a3b\n"
      "F\tsparse\t1048576\t0x1\tblocks: 8\n"
      "L\tlink\t3\t0x1\n"
      "F\th\t8192\t0x1\tlinks: 2\n"
      "F\th3\t1000\t0x1\tblocks: 8\tlinks: 3\n"
      "F\tone\t1\t0x1\n"
      "D /srv/x%20y/sub\t4096\t0x1\n"
      "F /srv/x%20y/sub/abs\t1\t0x1\n"
      "D /srv/x%20y/sub/deeper\t4096\t0x1\n"
      "D /srv/x%20y/other\t4096\t0x1\n"
      "F\tlast\t10\t0x1\n";
  Recorder r;
  Facts facts;
  Fault fault;
  ASSERT_TRUE(Read(Write("q.cache", text), r, facts, fault)) << fault.what;
  EXPECT_EQ(r.text,
            "d(/srv/x y a4096 d4096)f(f% a1024 d1024)f(sparse a1048576 d4096)f(link a3 d3 "
            "notreg)f(h a4096 d4096 n2)f(h3 a333 d1365 n3)f(one a1 d1)d(sub a4096 d4096)f(abs a1 "
            "d1)d(deeper a4096 d4096))"
            ")d(other a4096 d4096)f(last a10 d10)))");
  EXPECT_EQ(facts.root, "/srv/x y");
  EXPECT_EQ(facts.format, "QDirStat cache");
  EXPECT_EQ(facts.progname, "qdirstat");

  // A cache of the whole system: its directories lie straight below "/".
  Recorder whole;
  ASSERT_TRUE(Read(Write("root.cache",
                         "[qdirstat 1.0 cache file]\n"
                         "D /\t4096\t0x1\n"
                         "F\tvmlinuz\t7\t0x1\n"
                         "D /etc\t4096\t0x1\n"
                         "F /etc/fstab\t3\t0x1\n"
                         "D /etc/ssh\t4096\t0x1\n"
                         "D /usr\t4096\t0x1\n"
                         "F\tx\t1\t0x1\n"),
                   whole, facts, fault))
      << fault.what;
  EXPECT_EQ(whole.text,
            "d(/ a4096 d4096)f(vmlinuz a7 d7)d(etc a4096 d4096)f(fstab a3 d3)d(ssh a4096 d4096))"
            ")d(usr a4096 d4096)f(x a1 d1)))");
  EXPECT_EQ(facts.root, "/");
  // And as a drive of its own.
  os2::dos::LoadedKernel k;
  ASSERT_TRUE(os2::scanfile::LoadScanFile(k, 3, P("root.cache"), facts, fault)) << fault.what;
  const os2::dos::LoadedKernel::Volume& v = k.Drive(3);
  EXPECT_EQ(v.cUnit * v.cSectorUnit * v.cbSector, 4 * 4096u + 7 + 3 + 1);
}

// Every kind of bad file: what is said, and at which byte of the text.
TEST_F(ScanFiles, BadInput) {
  const std::string root = "\n[{\"name\":\"/r\"}";
  struct Case {
    const char* what;
    std::string text;
    std::string fault;  // a part of the message
    std::string at;     // where the fault lies: the first byte of this text, "END" the end
  } cases[] = {
      {"empty", "", "not a scan file: the file is empty", "END"},
      {"binary",
       "\x7f"
       "ELF",
       "not a scan file: neither an ncdu JSON export nor a QDirStat cache file", "\x7f"},
      {"truncated in a name", kHead + root + ",{\"name\":\"ab", "ends inside a string", "END"},
      {"truncated after an entry", kHead + root + ",{\"name\":\"a\"}", "ends early", "END"},
      {"unclosed root", kHead + root + "]", "ends early", "END"},
      {"truncated in the metadata", "[1,2,{\"progname\":\"x\"", "ends early", "END"},
      {"major version 2", "[2,0,{},[{\"name\":\"/\"}]]", "major version 2", "2,"},
      {"2^64 size", kHead + root + ",{\"name\":\"a\",\"asize\":18446744073709551616}]]",
       "a number too large", "184467"},
      {"2^63 size", kHead + root + ",{\"name\":\"a\",\"dsize\":9223372036854775808}]]",
       "a number too large", "922337"},
      {"negative size", kHead + root + ",{\"name\":\"a\",\"asize\":-1}]]", "negative", "-1"},
      {"sizes adding up past 4 EiB",
       kHead + root +
           ",{\"name\":\"a\",\"dsize\":4611686018427387904},"
           "{\"name\":\"b\",\"dsize\":4611686018427387904}]]",
       "", ""},  // the reader alone: sound; the drive refuses it (below)
      {"slash in a name", kHead + root + ",{\"name\":\"a/b\"}]]", "a name holding '/'",
       "{\"name\":\"a/"},
      {"NUL in a name", kHead + root + ",{\"name\":\"a\\u0000b\"}]]", "a name holding a NUL",
       "{\"name\":\"a\\u"},
      {"empty name", kHead + root + ",{\"name\":\"\"}]]", "an empty name", "{\"name\":\"\"}"},
      {"dot-dot name", kHead + root + ",{\"name\":\"..\"}]]", "named \"..\"", "{\"name\":\"..\"}"},
      {"no name", kHead + root + ",{\"asize\":1}]]", "without a name", "{\"asize"},
      {"entry not an object", kHead + root + ",3]]", "expected an entry", "3]"},
      {"wrongly nested: file as root", kHead + "{\"name\":\"/\"}]", "'[' (the root",
       "{\"name\":\"/\"}]"},
      {"wrongly nested: one ']' too many", kHead + root + "]]]", "more after the end", "]]]END"},
      {"bad escape", kHead + root + ",{\"name\":\"a\\q\"}]]", "a bad escape", "\\q"},
      {"lone surrogate", kHead + root + ",{\"name\":\"\\ud800\"}]]", "surrogate", "\\ud800"},
      {"control character", kHead + root + ",{\"name\":\"a\nb\"}]]", "control character", "\nb"},
      // The root is no level: a chain as deep as a scan goes below it is read, one more is not.
      {"as deep as a scan goes", kHead + root + Chain(os2::scanfile::kMostDepth) + "]]", "", ""},
      {"deeper than any tree", kHead + root + Chain(os2::scanfile::kMostDepth + 1) + "]]",
       "nested deeper than 100000 levels", ""},
      {"qdirstat: bad header", "[qdirstat 1.0 cache]\nD /r 1 0x1\n", "not a QDirStat", "[qdirstat"},
      {"qdirstat: file first", "[qdirstat 1.0 cache file]\nF a 1 0x1\n", "before any directory",
       "F a"},
      {"qdirstat: outside the root", "[qdirstat 1.0 cache file]\nD /r 1 0x1\nD /s 1 0x1\n",
       "not inside", "D /s"},
      {"qdirstat: skipped level", "[qdirstat 1.0 cache file]\nD /r 1 0x1\nD /r/a/b 1 0x1\n",
       "not inside", "D /r/a"},
      {"qdirstat: huge size", "[qdirstat 1.0 cache file]\nD /r 1 0x1\nF a 16G0 0x1\n", "a bad size",
       "F a"},
      {"qdirstat: 2^64 blocks",
       "[qdirstat 1.0 cache file]\nD /r 1 0x1\nF a 1 0x1 blocks: 18446744073709551616\n",
       "a bad block count", "F a"},
      {"qdirstat: bad escape", "[qdirstat 1.0 cache file]\nD /r 1 0x1\nF a%2 1 0x1\n", "%-escape",
       "F a"},
      {"qdirstat: slash in a name", "[qdirstat 1.0 cache file]\nD /r 1 0x1\nF a%2Fb 1 0x1\n",
       "a bad name", "F a"},
      {"qdirstat: NUL in a name", "[qdirstat 1.0 cache file]\nD /r 1 0x1\nF a%00b 1 0x1\n",
       "a bad name", "F a"},
      {"qdirstat: few fields", "[qdirstat 1.0 cache file]\nD /r 1 0x1\nF a 1\n", "fewer", "F a"},
      {"qdirstat: unknown type", "[qdirstat 1.0 cache file]\nD /r 1 0x1\nX a 1 0x1\n",
       "unknown type", "X a"},
      {"qdirstat: a comment of 64 KiB",
       "[qdirstat 1.0 cache file]\nD /r 1 0x1\n#" + std::string(65535, 'c') + "\nF a 1 0x1\n", "",
       ""},
      {"qdirstat: a comment over 64 KiB",
       "[qdirstat 1.0 cache file]\nD /r 1 0x1\n#" + std::string(65536, 'c') + "\nF a 1 0x1\n",
       "longer than 64 KiB", "#cc"},
  };
  for (const auto& c : cases) {
    Recorder r;
    Facts facts;
    Fault fault;
    bool ok = Read(Write("bad", c.text), r, facts, fault);
    if (c.fault.empty()) {
      EXPECT_TRUE(ok) << c.what << ": " << fault.what;
      continue;
    }
    EXPECT_FALSE(ok) << c.what;
    EXPECT_NE(fault.what.find(c.fault), std::string::npos) << c.what << ": " << fault.what;
    if (c.at.empty()) continue;
    // "END": the end of the file; "]]]END": the last ']' of the three at the end.
    std::size_t at = c.at == "END"      ? c.text.size()
                     : c.at == "]]]END" ? c.text.size() - 1
                                        : c.text.find(c.at);
    ASSERT_NE(at, std::string::npos) << c.what;
    EXPECT_TRUE(fault.hasOffset) << c.what;
    EXPECT_EQ(fault.offset, at) << c.what << ": " << fault.what;
  }
}

TEST_F(ScanFiles, DamagedCompression) {
  std::string text = kHead + "\n[{\"name\":\"/r\"},{\"name\":\"a\"}]]\n";
  std::string gz = WriteVia("t.json.gz", text);
  std::string zst = WriteVia("t.json.zst", text);
  for (const std::string& path : {gz, zst}) {
    std::string bytes;
    {
      FILE* f = std::fopen(path.c_str(), "rb");
      char b[4096];
      std::size_t n;
      while ((n = std::fread(b, 1, sizeof b, f)) > 0) bytes.append(b, n);
      std::fclose(f);
    }
    struct {
      const char* what;
      std::string bytes;
      const char* fault;
    } cases[] = {
        // "": any fault
        {"cut short", bytes.substr(0, bytes.size() / 2), "ends early"},
        {"scrambled", bytes.substr(0, 12) + std::string(bytes.size() - 12, '\x55'), ""},
    };
    for (const auto& c : cases) {
      Recorder r;
      Facts facts;
      Fault fault;
      EXPECT_FALSE(Read(Write("damaged", c.bytes), r, facts, fault)) << path << " " << c.what;
      EXPECT_NE(fault.what.find(c.fault), std::string::npos)
          << path << " " << c.what << ": " << fault.what;
    }
  }
}

// Ten million entries in one directory stream through without being held.
TEST_F(ScanFiles, TenMillionEntriesInOneDirectory) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  constexpr unsigned long long kEntries = 10'000'000;
  std::thread writer([fd = fds[1]] {
    std::string chunk = kHead + "\n[{\"name\":\"/r\"}";
    for (unsigned long long i = 0; i < kEntries; ++i) {
      chunk += ",\n{\"name\":\"f" + std::to_string(i) + "\",\"dsize\":4096}";
      if (chunk.size() > 60000 || i + 1 == kEntries) {
        if (i + 1 == kEntries) chunk += "]]\n";
        if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
        chunk.clear();
      }
    }
    close(fd);
  });
  class Count final : public os2::scanfile::Sink {
   public:
    bool Directory(const Entry&) override { return true; }
    bool File(const Entry& e) override {
      ++files;
      total += e.dsize;
      return true;
    }
    bool End() override { return true; }
    unsigned long long files = 0, total = 0;
  } count;
  os2::scanfile::Input in;
  std::string error;
  ASSERT_TRUE(in.OpenFd(fds[0], error));
  Facts facts;
  Fault fault;
  EXPECT_TRUE(os2::scanfile::ReadNcduJson(in, count, facts, fault)) << fault.what;
  writer.join();
  close(fds[0]);
  EXPECT_EQ(count.files, kEntries);
  EXPECT_EQ(count.total, kEntries * 4096);
}

// The writer's text read back: every byte a name can hold, and every figure; and read by ncdu
// itself where it is installed, which refuses a raw control character or DEL in a string.
TEST_F(ScanFiles, ExportReadBack) {
  std::string all;
  for (int b = 1; b < 256; ++b)
    if (b != '/') all.push_back(static_cast<char>(b));
  std::vector<std::string> names;
  for (std::size_t i = 0; i < all.size(); i += 40) names.push_back(all.substr(i, 40));
  auto write = [&](const std::string& path) {
    os2::scanfile::Output out;
    std::string error;
    ASSERT_TRUE(out.Open(path, error)) << error;
    os2::scanfile::NcduWriter w(out, "9.9");
    Entry root;
    root.name = "/r o\xff";
    root.dev = 2049;
    root.hasDev = true;
    ASSERT_TRUE(w.Directory(root));
    for (const std::string& n : names) {
      Entry e;
      e.name = n;
      e.asize = 9223372036854775807ull;
      e.dsize = 512;
      e.hlnkc = e.hasIno = true;
      e.ino = 18446744073709551615ull >> 1;
      e.nlink = 3;
      ASSERT_TRUE(w.File(e));
    }
    // One link of a file: ncdu's default count, not written.
    Entry one;
    one.name = "one";
    one.dsize = 512;
    one.hlnkc = one.hasIno = true;
    one.ino = 5;
    one.nlink = 1;
    ASSERT_TRUE(w.File(one));
    Entry x;
    x.name = "m";
    x.excluded = "othfs";
    x.readError = true;
    ASSERT_TRUE(w.Directory(x) && w.End() && w.End() && w.Finish());
    ASSERT_TRUE(out.Commit(error)) << error;
  };
  std::string want = "d(/r o\xff dev2049)";
  for (const std::string& n : names)
    want += "f(" + n + " a9223372036854775807 d512 ino9223372036854775807 n3)";
  want += "f(one d512 ino5)d(m err x:othfs)))";
  for (const char* name : {"out.json.zst", "out.json"}) {
    const std::string path = P(name);
    write(path);
    Recorder r;
    Facts facts;
    Fault fault;
    ASSERT_TRUE(Read(path, r, facts, fault)) << os2::scanfile::Describe(fault);
    EXPECT_EQ(r.text, want) << name;
    EXPECT_EQ(facts.progname, "orbisect");
    EXPECT_EQ(facts.progver, "9.9");
  }
  const std::string plain = ReadAll(P("out.json"));
  const auto raw = std::find_if(plain.begin(), plain.end(), [](char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    return c != '\n' && (c < 0x20 || c == 0x7f);  // newlines lie between entries
  });
  EXPECT_TRUE(raw == plain.end()) << "a raw byte " << int(*raw) << " at " << raw - plain.begin();
  if (access("/usr/bin/ncdu", X_OK) != 0) GTEST_SKIP() << "no ncdu to read it";
  const std::string again = P("ncdu.json"), said = P("ncdu.err");
  const std::string cmd = "/usr/bin/ncdu --ignore-config -f '" + P("out.json") + "' -o '" + again +
                          "' <'" + P("out.json") + "' >'" + P("ncdu.out") + "' 2>'" + said + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // ncdu says what it could not read and still ends well, with what it read before.
  const std::string told = ReadAll(said);
  EXPECT_EQ(told.find_first_not_of("\r\n"), std::string::npos) << told;
  Recorder r;
  Facts facts;
  Fault fault;
  ASSERT_TRUE(Read(again, r, facts, fault)) << os2::scanfile::Describe(fault);
  EXPECT_EQ(r.files, names.size() + 1);
}

// An export whose file cannot be put in place (a directory took its name meanwhile) fails, and
// leaves nothing of itself beside the name, whether a file stood there before or none did.
TEST_F(ScanFiles, AFailedCommitLeavesNothingBehind) {
  for (const bool existed : {true, false}) {
    const std::string sub = existed ? "over" : "new", dir = P(sub), path = dir + "/out.json";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    if (existed) Write(sub + "/out.json", "old");
    {
      os2::scanfile::Output out;
      std::string error;
      ASSERT_TRUE(out.Open(path, error)) << error;
      out.Write("[1,2,{}]\n");
      if (existed) {
        ASSERT_EQ(unlink(path.c_str()), 0);
      }
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
      Write(sub + "/out.json/kept", "x");
      EXPECT_FALSE(out.Commit(error)) << existed;
      EXPECT_FALSE(error.empty()) << existed;
    }
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, std::vector<std::string>{"out.json"}) << existed;
    EXPECT_EQ(ReadAll(path + "/kept"), "x") << existed;
  }
}

// Scan files beside a drive of another kernel: their letters, volumes, links and unread
// directories; a bad one told with its file and byte, left out, and read again once mended.
TEST_F(ScanFiles, DrivesOfTheirOwn) {
  std::string good =
      Write("server.json", kHead +
                               "\n[{\"name\":\"/srv\",\"dsize\":4096},\n"
                               "{\"name\":\"a\",\"dsize\":8192,\"ino\":5,\"hlnkc\":true},\n"
                               "[{\"name\":\"d\"},\n"
                               "{\"name\":\"b\",\"dsize\":8192,\"ino\":5,\"hlnkc\":true}],\n"
                               "[{\"name\":\"no\",\"read_error\":true}]]]\n");
  const std::string cut = kHead + "\n[{\"name\":\"/x\"},{\"name\":\"a\"";
  std::string bad = Write("broken.json", cut);
  std::vector<std::string> notices;
  os2::Platform& platform = UseDrives({good, bad}, notices);

  USHORT cur;
  ULONG map;
  // Both listed while they are read; selecting one waits for its reading.
  ASSERT_EQ(DosQCurDisk(&cur, &map), NO_ERROR);
  EXPECT_EQ(map, (1ul << 2) | (1ul << 3) | (1ul << 4));
  EXPECT_EQ(DosSelectDisk(5), ERROR_REPORTED);
  ASSERT_EQ(DosQCurDisk(&cur, &map), NO_ERROR);
  EXPECT_EQ(map, (1ul << 2) | (1ul << 3)) << "C: and D:, not the broken E:";
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "Cannot read the scan file " + bad + ": at byte " +
                            std::to_string(cut.size()) + ": the file ends early");

  FSALLOCATE fsa;
  ASSERT_EQ(DosSelectDisk(4), NO_ERROR);
  ASSERT_EQ(DosQFSInfo(4, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fsa), sizeof fsa), NO_ERROR);
  EXPECT_EQ(fsa.cUnit * fsa.cSectorUnit * fsa.cbSector, 12288u) << "the link counts once";
  EXPECT_EQ(fsa.cUnitAvail, 0u);
  FSINFO label;
  ASSERT_EQ(DosQFSInfo(4, FSIL_VOLSER, reinterpret_cast<PBYTE>(&label), sizeof label), NO_ERROR);
  EXPECT_STREQ(label.vol.szVolLabel, "server");
  static FSROOT root;
  ASSERT_EQ(DosQFSInfo(4, FSIL_ROOT, reinterpret_cast<PBYTE>(&root), sizeof root), NO_ERROR);
  EXPECT_EQ(root.fNamed, FSROOT_SCANFILE);
  EXPECT_STREQ(root.szRoot, "/srv");
  EXPECT_EQ(std::string(root.szDevice), good + ", ncdu 1.18, 2023-11-14 22:13 UTC");
  EXPECT_STREQ(root.szFsType, "ncdu JSON");

  // Listings of D:, as a scan takes them: the second link gives nothing, "no" cannot be listed.
  // The root's own space comes with its ".", as a drive's root gives it.
  ASSERT_EQ(DosSelectDisk(4), NO_ERROR);
  const struct {
    const char* dir;
    std::string listing;  // NAME=ALLOCATION for each entry, or the code of the first call
  } listings[] = {{"\\", ".=4096 ..=0 a=8192 d=0 no=0 "},
                  {"\\d", ".=0 ..=0 b=0 "},
                  {"\\no", "rc " + std::to_string(ERROR_ACCESS_DENIED)}};
  for (const auto& l : listings) {
    ASSERT_EQ(DosChDir(l.dir, 0), NO_ERROR) << l.dir;
    HDIR h = HDIR_CREATE;
    FILEFINDBUF f;
    USHORT c = 1;
    USHORT rc = DosFindFirst("*.*", &h, FILE_DIRECTORY | FILE_HIDDEN, &f, sizeof f, &c, 0);
    if (rc != NO_ERROR) {
      EXPECT_EQ("rc " + std::to_string(rc), l.listing) << l.dir;
      continue;
    }
    std::string seen;
    for (; rc == NO_ERROR; rc = DosFindNext(h, &f, sizeof f, &c))
      seen += std::string(f.achName) + "=" + std::to_string(f.cbFileAlloc) + " ";
    DosFindClose(h);
    EXPECT_EQ(seen, l.listing) << l.dir;
  }
  // C: is still the other kernel's.
  ASSERT_EQ(DosQFSInfo(3, FSIL_VOLSER, reinterpret_cast<PBYTE>(&label), sizeof label), NO_ERROR);
  EXPECT_STREQ(label.vol.szVolLabel, "HOST");

  // Each new text is stamped a second after the last, as a file written again later would be.
  timespec stamp{1700000000, 0};
  auto rewrite = [&](const std::string& text) {
    Write("broken.json", text);
    ++stamp.tv_sec;
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(utimensat(AT_FDCWD, bad.c_str(), times, 0), 0) << std::strerror(errno);
  };
  // Mended: the next survey reads it, with no further notice.
  rewrite(kHead + "\n[{\"name\":\"/x\"},{\"name\":\"a\",\"dsize\":512}]]");
  ASSERT_EQ(DosQCurDisk(&cur, &map), NO_ERROR);
  EXPECT_EQ(DosSelectDisk(5), NO_ERROR);
  ASSERT_EQ(DosQCurDisk(&cur, &map), NO_ERROR);
  EXPECT_EQ(map, (1ul << 2) | (1ul << 3) | (1ul << 4));
  EXPECT_EQ(notices.size(), 1u);
  // Sizes past what any file system holds: refused, not wrapped.
  const std::string huge = kHead +
                           "\n[{\"name\":\"/x\"},{\"name\":\"a\",\"dsize\":4611686018427387904},"
                           "{\"name\":\"b\",\"dsize\":4611686018427387904}]]";
  rewrite(huge);
  ASSERT_EQ(DosQCurDisk(&cur, &map), NO_ERROR);
  EXPECT_EQ(DosSelectDisk(5), ERROR_REPORTED);
  ASSERT_EQ(DosQCurDisk(&cur, &map), NO_ERROR);
  EXPECT_EQ(map, (1ul << 2) | (1ul << 3));
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_NE(notices[1].find("at byte " + std::to_string(huge.find("{\"name\":\"b\"")) +
                            ": sizes adding up to more than 4 EiB"),
            std::string::npos)
      << notices[1];
  platform.Reset();
}

}  // namespace

namespace {

// Names no compressor can shrink much: a text of some kilobytes stays some kilobytes.
std::string ScrambledTree(unsigned entries) {
  std::string t = kHead + "\n[{\"name\":\"/r\"}";
  uint32_t x = 12345;
  for (unsigned i = 0; i < entries; ++i) {
    std::string n;
    for (int k = 0; k < 12; ++k) {
      x = x * 1103515245u + 12345u;
      n.push_back(static_cast<char>('a' + (x >> 16) % 26));
    }
    t += ",\n{\"name\":\"" + n + "\",\"dsize\":4096}";
  }
  return t + "]]\n";
}

std::string ZstdWithChecksum(const std::string& text) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(text.size()), '\0');
  std::size_t n = ZSTD_compress2(c, out.data(), out.size(), text.data(), text.size());
  ZSTD_freeCCtx(c);
  out.resize(ZSTD_isError(n) ? 0 : n);
  return out;
}

}  // namespace

// A damaged file, early or late, or one that is no scan at all: a box naming it, with where the
// text broke off and, for a compressed one, how far into the file itself; the other drives stay.
TEST_F(ScanFiles, DamagedFilesAreToldAndTheOthersStay) {
  const std::string text = ScrambledTree(700);
  const std::string gz = ReadAll(WriteVia("src.json.gz", text));
  const std::string zst = ZstdWithChecksum(text);
  ASSERT_GT(gz.size(), 6000u);
  ASSERT_FALSE(zst.empty());
  std::string flipped = gz;
  flipped[100] = static_cast<char>(flipped[100] ^ 0x40);
  std::string badSum = zst;
  badSum[badSum.size() - 2] = static_cast<char>(badSum[badSum.size() - 2] ^ 1);
  const struct {
    const char* name;
    std::string bytes;
    std::string says;  // a part of the box's text after the file's name
    uint64_t compressedFrom;
  } cases[] = {
      {"flipped.json.gz", flipped, "of the gzip file: gzip data corrupt", 100},
      {"cut.json.zst", zst.substr(0, zst.size() / 3),
       "of the zstd file: the zstd stream ends early", zst.size() / 3},
      {"checksum.json.zst", badSum, "of the zstd file: zstd data corrupt", zst.size() - 4},
      {"empty.json", "", "at byte 0: not a scan file: the file is empty", 0},
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0",
                   9),
       "at byte 0: not a scan file: neither", 0},
  };
  std::string good = Write("good.json", kHead + "\n[{\"name\":\"/g\",\"dsize\":4096}]]\n");
  for (const auto& c : cases) {
    std::string bad = Write(c.name, c.bytes);
    // The command line takes it as a drive; what it holds is told when it is read.
    EXPECT_EQ(os2::dos::ParseCommandLine({bad}).action, os2::dos::CommandLine::Action::Run)
        << c.name;
    std::vector<std::string> notices;
    os2::Platform& platform = UseDrives({bad, good}, notices);
    USHORT cur;
    ULONG map;
    ASSERT_EQ(DosQCurDisk(&cur, &map), NO_ERROR);
    EXPECT_EQ(DosSelectDisk(4), ERROR_REPORTED) << c.name;
    EXPECT_EQ(DosSelectDisk(5), NO_ERROR) << c.name;
    ASSERT_EQ(DosQCurDisk(&cur, &map), NO_ERROR);
    EXPECT_EQ(map, (1ul << 2) | (1ul << 4)) << c.name;
    ASSERT_EQ(notices.size(), 1u) << c.name;
    const std::string& n = notices[0];
    EXPECT_EQ(n.rfind("Cannot read the scan file " + bad + ": at byte ", 0), 0u) << n;
    EXPECT_NE(n.find(c.says), std::string::npos) << n;
    if (c.compressedFrom) {
      // "at byte T of the text, byte C of the ... file": C between the damage and the end.
      std::size_t at = n.find(" of the text, byte ");
      ASSERT_NE(at, std::string::npos) << n;
      unsigned long long textAt = std::stoull(n.substr(std::strlen("Cannot read the scan file ") +
                                                       bad.size() + std::strlen(": at byte ")));
      unsigned long long fileAt = std::stoull(n.substr(at + std::strlen(" of the text, byte ")));
      EXPECT_LE(textAt, text.size()) << n;
      EXPECT_GE(fileAt, c.compressedFrom) << n;
      EXPECT_LE(fileAt, c.bytes.size()) << n;
    }
    platform.Reset();
  }
}

// A pipe: listed while it is read, with how far in its fly-over; selecting it waits, and the
// watcher's Cancel stops the wait, not the reading; read once, and a rescan says so.
TEST_F(ScanFiles, APipeIsReadOnceInTheBackground) {
  const std::string fifo = P("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::string> notices;
  os2::Platform& platform = UseDrives({fifo}, notices);
  USHORT cur;
  ULONG map;
  ASSERT_EQ(DosQCurDisk(&cur, &map), NO_ERROR);
  EXPECT_EQ(map, (1ul << 2) | (1ul << 3)) << "listed while it is read";
  EXPECT_TRUE(platform.kernel().Busy());
  const int w = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(w, 0);
  std::string head = kHead + "\n[{\"name\":\"/p\",\"dsize\":4096}";
  for (int i = 0; i < 5000; ++i) head += ",{\"name\":\"f" + std::to_string(i) + "\",\"dsize\":512}";
  ASSERT_EQ(write(w, head.data(), head.size()), static_cast<ssize_t>(head.size()));

  FSALLOCATE fsa;
  EXPECT_EQ(DosQFSInfo(4, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fsa), sizeof fsa),
            ERROR_NOT_RESPONDING);
  static FSROOT root;
  ASSERT_EQ(DosQFSInfo(4, FSIL_ROOT, reinterpret_cast<PBYTE>(&root), sizeof root), NO_ERROR);
  EXPECT_EQ(root.fNamed, FSROOT_SCANFILE);
  EXPECT_EQ(std::string(root.szDevice).rfind(fifo + ": being read, ", 0), 0u) << root.szDevice;
  // Cancel, at the first report the wait makes.
  bool waited = false;
  platform.SetProgressHook([&](const os2::dos::ScanProgress& p) {
    waited = p.waiting && p.drive == 4;
    return false;
  });
  EXPECT_EQ(DosSelectDisk(4), ERROR_INTERRUPT);
  EXPECT_TRUE(waited);
  platform.SetProgressHook({});
  const std::string tail = "]]\n";
  ASSERT_EQ(write(w, tail.data(), tail.size()), 3);
  close(w);
  EXPECT_EQ(DosSelectDisk(4), NO_ERROR);
  EXPECT_FALSE(platform.kernel().Busy());
  EXPECT_TRUE(platform.kernel().TakeChanged());
  EXPECT_FALSE(platform.kernel().TakeChanged()) << "told once";
  ASSERT_EQ(DosQFSInfo(4, FSIL_ALLOC, reinterpret_cast<PBYTE>(&fsa), sizeof fsa), NO_ERROR);
  EXPECT_EQ(fsa.cUnit * fsa.cSectorUnit * fsa.cbSector, 4096u + 5000u * 512u);
  EXPECT_TRUE(notices.empty());
  // A rescan: the pipe is not opened again (it would wait for a writer for good).
  ASSERT_EQ(DosQCurDisk(&cur, &map), NO_ERROR);
  EXPECT_EQ(map, (1ul << 2) | (1ul << 3));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("is a pipe, read once: it cannot be read again"), std::string::npos)
      << notices[0];
  EXPECT_FALSE(platform.kernel().Busy());
  platform.Reset();
}

// A QDirStat cache counts to the byte, a link by its share in both sizes, and its conversion
// writes no link count ncdu would merge into one inode.
TEST_F(ScanFiles, QDirStatCountsToTheByte) {
  const std::string text =
      "[qdirstat 1.0 cache file]\n"
      "D /q\t4096\t0x1\tblocks: 8\n"
      "F\tone\t1\t0x1\n"
      "F\tthree\t3\t0x1\n"
      "F\th1\t1000\t0x1\tblocks: 8\tlinks: 2\n"
      "D /q/s\t4096\t0x1\tblocks: 8\n"
      "F\th2\t1000\t0x1\tblocks: 8\tlinks: 2\n";
  std::string path = Write("q.cache", text);
  os2::dos::LoadedKernel k;
  Facts facts;
  Fault fault;
  ASSERT_TRUE(os2::scanfile::LoadScanFile(k, 3, path, facts, fault)) << fault.what;
  const os2::dos::LoadedKernel::Volume& v = k.Drive(3);
  EXPECT_EQ(v.cUnit * v.cSectorUnit * v.cbSector, 4096u + 1 + 3 + 2048 + 4096 + 2048);

  std::string out = P("q.json");
  {
    os2::scanfile::Output o;
    std::string error;
    ASSERT_TRUE(o.Open(out, error));
    os2::scanfile::NcduWriter w(o, "1");
    ASSERT_TRUE(os2::scanfile::ReadScanFile(path, w, facts, fault)) << fault.what;
    ASSERT_TRUE(w.Finish() && o.Commit(error));
  }
  const std::string json = ReadAll(out);
  EXPECT_EQ(json.find("nlink"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"name\":\"h1\",\"asize\":500,\"dsize\":2048}"), std::string::npos) << json;
}

// A scan file that goes bad while its drive is shown: the drive's next selection tells the user
// once, and says it did, so that no second box follows for the same failure.
TEST_F(ScanFiles, AFileGoneBadIsToldOnceAndSaysSo) {
  const std::string good = kHead + "\n[{\"name\":\"/x\"},{\"name\":\"a\",\"dsize\":512}]]";
  std::string path = Write("drive.json", good);
  std::vector<std::string> notices;
  os2::Platform& platform = UseDrives({path}, notices);
  USHORT cur;
  ULONG map;
  ASSERT_EQ(DosQCurDisk(&cur, &map), NO_ERROR);
  ASSERT_EQ(DosSelectDisk(4), NO_ERROR);

  usleep(10000);
  Write("drive.json", good.substr(0, good.size() - 10));
  EXPECT_EQ(DosSelectDisk(4), ERROR_REPORTED);
  EXPECT_EQ(notices.size(), 1u);
  // Unchanged since: nothing new to tell, a plain failure for the caller to show.
  EXPECT_EQ(DosSelectDisk(4), ERROR_INVALID_DRIVE);
  EXPECT_EQ(notices.size(), 1u);
  platform.Reset();
}
