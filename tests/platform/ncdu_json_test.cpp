// ncdu's JSON export read to the byte: an entry means the same however it is written, escapes
// become the bytes they stand for, and entries longer than what the reader holds at once are
// read whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dos_fixture.h"
#include "os2/scanfile/readers.h"

namespace {

using os2::scanfile::Entry;

// Every field of every entry, so that no spelling can change one unseen.
class FullRecorder final : public os2::scanfile::Sink {
 public:
  bool Directory(const Entry& e) override {
    text += "d" + Of(e);
    return true;
  }
  bool File(const Entry& e) override {
    text += "f" + Of(e);
    return true;
  }
  bool End() override {
    text += ")";
    return true;
  }
  static std::string Of(const Entry& e) {
    std::string s = "(" + std::string(e.name) + " a" + std::to_string(e.asize) + " d" +
                    std::to_string(e.dsize) + " n" + std::to_string(e.nlink) + " t" +
                    std::to_string(e.mtime);
    if (e.hasDev) s += " dev" + std::to_string(e.dev);
    if (e.hasIno) s += " ino" + std::to_string(e.ino);
    if (e.hlnkc) s += " hl";
    if (e.notreg) s += " notreg";
    if (e.readError) s += " err";
    if (!e.excluded.empty()) s += " x:" + std::string(e.excluded);
    return s + ")";
  }
  std::string text;
};

class NcduJson : public dostest::DosTree {
 protected:
  // The tree read from a file holding text; false with the fault's text in why.
  bool ReadText(const std::string& text, std::string& tree, std::string& why) {
    const std::string path = P("t.json");
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    FullRecorder r;
    os2::scanfile::Facts facts;
    os2::scanfile::Fault fault;
    const bool ok = os2::scanfile::ReadScanFile(path, r, facts, fault);
    tree = r.text;
    why = os2::scanfile::Describe(fault);
    return ok;
  }
  // The root "/r" holding the given children.
  static std::string Export(const std::string& children) {
    return "[1,2,{\"progname\":\"ncdu\",\"progver\":\"1.18\",\"timestamp\":1700000000},\n"
           "[{\"name\":\"/r\",\"asize\":4096,\"dsize\":4096,\"dev\":2049}" +
           children + "]]\n";
  }
};

TEST_F(NcduJson, AnEntryMeansTheSameHoweverItIsWritten) {
  const std::string want =
      "d(/r a4096 d4096 n0 t0 dev2049)"
      "f(a.txt a123456789 d1234567890123456 n3 t1700000000 ino77 hl notreg)"
      "d(sub a4096 d0 n0 t0 dev44 err x:othfs)))";
  const char* spellings[] = {
      // As ncdu writes it.
      ",\n{\"name\":\"a.txt\",\"asize\":123456789,\"dsize\":1234567890123456,\"ino\":77,"
      "\"hlnkc\":true,\"nlink\":3,\"notreg\":true,\"mtime\":1700000000},\n"
      "[{\"name\":\"sub\",\"asize\":4096,\"dev\":44,\"read_error\":true,\"excluded\":\"othfs\"}]",
      // White space wherever JSON allows it.
      " , { \"name\" : \"a.txt\" , \"asize\" : 123456789 , \"dsize\" :\t1234567890123456 ,"
      "\r\n\"ino\" : 77 , \"hlnkc\" : true , \"nlink\" : 3 , \"notreg\" : true , \"mtime\" : "
      "1700000000 } , [ { \"name\" : \"sub\" , \"asize\" : 4096 , \"dev\" : 44 , "
      "\"read_error\" : true , \"excluded\" : \"othfs\" } ] ",
      // Escapes in keys and values, members in another order, false flags spelled out.
      ",{\"mtime\":1700000000,\"n\\u0061me\":\"a\\u002etxt\",\"notreg\":true,\"nlink\":3,"
      "\"hlnkc\":true,\"ino\":77,\"dsize\":1234567890123456,\"read_error\":false,"
      "\"asize\":123456789},[{\"excluded\":\"oth\\u0066s\",\"read_error\":true,\"dev\":44,"
      "\"asize\":4096,\"name\":\"\\u0073ub\"}]",
      // Members a reader passes by, of every kind, and the extended ones.
      ",{\"name\":\"a.txt\",\"uid\":1000,\"gid\":1000,\"mode\":33188,\"asize\":123456789,"
      "\"future\":{\"x\":[1,-2.5e3,\"s\",null,true]},\"dsize\":1234567890123456,\"ino\":77,"
      "\"hlnkc\":true,\"nlink\":3,\"notreg\":true,\"mtime\":1700000000,\"note\":\"}\"},"
      "[{\"name\":\"sub\",\"asize\":4096,\"dev\":44,\"read_error\":true,\"excluded\":\"othfs\","
      "\"later\":[]}]",
  };
  for (const char* children : spellings) {
    std::string tree, why;
    ASSERT_TRUE(ReadText(Export(children), tree, why)) << children << ": " << why;
    EXPECT_EQ(tree, want) << children;
  }
}

TEST_F(NcduJson, WholeNumbersOfEveryLength) {
  // Up to 2^63 - 1, each as the last member of its entry and before another.
  for (const char* n : {"0", "7", "10", "12345678", "123456789", "999999999999999",
                        "1234567890123456", "12345678901234567", "9223372036854775807"}) {
    std::string tree, why;
    ASSERT_TRUE(ReadText(Export(std::string(",{\"name\":\"f\",\"asize\":") + n +
                                ",\"dsize\":1},{\"name\":\"g\",\"dsize\":" + n + "}"),
                         tree, why))
        << n << ": " << why;
    EXPECT_EQ(tree, "d(/r a4096 d4096 n0 t0 dev2049)f(f a" + std::string(n) + " d1 n0 t0)f(g a0 d" +
                        n + " n0 t0))")
        << n;
  }
}

TEST_F(NcduJson, EscapesBecomeTheirUtf8Bytes) {
  struct Case {
    const char* escape;
    const char* bytes;
  } cases[] = {
      {"\\u00e9", "\xc3\xa9"},
      {"\\u20AC", "\xe2\x82\xac"},
      {"\\ud83d\\ude00", "\xf0\x9f\x98\x80"},  // outside the first plane: a pair
      {"\\uD834\\uDD1E", "\xf0\x9d\x84\x9e"},
      {"\\ud800\\udc00", "\xf0\x90\x80\x80"},  // the first code point past the plane
      {"\\udbff\\udfff", "\xf4\x8f\xbf\xbf"},  // the last there is
      {"\\\"\\\\\\t", "\"\\\t"},
  };
  for (const auto& c : cases) {
    std::string tree, why;
    ASSERT_TRUE(ReadText(Export(std::string(",{\"name\":\"x") + c.escape + "y\"}"), tree, why))
        << c.escape << ": " << why;
    EXPECT_EQ(tree, "d(/r a4096 d4096 n0 t0 dev2049)f(x" + std::string(c.bytes) + "y a0 d0 n0 t0))")
        << c.escape;
  }
}

TEST(EntryNames, ASlashOrNulAnywhereIsRefused) {
  using os2::scanfile::IsEntryName;
  for (std::size_t size = 1; size <= 40; ++size) {
    const std::string plain(size, 'a');
    EXPECT_TRUE(IsEntryName(plain)) << size;
    for (std::size_t at = 0; at < size; ++at)
      for (char bad : {'/', '\0'}) {
        std::string n = plain;
        n[at] = bad;
        EXPECT_FALSE(IsEntryName(n)) << size << " at " << at << " " << int(bad);
      }
  }
  for (const char* n : {".a", "..a", "a.", "\xff\xfe", ".hidden", "-", "a b"})
    EXPECT_TRUE(IsEntryName(n)) << n;
  for (const char* n : {"", ".", ".."}) EXPECT_FALSE(IsEntryName(n)) << n;
  EXPECT_TRUE(IsEntryName(std::string(255, 'x')));
  EXPECT_FALSE(IsEntryName(std::string(256, 'x')));
}

TEST_F(NcduJson, AFaultAmidSoundEntriesIsToldAtItsByte) {
  std::string sound;
  for (int i = 0; i < 100; ++i)
    sound += ",\n{\"name\":\"s" + std::to_string(i) + "\",\"asize\":1,\"dsize\":4096}";
  struct Case {
    const char* entry;
    const char* fault;  // a part of the message
    const char* at;     // the fault lies at the first byte of this in the entry
  } cases[] = {
      {"{\"name\":\"a\nb\",\"asize\":1}", "control character", "\nb"},
      {"{\"name\":\"a\\qb\",\"asize\":1}", "a bad escape", "\\q"},
      {"{\"name\":\"a\\ud800b\",\"asize\":1}", "surrogate", "\\ud800"},
      {"{\"name\":\"a/b\",\"asize\":1}", "a name holding '/'", "{"},
      {"{\"name\":\"..\",\"asize\":1}", "named \"..\"", "{"},
      {"{\"name\":\"a\",\"asize\":-1}", "negative", "-1"},
      {"{\"name\":\"a\",\"asize\":1.5}", "not a whole number", "1.5"},
      {"{\"name\":\"a\",\"dsize\":4e3}", "not a whole number", "4e3"},
      {"{\"name\":\"a\",\"asize\":9223372036854775808}", "too large", "9223"},
      {"{\"name\":\"a\",\"asize\":\"1\"}", "expected a number", "\"1\""},
      {"{\"name\":\"a\",\"hlnkc\":yes}", "true or false", "yes"},
      {"{\"name\":\"a\",\"asize\":1 \"dsize\":1}", "expected ',' or '}'", "\"dsize"},
      {"{\"name\":\"a\",\"asize\":1,}", "expected a string", "}"},
      {"{\"asize\":1,\"dsize\":1}", "without a name", "{"},
      {"{\"name\":3}", "expected a string", "3}"},
  };
  for (const auto& c : cases) {
    const std::string text = Export(sound + ",\n" + c.entry + sound);
    std::string tree, why;
    EXPECT_FALSE(ReadText(text, tree, why)) << c.entry;
    EXPECT_NE(why.find(c.fault), std::string::npos) << c.entry << ": " << why;
    const std::size_t at = text.find(c.entry) + std::string(c.entry).find(c.at);
    EXPECT_NE(why.find("at byte " + std::to_string(at) + ":"), std::string::npos)
        << c.entry << ": " << why;
  }
}

TEST_F(NcduJson, EntriesLongerThanTheReaderHoldsAtOnce) {
  // Members of up to 60 KiB, so that entries, and strings inside them, run across the reader's
  // window and its reads wherever these fall; names with escapes among them.
  std::string children, want = "d(/r a4096 d4096 n0 t0 dev2049)";
  for (unsigned i = 0; i < 200; ++i) {
    const std::string name = "f" + std::to_string(i);
    const std::string escaped = i % 3 ? name : "\\u0066" + name.substr(1);
    children += ",\n{\"name\":\"" + escaped + "\",\"future\":\"" +
                std::string(i * 307 % 61440, 'x') + "\",\"asize\":" + std::to_string(i * 1000003) +
                ",\"dsize\":4096}";
    want += "f(" + name + " a" + std::to_string(i * 1000003) + " d4096 n0 t0)";
  }
  std::string tree, why;
  ASSERT_TRUE(ReadText(Export(children), tree, why)) << why;
  EXPECT_EQ(tree, want + ")");
}

}  // namespace
