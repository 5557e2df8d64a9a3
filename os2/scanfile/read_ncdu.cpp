// ncdu's JSON export: [1, MINOR, {metadata}, [INFO, CHILD...]]. Names are the file system's
// bytes, so any byte but the ones JSON escapes is taken as it stands, valid UTF-8 or not.
// Nearly all of a file is entries as ncdu writes them (plain keys, names without escapes, whole
// numbers): those are read where they lie in the input's window, strings a word at a time;
// anything else from the same place the general way.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "readers.h"

namespace os2::scanfile {

namespace {

constexpr bool kLittle = std::endian::native == std::endian::little;

// Where the plain bytes of a string end in [p, e): at its first '"', '\\' or control byte (or,
// in a name, '/': what a name seen whole here holds then needs no second look), or e.
template <bool kName = false>
const char* PlainEnd(const char* p, const char* e) {
  if constexpr (kLittle) {
    for (; e - p >= 8; p += 8) {
      // A control byte sets its top bit in w - 0x20... as a zero byte does in Zeros.
      const uint64_t w = word::Load(p);
      uint64_t hit = word::Zeros(w ^ word::Bytes('"')) | word::Zeros(w ^ word::Bytes('\\')) |
                     ((w - word::Bytes(0x20)) & ~w & word::kTops);
      if constexpr (kName) hit |= word::Zeros(w ^ word::Bytes('/'));
      if (hit) return p + std::countr_zero(hit) / 8;
    }
  }
  while (p < e && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20 &&
         (!kName || *p != '/'))
    ++p;
  return p;
}

// The keys of an entry a reader needs; the others are passed by.
enum class Key {
  Name,
  Asize,
  Dsize,
  Dev,
  Ino,
  Nlink,
  Mtime,
  Hlnkc,
  Notreg,
  ReadError,
  Excluded,
  Other
};

Key KeyOf(std::string_view k) {
  switch (k.size()) {
    case 3:
      return k == "dev" ? Key::Dev : k == "ino" ? Key::Ino : Key::Other;
    case 4:
      return k == "name" ? Key::Name : Key::Other;
    case 5:
      return k == "asize"   ? Key::Asize
             : k == "dsize" ? Key::Dsize
             : k == "nlink" ? Key::Nlink
             : k == "mtime" ? Key::Mtime
             : k == "hlnkc" ? Key::Hlnkc
                            : Key::Other;
    case 6:
      return k == "notreg" ? Key::Notreg : Key::Other;
    case 8:
      return k == "excluded" ? Key::Excluded : Key::Other;
    case 10:
      return k == "read_error" ? Key::ReadError : Key::Other;
    default:
      return Key::Other;
  }
}

constexpr std::size_t kMostKey = 64, kMostName = 4096 * 4;

// A key's bytes with its '":' as a word holds them, and the masks of its first six and seven.
constexpr uint64_t KeyWord(const char (&s)[8]) {
  uint64_t w = 0;
  for (int i = 6; i >= 0; --i) w = w << 8 | static_cast<unsigned char>(s[i]);
  return w;
}
constexpr uint64_t kSix = 0xffffffffffff, kSeven = 0xffffffffffffff;
constexpr uint64_t kNameKey = KeyWord("name\":\0"), kAsizeKey = KeyWord("asize\":"),
                   kDsizeKey = KeyWord("dsize\":");

constexpr uint64_t kTens[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The value of the decimal digits that begin the eight bytes at p, and how many they are (k).
uint64_t Digits(const char* p, std::size_t& k) {
  // '0' to '9' are 0 to 9 once 0x30 is taken away by xor; any other byte is 10 or more, which
  // adding 0x76 carries into its top bit (a carry out of it runs upward only).
  uint64_t x = word::Load(p) ^ word::Bytes('0');
  const uint64_t other = ((x + word::Bytes(0x76)) | x) & word::kTops;
  k = other ? static_cast<std::size_t>(std::countr_zero(other)) / 8 : 8;
  if (k == 0) return 0;
  // The digits to the top of the word, zeros before them, then pairs, fours, eights summed.
  x <<= 8 * (8 - k);
  x = (x & 0x000f000f000f000f) * 10 + ((x >> 8) & 0x000f000f000f000f);
  x = (x & 0x000000ff000000ff) * 100 + ((x >> 16) & 0x000000ff000000ff);
  x = (x & 0x000000000000ffff) * 10000 + ((x >> 32) & 0x000000000000ffff);
  return x;
}

class Parser {
 public:
  Parser(Input& in, Fault& fault) : in_(in), fault_(fault) {}

  bool Fail(const std::string& what, uint64_t at) {
    if (fault_.what.empty()) {
      fault_.what = in_.failed() ? in_.error() : what;
      fault_.offset = at;
      fault_.hasOffset = true;
    }
    return false;
  }
  bool Fail(const std::string& what) { return Fail(what, in_.Offset()); }

  // The next byte that is not white space, not taken; -1 at the end.
  int SkipSpace() {
    while (true) {
      const std::size_t ready = in_.Ready();
      if (ready == 0) return -1;
      const char* p = in_.Here();
      std::size_t n = 0;
      // Bytes above ' ' first: most tokens follow the one before at once.
      while (n < ready && static_cast<unsigned char>(p[n]) <= ' ' &&
             (p[n] == ' ' || p[n] == '\n' || p[n] == '\r' || p[n] == '\t'))
        ++n;
      in_.Take(n);
      if (n < ready) return static_cast<unsigned char>(p[n]);
    }
  }
  bool Expect(char ch, const char* what) {
    const int c = SkipSpace();
    if (c != static_cast<unsigned char>(ch))
      return Fail(c < 0 ? "the file ends early" : std::string("expected ") + what);
    in_.Take(1);
    return true;
  }

  // A string's bytes, escapes decoded; at most most bytes are kept.
  bool String(std::string& out, std::size_t most = 1 << 16) {
    out.clear();
    if (SkipSpace() != '"')
      return Fail(in_.Peek() < 0 ? "the file ends early" : "expected a string");
    in_.Take(1);
    while (true) {
      // The plain bytes of a run at once: what most names are whole.
      const std::size_t ready = in_.Ready();
      const char* p = in_.Here();
      const std::size_t n = static_cast<std::size_t>(PlainEnd(p, p + ready) - p);
      if (n > 0) {
        if (out.size() + n > most)
          return Fail("a string too long", in_.Offset() + most - out.size());
        out.append(p, n);
        if (n < ready && p[n] == '"') {
          in_.Take(n + 1);
          return true;
        }
        in_.Take(n);
      }
      const uint64_t at = in_.Offset();
      int c = in_.Get();
      if (c < 0) return Fail("the file ends inside a string", at);
      if (c == '"') return true;
      if (c < 0x20) return Fail("a control character inside a string", at);
      if (c == '\\') {
        int e = in_.Get();
        switch (e) {
          case '"':
            c = '"';
            break;
          case '\\':
            c = '\\';
            break;
          case '/':
            c = '/';
            break;
          case 'b':
            c = '\b';
            break;
          case 'f':
            c = '\f';
            break;
          case 'n':
            c = '\n';
            break;
          case 'r':
            c = '\r';
            break;
          case 't':
            c = '\t';
            break;
          case 'u': {
            uint32_t u;
            if (!Hex4(u, at)) return false;
            if (u >= 0xD800 && u < 0xDC00) {
              uint32_t lo;
              if (in_.Get() != '\\' || in_.Get() != 'u' || !Hex4(lo, at) || lo < 0xDC00 ||
                  lo >= 0xE000)
                return Fail("a lone surrogate in a \\u escape", at);
              u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            } else if (u >= 0xDC00 && u < 0xE000) {
              return Fail("a lone surrogate in a \\u escape", at);
            }
            if (!PutUtf8(out, u, most)) return Fail("a string too long", at);
            continue;
          }
          default:
            return Fail("a bad escape in a string", at);
        }
      }
      if (out.size() >= most) return Fail("a string too long", at);
      out.push_back(static_cast<char>(c));
    }
  }

  // A JSON number that must be a whole number from 0 to 2^63 - 1.
  bool Unsigned(uint64_t& v) {
    int c = SkipSpace();
    const uint64_t at = in_.Offset();
    if (c == '-') return Fail("a negative size or number", at);
    if (c < '0' || c > '9') return Fail("expected a number", at);
    // Up to 18 digits, read where they lie, cannot pass 2^63: most numbers end within them.
    const std::size_t ready = in_.Ready();
    const char* p = in_.Here();
    std::size_t n = 0;
    v = 0;
    while (n < ready && n < 18 && static_cast<unsigned>(p[n] - '0') < 10)
      v = v * 10 + static_cast<uint64_t>(p[n++] - '0');
    in_.Take(n);
    if (n < ready && n < 18) {
      c = static_cast<unsigned char>(p[n]);
    } else {
      while ((c = in_.Peek()) >= '0' && c <= '9') {
        in_.Get();
        if (v > (static_cast<uint64_t>(INT64_MAX) - static_cast<uint64_t>(c - '0')) / 10)
          return Fail("a number too large", at);
        v = v * 10 + static_cast<uint64_t>(c - '0');
      }
    }
    if (c == '.' || c == 'e' || c == 'E') return Fail("not a whole number", at);
    return true;
  }

  // A number where any JSON number may stand (the metadata's timestamp).
  bool Number(int64_t& v) {
    SkipSpace();
    const uint64_t at = in_.Offset();
    bool neg = false;
    if (in_.Peek() == '-') {
      neg = true;
      in_.Get();
    }
    uint64_t u = 0;
    int c;
    bool digits = false;
    while ((c = in_.Peek()) >= '0' && c <= '9') {
      in_.Get();
      digits = true;
      if (u < (uint64_t(1) << 62)) u = u * 10 + static_cast<uint64_t>(c - '0');
    }
    if (!digits) return Fail("expected a number", at);
    if (c == '.') {
      in_.Get();
      while ((c = in_.Peek()) >= '0' && c <= '9') in_.Get();
    }
    if (c == 'e' || c == 'E') {
      in_.Get();
      if (in_.Peek() == '+' || in_.Peek() == '-') in_.Get();
      if (in_.Peek() < '0' || in_.Peek() > '9') return Fail("a bad number", at);
      while ((c = in_.Peek()) >= '0' && c <= '9') in_.Get();
    }
    v = neg ? -static_cast<int64_t>(u) : static_cast<int64_t>(u);
    return true;
  }

  bool Bool(bool& v) {
    SkipSpace();
    const uint64_t at = in_.Offset();
    const std::size_t ready = in_.Fill(5);
    if (ready >= 4 && std::memcmp(in_.Here(), "true", 4) == 0) {
      in_.Take(4);
      return v = true, true;
    }
    if (ready >= 5 && std::memcmp(in_.Here(), "false", 5) == 0) {
      in_.Take(5);
      return v = false, true;
    }
    return Fail("expected true or false", at);
  }

  bool Word(const char* w) {
    if (in_.Peek() != static_cast<unsigned char>(w[0])) return false;
    for (const char* p = w; *p; ++p)
      if (in_.Get() != static_cast<unsigned char>(*p)) return false;
    return true;
  }

  // Any value, nested as deep as the file likes (up to kMostDepth), without recursion.
  bool Skip() {
    std::vector<bool> objects;  // per open container: an object, or a list
    std::string scratch;
    while (true) {
      int c = SkipSpace();
      const uint64_t at = in_.Offset();
      if (c == '[' || c == '{') {
        in_.Get();
        if (objects.size() >= kMostDepth) return Fail("values nested too deep", at);
        objects.push_back(c == '{');
        if (SkipSpace() == (c == '[' ? ']' : '}')) {
          in_.Get();
          objects.pop_back();
        } else {
          if (c == '{' && (!String(scratch) || !Expect(':', "':'"))) return false;
          continue;
        }
      } else if (c == '"') {
        if (!String(scratch)) return false;
      } else if (c == 't' || c == 'f') {
        bool b;
        if (!Bool(b)) return false;
      } else if (c == 'n') {
        if (!Word("null")) return Fail("a bad value", at);
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        int64_t n;
        if (!Number(n)) return false;
      } else {
        return Fail(c < 0 ? "the file ends early" : "a bad value", at);
      }
      // After a value: more of the container it is in, or that container's end.
      while (true) {
        if (objects.empty()) return true;
        int d = SkipSpace();
        if (d == ',') {
          in_.Get();
          if (objects.back() && (!String(scratch) || !Expect(':', "':'"))) return false;
          break;
        }
        if (d == (objects.back() ? '}' : ']')) {
          in_.Get();
          objects.pop_back();
          continue;
        }
        return Fail(d < 0 ? "the file ends early" : "expected ',' or the end of a value",
                    in_.Offset());
      }
    }
  }

  // What follows an object's member: ',' before another, or '}' (last) at its end.
  bool MemberEnd(bool& last) {
    const int c = SkipSpace();
    const uint64_t at = in_.Offset();
    if (c >= 0) in_.Take(1);
    last = c == '}';
    if (last || c == ',') return true;
    return Fail(c < 0 ? "the file ends early" : "expected ',' or '}'", at);
  }

  // Values read the general way, from wherever the input stands.
  struct General {
    Parser& r;
    bool Number(uint64_t& v) { return r.Unsigned(v); }
    bool Text(std::string& s, std::size_t most) { return r.String(s, most); }
    bool Name(std::string& s) { return r.String(s, kMostName); }
    bool Flag(bool& v) { return r.Bool(v); }
    bool Date(int64_t& t) {
      // Only a date: one a reader cannot take is passed by, not the file.
      if (int c = r.SkipSpace(); c < '0' || c > '9') return r.Skip();
      uint64_t n;
      if (!r.Unsigned(n)) return false;
      t = static_cast<int64_t>(n);
      return true;
    }
    bool Excluded(std::string& s) {
      // ncdu 1.x writes a string; anything else there still means not entered.
      if (r.SkipSpace() == '"') return r.String(s, 64);
      s = "yes";
      return r.Skip();
    }
    bool Other() { return r.Skip(); }
  };

  // Values as ncdu writes them, read where they lie in the window: strings without escapes,
  // whole numbers of up to 16 digits, true and false. false where one is anything else.
  struct InPlace {
    const char* p;
    const char* end;
    bool Number(uint64_t& v) {
      if (end - p < 17) return false;
      std::size_t k, more = 0;
      v = Digits(p, k);
      if (k == 0) return false;
      if (k == 8) {
        const uint64_t low = Digits(p + 8, more);
        v = v * kTens[more] + low;
      }
      // A digit, '.' or 'e' after these is no ',' or '}': the entry is then read the general way.
      p += k + more;
      return true;
    }
    template <bool kName = false>
    bool Text(std::string& s, std::size_t most) {
      if (*p != '"') return false;
      const char* q = PlainEnd<kName>(p + 1, end);
      if (q == end || *q != '"' || static_cast<std::size_t>(q - p - 1) > most) return false;
      s.assign(p + 1, q);
      p = q + 1;
      return true;
    }
    bool Flag(bool& v) {
      if (end - p >= 5 && std::memcmp(p, "true", 4) == 0) {
        p += 4;
        return v = true, true;
      }
      if (end - p >= 6 && std::memcmp(p, "false", 5) == 0) {
        p += 5;
        return v = false, true;
      }
      return false;
    }
    bool Date(int64_t& t) {
      uint64_t n;
      if (!Number(n)) return false;
      t = static_cast<int64_t>(n);
      return true;
    }
    bool Name(std::string& s) { return Text<true>(s, kMostName); }
    bool Excluded(std::string& s) { return Text(s, 64); }
    // What ncdu -e adds (uid, gid, mode) is numbers.
    bool Other() {
      uint64_t n;
      return Number(n);
    }
  };

  // What each key means, whichever way its value is read.
  template <class Values>
  bool Member(Key k, Entry& e, bool& named, Values& v) {
    uint64_t n;
    switch (k) {
      case Key::Name:
        named = true;
        return v.Name(name_);
      case Key::Asize:
        return v.Number(e.asize);
      case Key::Dsize:
        return v.Number(e.dsize);
      case Key::Dev:
        e.hasDev = true;
        return v.Number(e.dev);
      case Key::Ino:
        e.hasIno = true;
        return v.Number(e.ino);
      case Key::Nlink:
        if (!v.Number(n)) return false;
        e.nlink = n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
        return true;
      case Key::Mtime:
        return v.Date(e.mtime);
      case Key::Hlnkc:
        return v.Flag(e.hlnkc);
      case Key::Notreg:
        return v.Flag(e.notreg);
      case Key::ReadError:
        return v.Flag(e.readError);
      case Key::Excluded:
        return v.Excluded(excluded_);
      case Key::Other:
        return v.Other();
    }
    return false;
  }

  // The rest of an entry after its '{' as ncdu writes one (no white space, keys without
  // escapes, each value in place), read where it lies in the window. false, with nothing
  // taken, where it is anything else or runs past the window: the general way reads it then,
  // and tells what is wrong with it.
  bool Plain(Entry& e, bool& named) {
    if constexpr (!kLittle) return false;
    InPlace v{in_.Here(), in_.Here() + in_.Ready()};
    while (true) {
      // A key's first word: the keys every entry has are matched in it with their '":'.
      if (v.end - v.p < 16 || *v.p != '"') return false;
      const uint64_t w = word::Load(v.p + 1);
      Key k;
      if ((w & kSix) == kNameKey) {
        k = Key::Name;
        v.p += 7;
      } else if ((w & kSeven) == kAsizeKey) {
        k = Key::Asize;
        v.p += 8;
      } else if ((w & kSeven) == kDsizeKey) {
        k = Key::Dsize;
        v.p += 8;
      } else {
        const char* q =
            PlainEnd(v.p + 1, v.p + 1 + std::min<std::ptrdiff_t>(v.end - v.p - 1, kMostKey + 2));
        if (q - v.p - 1 > static_cast<std::ptrdiff_t>(kMostKey) || v.end - q < 2 || q[0] != '"' ||
            q[1] != ':')
          return false;
        k = KeyOf({v.p + 1, static_cast<std::size_t>(q - v.p - 1)});
        v.p = q + 2;
      }
      if (!Member(k, e, named, v) || v.p == v.end) return false;
      if (*v.p == '}') break;
      if (*v.p++ != ',') return false;
    }
    in_.Take(static_cast<std::size_t>(v.p + 1 - in_.Here()));
    return true;
  }

  // INFO: the keys a reader needs; the others are passed by.
  bool Info(Entry& e, uint64_t& at) {
    const int c = SkipSpace();
    at = in_.Offset();
    if (c != '{') return Fail(c < 0 ? "the file ends early" : "expected an entry's '{'");
    in_.Take(1);
    // A whole entry as ncdu writes one, in one piece.
    in_.Fill(Input::kWindow);
    e = Entry{};
    excluded_.clear();
    bool named = false;
    plainName_ = Plain(e, named);
    if (plainName_) return Named(e, named, at);
    e = Entry{};
    excluded_.clear();
    named = false;
    if (SkipSpace() == '}') {
      in_.Take(1);
      return Fail("an entry without a name", at);
    }
    General v{*this};
    while (true) {
      if (!String(key_, kMostKey) || !Expect(':', "':'")) return false;
      bool last;
      if (!Member(KeyOf(key_), e, named, v) || !MemberEnd(last)) return false;
      if (last) break;
    }
    return Named(e, named, at);
  }
  bool Named(Entry& e, bool named, uint64_t at) {
    if (!named) return Fail("an entry without a name", at);
    e.name = name_;
    e.excluded = excluded_;
    return true;
  }

  bool Tree(Sink& sink, Facts& facts) {
    if (!Expect('[', "'[' (the root directory)")) return false;
    std::size_t depth = 1;
    Entry e;
    uint64_t at;
    if (!Info(e, at)) return false;
    facts.root = name_;
    if (!sink.Directory(e)) return Fail(sink.why(), at);
    while (depth > 0) {
      int c = SkipSpace();
      const uint64_t here = in_.Offset();
      if (c == ']') {
        in_.Take(1);
        --depth;
        if (!sink.End()) return Fail(sink.why(), here);
        continue;
      }
      if (c != ',') return Fail(c < 0 ? "the file ends early" : "expected ',' or ']'", here);
      in_.Take(1);
      c = SkipSpace();
      bool dir = c == '[';
      if (dir) {
        in_.Take(1);
        // The root is no level of its own: a chain of kMostDepth directories below it is what a
        // scan walks and exports.
        if (++depth > kMostDepth + 1)
          return Fail("directories nested deeper than " + std::to_string(kMostDepth) + " levels");
      } else if (c != '{') {
        return Fail(c < 0 ? "the file ends early" : "expected an entry or a directory");
      }
      if (!Info(e, at)) return false;
      if (!(plainName_ ? IsEntryShape(e.name) : IsEntryName(e.name)))
        return Fail(BadName(e.name), at);
      if (!(dir ? sink.Directory(e) : sink.File(e))) return Fail(sink.why(), at);
    }
    return true;
  }

  static std::string BadName(std::string_view n) {
    if (n.empty()) return "an entry with an empty name";
    if (n == "." || n == "..") return "an entry named \"" + std::string(n) + "\"";
    if (n.size() > 255) return "a name longer than 255 bytes";
    if (n.find('/') != std::string_view::npos) return "a name holding '/'";
    return "a name holding a NUL";
  }

  bool Read(Sink& sink, Facts& facts) {
    facts.format = "ncdu JSON";
    uint64_t major;
    if (!Expect('[', "'['")) return false;
    const uint64_t atMajor = in_.Offset();
    if (!Unsigned(major)) return false;
    if (major != 1) return Fail("major version " + std::to_string(major) + ", not 1", atMajor);
    uint64_t minor;
    if (!Expect(',', "','") || !Unsigned(minor) || !Expect(',', "','")) return false;
    // The metadata.
    if (SkipSpace() == '{') {
      in_.Get();
      if (SkipSpace() == '}') {
        in_.Get();
      } else {
        while (true) {
          if (!String(key_, 64) || !Expect(':', "':'")) return false;
          bool ok;
          if (key_ == "progname" && SkipSpace() == '"') {
            ok = String(facts.progname, 256);
          } else if (key_ == "progver" && SkipSpace() == '"') {
            ok = String(facts.progver, 256);
          } else if (key_ == "timestamp" && SkipSpace() != '"') {
            ok = Number(facts.timestamp);
          } else {
            ok = Skip();
          }
          bool last;
          if (!ok || !MemberEnd(last)) return false;
          if (last) break;
        }
      }
    } else if (!Skip()) {
      return false;
    }
    if (!Expect(',', "','") || !Tree(sink, facts)) return false;
    // Whatever a later version adds after the tree is passed by.
    while (SkipSpace() == ',') {
      in_.Get();
      if (!Skip()) return false;
    }
    if (!Expect(']', "']'")) return false;
    if (SkipSpace() >= 0) return Fail("more after the end");
    if (in_.failed()) return Fail(in_.error());
    return true;
  }

 private:
  bool Hex4(uint32_t& u, uint64_t at) {
    u = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = HexDigit(in_.Get());
      if (d < 0) return Fail("a bad \\u escape", at);
      u = u * 16 + static_cast<uint32_t>(d);
    }
    return true;
  }
  static bool PutUtf8(std::string& out, uint32_t u, std::size_t most) {
    char b[4];
    std::size_t n;
    if (u < 0x80) {
      b[0] = static_cast<char>(u);
      n = 1;
    } else if (u < 0x800) {
      b[0] = static_cast<char>(0xC0 | (u >> 6));
      b[1] = static_cast<char>(0x80 | (u & 0x3F));
      n = 2;
    } else if (u < 0x10000) {
      b[0] = static_cast<char>(0xE0 | (u >> 12));
      b[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      b[2] = static_cast<char>(0x80 | (u & 0x3F));
      n = 3;
    } else {
      b[0] = static_cast<char>(0xF0 | (u >> 18));
      b[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      b[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      b[3] = static_cast<char>(0x80 | (u & 0x3F));
      n = 4;
    }
    if (out.size() + n > most) return false;
    out.append(b, n);
    return true;
  }

  Input& in_;
  Fault& fault_;
  std::string key_, name_, excluded_;
  bool plainName_ = false;  // name_ was read in place: it holds no '/', NUL or control byte
};

}  // namespace

bool ReadNcduJson(Input& in, Sink& sink, Facts& facts, Fault& fault) {
  Parser p(in, fault);
  return p.Read(sink, facts);
}

}  // namespace os2::scanfile
