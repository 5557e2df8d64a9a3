// What the line-by-line report readers share: a line of bounded length with the byte it starts
// at, decimal numbers, and %-escapes.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "input.h"
#include "scan_tree.h"

namespace os2::scanfile::lines {

inline constexpr std::size_t kMostLine = 1 << 16;

class Lines {
 public:
  explicit Lines(Input& in) : in_(in) {}
  // The next line without its end into line; false at the end (or a fault: failed()).
  bool Next() {
    line.clear();
    at = in_.Offset();
    tooLong = false;
    int c;
    while ((c = in_.Get()) >= 0 && c != '\n') {
      if (line.size() >= kMostLine) {
        tooLong = true;
        continue;
      }
      line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (c >= 0 || !line.empty()) ++number;
    return c >= 0 || !line.empty();
  }
  bool failed() const { return in_.failed(); }
  const std::string& error() const { return in_.error(); }
  std::string line;
  uint64_t at = 0, number = 0;
  bool tooLong = false;

 private:
  Input& in_;
};

// Sets fault (once) at line l: "line N" with its byte.
inline bool Fail(Fault& fault, const Lines& l, const std::string& what) {
  if (fault.what.empty()) {
    fault.what = l.failed() ? l.error() : "line " + std::to_string(l.number) + ": " + what;
    fault.offset = l.at;
    fault.hasOffset = true;
  }
  return false;
}

// Decimal, below 2^62: no file system holds more.
inline bool Number(std::string_view s, uint64_t& v) {
  if (s.empty() || s.size() > 19) return false;
  v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v < (uint64_t(1) << 62);
}

// %XX decoded (and '+' as a space where plus); false on a bad escape.
inline bool Unescape(std::string_view in, bool plus, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '+' && plus) {
      out.push_back(' ');
    } else if (in[i] != '%') {
      out.push_back(in[i]);
    } else {
      int hi = i + 2 < in.size() ? HexDigit(in[i + 1]) : -1;
      int lo = hi >= 0 ? HexDigit(in[i + 2]) : -1;
      if (lo < 0) return false;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    }
  }
  return true;
}

// "YYYY-MM-DD HH:MM[:SS]" or ISO 8601's "YYYY-MM-DDTHH:MM:SS[.fff]Z", as UTC; 0 for anything
// else: a date is the entry's detail, never a reason to refuse a report.
inline int64_t Date(std::string_view s) {
  auto num = [&](std::size_t at, std::size_t n, int& v) {
    if (at + n > s.size()) return false;
    v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    return true;
  };
  std::tm tm{};
  int y, mo, d, h, mi, sec = 0;
  if (!num(0, 4, y) || s.size() < 16 || s[4] != '-' || !num(5, 2, mo) || s[7] != '-' ||
      !num(8, 2, d) || (s[10] != ' ' && s[10] != 'T') || !num(11, 2, h) || s[13] != ':' ||
      !num(14, 2, mi))
    return 0;
  if (s.size() >= 19 && s[16] == ':' && !num(17, 2, sec)) return 0;
  if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return 0;
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  const time_t t = timegm(&tm);
  return t > 0 ? static_cast<int64_t>(t) : 0;
}

// Sums past 2^62 refused: what the drive's total takes.
inline bool Add(uint64_t& to, uint64_t n) {
  if (n > (uint64_t(1) << 62) - to) return false;
  to += n;
  return true;
}

}  // namespace os2::scanfile::lines
