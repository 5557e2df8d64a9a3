// QDirStat's cache file: a header line, then one line per entry (type, path or name, size,
// mtime, optional "blocks:" and "links:"), directories by absolute path, depth first, with the
// files of a directory after its line by name. It holds no inode numbers: a file of several
// links counts its share at each link, its length as its blocks.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "readers.h"
#include "report_lines.h"

namespace os2::scanfile {

namespace {

bool SameWord(std::string_view a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

// Decimal or 0x hex, with QDirStat's K, M or G for sizes; below 2^63.
bool ParseNumber(std::string_view s, bool units, uint64_t& v) {
  unsigned base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  unsigned shift = 0;
  if (units && !s.empty()) {
    char u = static_cast<char>(s.back() | 0x20);
    if (base == 10 && (u == 'k' || u == 'm' || u == 'g')) {
      shift = u == 'k' ? 10 : u == 'm' ? 20 : 30;
      s.remove_suffix(1);
    }
  }
  if (s.empty()) return false;
  v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0 || static_cast<unsigned>(d) >= base) return false;
    if (v > (static_cast<uint64_t>(INT64_MAX) - static_cast<unsigned>(d)) / base) return false;
    v = v * base + static_cast<unsigned>(d);
  }
  if (shift && v > (static_cast<uint64_t>(INT64_MAX) >> shift)) return false;
  v <<= shift;
  return true;
}

class Reader {
 public:
  Reader(Input& in, Sink& sink, Facts& facts, Fault& fault)
      : in_(in), sink_(sink), facts_(facts), fault_(fault) {}

  bool Fail(const std::string& what) {
    if (fault_.what.empty()) {
      fault_.what = in_.failed() ? in_.error() : what;
      fault_.offset = lineAt_;
      fault_.hasOffset = true;
    }
    return false;
  }

  // The next line without its end, where it lies in the input's buffer when it fits there
  // whole; false at the end of the file.
  bool Line() {
    lineAt_ = in_.Offset();
    std::size_t n = in_.Ready();
    const char* h = in_.Here();
    auto* nl = static_cast<const char*>(n ? std::memchr(h, '\n', n) : nullptr);
    if (!nl && n < Input::kWindow) {
      n = in_.Fill(Input::kWindow);
      h = in_.Here();
      nl = static_cast<const char*>(n ? std::memchr(h, '\n', n) : nullptr);
    }
    if (nl || n < Input::kWindow) {
      // A line that ends here, or the last one, without its end (or the input failed).
      if (n == 0) return false;
      const std::size_t size = nl ? static_cast<std::size_t>(nl - h) : n;
      line_ = std::string_view(h, std::min(size, lines::kMostLine));
      if (size > lines::kMostLine) return TooLong(lines::kMostLine);
      in_.Take(size + (nl ? 1 : 0));
    } else {
      // Longer than the window: gathered piece by piece.
      spill_.clear();
      while ((n = in_.Ready()) > 0) {
        h = in_.Here();
        nl = static_cast<const char*>(std::memchr(h, '\n', n));
        std::size_t take = nl ? static_cast<std::size_t>(nl - h) : n;
        const bool over = spill_.size() + take > lines::kMostLine;
        if (over) take = lines::kMostLine - spill_.size();
        spill_.append(h, take);
        line_ = spill_;
        if (over) return TooLong(take);
        in_.Take(take + (nl ? 1 : 0));
        if (nl) break;
      }
    }
    if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
    return true;
  }

  // A line's first kMostLine bytes are taken, the rest left; the reading stops at it.
  bool TooLong(std::size_t taking) {
    in_.Take(taking);
    tooLong_ = true;
    return true;
  }

  bool Read() {
    facts_.format = "QDirStat cache";
    if (!Line() || line_.size() < 2 || line_[0] != '[') return Fail("not a QDirStat cache file");
    {
      // "[qdirstat 1.0 cache file]"; kdirstat's is the same.
      Fields(line_.substr(1));
      const std::vector<std::string_view>& w = fields_;
      if (w.size() != 4 || !(SameWord(w[0], "qdirstat") || SameWord(w[0], "kdirstat")) ||
          w[2] != "cache" || w[3] != "file]")
        return Fail("not a QDirStat cache file");
      facts_.progname = std::string(w[0]);
      facts_.progver = std::string(w[1]);
    }
    while (Line()) {
      if (tooLong_) return Fail("a line longer than 64 KiB");
      std::size_t first = line_.find_first_not_of(" \t");
      if (first == std::string_view::npos || line_[first] == '#') continue;
      Fields(line_);
      if (!Entry(fields_)) return false;
    }
    if (in_.failed()) return Fail(in_.error());
    if (!rooted_) return Fail("no directory in the file");
    while (!ends_.empty()) {
      ends_.pop_back();
      if (!sink_.End()) return Fail(sink_.why());
    }
    return true;
  }

 private:
  // The line's fields, in a vector kept from line to line.
  void Fields(std::string_view l) {
    std::vector<std::string_view>& w = fields_;
    w.clear();
    // A byte at a time by hand: find_first_of looks for each of its bytes at every byte.
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const std::size_t n = l.size();
    std::size_t i = 0;
    while (true) {
      while (i < n && blank(l[i])) ++i;
      if (i == n) break;
      std::size_t j = i + 1;
      while (j < n && !blank(l[j])) ++j;
      w.push_back(l.substr(i, j - i));
      i = j;
    }
  }

  bool Entry(const std::vector<std::string_view>& w) {
    if (w.size() < 4) return Fail("an entry of fewer than four fields");
    const std::string_view type = w[0];
    const bool dir = SameWord(type, "D");
    if (!dir && !SameWord(type, "F") && !SameWord(type, "L") && !SameWord(type, "BlockDev") &&
        !SameWord(type, "CharDev") && !SameWord(type, "FIFO") && !SameWord(type, "Socket"))
      return Fail("an entry of unknown type \"" + std::string(type.substr(0, 32)) + "\"");
    if (!lines::Unescape(w[1], false, path_)) return Fail("a bad %-escape in a path");
    scanfile::Entry e;
    uint64_t mtime, blocks = 0, links = 0;
    bool hasBlocks = false;
    if (!ParseNumber(w[2], true, e.asize)) return Fail("a bad size");
    if (!ParseNumber(w[3], false, mtime)) return Fail("a bad mtime");
    e.mtime = mtime > uint64_t(INT64_MAX) ? 0 : static_cast<int64_t>(mtime);
    for (std::size_t i = 4; i < w.size(); i += 2) {
      if (i + 1 == w.size()) return Fail("a field without its value");
      if (SameWord(w[i], "blocks:")) {
        if (!ParseNumber(w[i + 1], false, blocks) || blocks > (uint64_t(INT64_MAX) >> 9))
          return Fail("a bad block count");
        hasBlocks = true;
      } else if (SameWord(w[i], "links:")) {
        if (!ParseNumber(w[i + 1], false, links)) return Fail("a bad link count");
      }
      // Fields a later version adds are passed by.
    }
    e.dsize = hasBlocks ? blocks * 512 : e.asize;
    e.notreg = !dir && !SameWord(type, "F");
    if (!dir && links > 1) {
      e.nlink = links > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(links);
      // The share of one link, to the byte, in the length as in the space: the links are not
      // told apart, so each counts its share and the file's N shares add up to the file.
      e.dsize /= links;
      e.asize /= links;
    }
    std::string_view name;
    if (dir || path_[0] == '/') {
      if (path_[0] != '/') return Fail("a directory without an absolute path");
      std::string_view p(path_);
      while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
      if (dir && !rooted_) {
        rooted_ = true;
        facts_.root = std::string(p);
        cur_ = facts_.root;
        ends_.push_back(cur_.size());
        e.name = p;
        if (!sink_.Directory(e)) return Fail(sink_.why());
        return true;
      }
      std::size_t slash = p.rfind('/');
      std::string_view parent = p.substr(0, slash == 0 ? 1 : slash);
      name = p.substr(slash + 1);
      if (dir) {
        // Up to the directory this one lies in.
        while (!ends_.empty() && cur_ != parent) {
          ends_.pop_back();
          cur_.resize(ends_.empty() ? 0 : ends_.back());
          if (!sink_.End()) return Fail(sink_.why());
        }
        if (ends_.empty()) return Fail("a directory not inside the one before it");
        if (ends_.size() > kMostDepth)  // the root's among them
          return Fail("directories nested deeper than " + std::to_string(kMostDepth) + " levels");
      } else if (ends_.empty() || cur_ != parent) {
        return Fail("a file not in the directory before it");
      }
    } else {
      if (ends_.empty()) return Fail("a file before any directory");
      name = path_;
    }
    if (!IsEntryName(name)) return Fail("a bad name");
    e.name = name;
    if (dir) {
      if (cur_ != "/") cur_ += '/';
      cur_ += name;
      ends_.push_back(cur_.size());
      e.name = std::string_view(cur_).substr(cur_.size() - name.size());
      if (!sink_.Directory(e)) return Fail(sink_.why());
    } else if (!sink_.File(e)) {
      return Fail(sink_.why());
    }
    return true;
  }

  Input& in_;
  Sink& sink_;
  Facts& facts_;
  Fault& fault_;
  std::string_view line_;  // valid until the next line is read
  std::string spill_, path_;
  std::vector<std::string_view> fields_;
  uint64_t lineAt_ = 0;
  bool tooLong_ = false;
  bool rooted_ = false;
  // The innermost directory open, by path, and where each open one's path ends in it.
  std::string cur_;
  std::vector<std::size_t> ends_;
};

}  // namespace

bool ReadQDirStat(Input& in, Sink& sink, Facts& facts, Fault& fault) {
  return Reader(in, sink, facts, fault).Read();
}

}  // namespace os2::scanfile
