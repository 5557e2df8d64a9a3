// What the scan-file tests share: a sink that writes the tree it is given as one line, and a
// temporary directory to write scan files into and read them back from.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dos_fixture.h"
#include "os2/scanfile/output.h"
#include "os2/scanfile/readers.h"
#include "os2/scanfile/scan_tree.h"

namespace scantest {

// The tree as one line of text: d(name) ... ) for directories, f(name) for files, with the
// figures that were given.
class Recorder final : public os2::scanfile::Sink {
 public:
  bool Directory(const os2::scanfile::Entry& e) override {
    text += "d" + Of(e);
    return true;
  }
  bool File(const os2::scanfile::Entry& e) override {
    text += "f" + Of(e);
    ++files;
    return true;
  }
  bool End() override {
    text += ")";
    return true;
  }
  static std::string Of(const os2::scanfile::Entry& e) {
    std::string s = "(" + std::string(e.name);
    if (e.asize) s += " a" + std::to_string(e.asize);
    if (e.dsize) s += " d" + std::to_string(e.dsize);
    if (e.hasDev) s += " dev" + std::to_string(e.dev);
    if (e.hlnkc) s += " ino" + std::to_string(e.ino);
    if (e.nlink) s += " n" + std::to_string(e.nlink);
    if (e.readError) s += " err";
    if (e.notreg) s += " notreg";
    if (!e.excluded.empty()) s += " x:" + std::string(e.excluded);
    return s + ")";
  }
  std::string text;
  unsigned long long files = 0;
};

// Scan files written into the test's temporary directory, as given or through the export's
// own output (so compressed as their names say), and read back by the readers.
class ScanFileTree : public dostest::DosTree {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string p = P(name);
    FILE* f = std::fopen(p.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }
  std::string WriteVia(const std::string& name, const std::string& bytes) {
    os2::scanfile::Output out;
    std::string error;
    EXPECT_TRUE(out.Open(P(name), error)) << error;
    out.Write(bytes);
    EXPECT_TRUE(out.Commit(error)) << error;
    return P(name);
  }
  static bool Read(const std::string& path, os2::scanfile::Sink& sink, os2::scanfile::Facts& facts,
                   os2::scanfile::Fault& fault) {
    return os2::scanfile::ReadScanFile(path, sink, facts, fault);
  }
};

}  // namespace scantest
