// Writes a synthetic scan file of N entries shaped like a real file system, for timing and
// sizing the opening of scan files against ncdu -f and gdu -f: sizes log-normal (a median of
// 4 KiB, a long tail), about 14 % directories, 1 % second links to a file, names of 5 to 40
// bytes with some not ASCII. The same seed gives the same file. --dirs F makes about that share
// of the entries directories, each with fewer children (a system's tree: most entries
// directories).
//
//   make_scanfile [--dirs F] N FILE [SEED]
//                 FILE: .json, .json.gz, .json.zst (ncdu JSON), .ncdu (binary), .cache or
//                 .cache.gz (QDirStat's cache)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "os2/scanfile/export.h"
#include "os2/scanfile/output.h"
#include "os2/scanfile/write_ncdubin.h"

namespace {

using os2::scanfile::Entry;

class Shape {
 public:
  Shape(uint64_t n, uint64_t seed, double dirs, os2::scanfile::Sink& sink)
      : n_(n),
        dirs_(dirs),
        // Fewer than one subdirectory a directory on average, so that each subtree ends.
        kids_(1.0 / (1.0 + std::min(6.4, 0.95 / dirs))),
        rng_(seed),
        sink_(sink) {}

  bool Run() {
    Entry root;
    root.name = "/synthetic";
    root.asize = root.dsize = 4096;
    root.hasDev = true;
    root.dev = 2049;
    if (!sink_.Directory(root)) return false;
    ++made_;
    // The root takes new subtrees until the count is reached; below it, a little fewer than
    // one subdirectory a directory on average, so that each subtree ends.
    while (made_ < n_)
      if (!Child(1)) return false;
    return sink_.End();
  }

 private:
  bool Child(unsigned depth) {
    std::uniform_real_distribution<double> u(0, 1);
    if (u(rng_) < dirs_ && depth < 40) return Dir(depth);
    return File();
  }

  bool Dir(unsigned depth) {
    Entry e;
    name_ = Name();
    e.name = name_;
    e.asize = e.dsize = 4096;
    if (!sink_.Directory(e)) return false;
    ++made_;
    // Children: geometric, a mean of 6.4 (0.9 of them directories) at 14 % directories.
    std::geometric_distribution<unsigned> kids(kids_);
    unsigned k = kids(rng_);
    for (unsigned i = 0; i < k && made_ < n_; ++i)
      if (!Child(depth + 1)) return false;
    return sink_.End();
  }

  bool File() {
    std::uniform_real_distribution<double> u(0, 1);
    Entry e;
    name_ = Name();
    e.name = name_;
    if (!pending_.empty() && u(rng_) < 0.006) {
      // The second name of an inode met before.
      const Linked l = pending_.back();
      pending_.pop_back();
      e.asize = l.asize;
      e.dsize = l.dsize;
      e.ino = l.ino;
      e.hasIno = e.hlnkc = true;
      e.nlink = 2;
    } else {
      std::lognormal_distribution<double> size(std::log(4096.0), 2.6);
      double s = size(rng_);
      e.asize = s > 1e12 ? uint64_t(1e12) : static_cast<uint64_t>(s);
      e.dsize = (e.asize + 4095) / 4096 * 4096;
      e.ino = ++ino_;
      if (u(rng_) < 0.006 && pending_.size() < 4096) {
        e.hasIno = e.hlnkc = true;
        e.nlink = 2;
        pending_.push_back({e.ino, e.asize, e.dsize});
      }
    }
    ++made_;
    return sink_.File(e);
  }

  // 5 to 40 bytes, unique in its directory by a counter; one in twenty holds letters that are
  // not ASCII.
  std::string Name() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789_-";
    static const char* const kWide[] = {"\xc3\xa9", "\xc3\xbc", "\xc3\xb1", "\xe6\x97\xa5",
                                        "\xd0\xb6"};
    static const char* const kTails[] = {".txt", ".jpg", ".so", ".py", ".log", ".dat", "", ""};
    std::uniform_int_distribution<unsigned> len(5, 40), letter(0, sizeof kLetters - 2), wide(0, 4),
        tail(0, 7), twenty(0, 19);
    std::string n = std::to_string(++seq_);
    const std::string t = kTails[tail(rng_)];
    const unsigned want = len(rng_);
    const bool nonAscii = twenty(rng_) == 0;
    std::string stem;
    while (stem.size() + n.size() + t.size() + 1 < want) {
      if (nonAscii && letter(rng_) < 6)
        stem += kWide[wide(rng_)];
      else
        stem += kLetters[letter(rng_)];
    }
    return stem + "-" + n + t;
  }

  struct Linked {
    uint64_t ino, asize, dsize;
  };
  uint64_t n_, made_ = 0, ino_ = 0, seq_ = 0;
  double dirs_, kids_;
  std::mt19937_64 rng_;
  os2::scanfile::Sink& sink_;
  std::string name_;
  std::vector<Linked> pending_;
};

// QDirStat's cache: a directory's line, then its files' lines, then its subdirectories. The tree
// comes with files and subdirectories mixed, so each directory's text is held until its end,
// its subdirectories' after its files: the whole file in memory, as a generator may.
class QDirStatWriter final : public os2::scanfile::Sink {
 public:
  explicit QDirStatWriter(os2::scanfile::Output& out) : out_(out) {}
  bool Directory(const Entry& e) override {
    Open o;
    o.path = open_.empty()
                 ? std::string(e.name)
                 : open_.back().path + (open_.back().path == "/" ? "" : "/") + std::string(e.name);
    o.text = "D ";
    Escape(o.path, o.text);
    Figures(e, o.text);
    open_.push_back(std::move(o));
    return true;
  }
  bool File(const Entry& e) override {
    std::string& t = open_.back().text;
    t += "F ";
    Escape(e.name, t);
    Figures(e, t);
    return true;
  }
  bool End() override {
    Open o = std::move(open_.back());
    open_.pop_back();
    o.text += o.subs;
    if (!open_.empty()) {
      open_.back().subs += o.text;
      return true;
    }
    return out_.Write("[qdirstat 1.0 cache file]\n") && out_.Write(o.text);
  }

 private:
  struct Open {
    std::string path, text, subs;
  };
  static void Escape(std::string_view n, std::string& to) {
    for (unsigned char c : n) {
      if (c <= ' ' || c == '%' || c == 0x7f) {
        static const char kHex[] = "0123456789ABCDEF";
        to += '%';
        to += kHex[c >> 4];
        to += kHex[c & 15];
      } else {
        to += static_cast<char>(c);
      }
    }
  }
  static void Figures(const Entry& e, std::string& to) {
    char b[96];
    int n = std::snprintf(b, sizeof b, "\t%llu\t0x%llx", static_cast<unsigned long long>(e.asize),
                          static_cast<unsigned long long>(e.mtime > 0 ? e.mtime : 1767225600));
    to.append(b, static_cast<std::size_t>(n));
    // Blocks only where they are fewer than the length takes, as QDirStat writes them.
    if (e.dsize < e.asize) {
      n = std::snprintf(b, sizeof b, "\tblocks: %llu",
                        static_cast<unsigned long long>(e.dsize / 512));
      to.append(b, static_cast<std::size_t>(n));
    }
    if (e.nlink > 1) {
      n = std::snprintf(b, sizeof b, "\tlinks: %u", e.nlink);
      to.append(b, static_cast<std::size_t>(n));
    }
    to += '\n';
  }
  os2::scanfile::Output& out_;
  std::vector<Open> open_;
};

bool IsCacheName(const std::string& path) {
  auto ends = [&](std::string_view t) {
    return path.size() >= t.size() && path.compare(path.size() - t.size(), t.size(), t) == 0;
  };
  return ends(".cache") || ends(".cache.gz");
}

}  // namespace

int main(int argc, char** argv) {
  double dirs = 0.14;
  if (argc >= 3 && std::string(argv[1]) == "--dirs") {
    dirs = std::strtod(argv[2], nullptr);
    argv += 2;
    argc -= 2;
    if (!(dirs > 0 && dirs < 1)) {
      std::fprintf(stderr, "make_scanfile: --dirs takes a share between 0 and 1\n");
      return 2;
    }
  }
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: make_scanfile [--dirs F] N FILE [SEED]\n");
    return 2;
  }
  const uint64_t n = std::strtoull(argv[1], nullptr, 10);
  const std::string path = argv[2];
  const uint64_t seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
  if (n < 1) {
    std::fprintf(stderr, "make_scanfile: N must be 1 or more\n");
    return 2;
  }
  os2::scanfile::Output out;
  std::string error;
  if (!out.Open(path, error)) {
    std::fprintf(stderr, "make_scanfile: %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  os2::scanfile::Facts facts;
  facts.timestamp = 1767225600;
  bool ok;
  if (os2::scanfile::IsBinaryExportName(path)) {
    os2::scanfile::NcduBinWriter w(out);
    ok = Shape(n, seed, dirs, w).Run() && w.Finish();
  } else if (IsCacheName(path)) {
    QDirStatWriter w(out);
    ok = Shape(n, seed, dirs, w).Run();
  } else {
    os2::scanfile::NcduWriter w(out, "bench", &facts);
    ok = Shape(n, seed, dirs, w).Run() && w.Finish();
  }
  if (!ok || !out.Commit(error)) {
    std::fprintf(stderr, "make_scanfile: cannot write %s: %s\n", path.c_str(),
                 error.empty() ? out.error().c_str() : error.c_str());
    return 1;
  }
  return 0;
}
