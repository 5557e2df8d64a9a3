// Sizes and shares as text: three significant figures in binary units, shares to one decimal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sizes/format.h"

namespace {

std::string Size(ULONGLONG cb) {
  char sz[32];
  FormatSize(cb, sz, sizeof sz);
  return sz;
}

TEST(SizeText, ThreeSignificantFiguresInBinaryUnits) {
  const ULONGLONG KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024, TiB = GiB * 1024;
  const struct {
    ULONGLONG cb;
    const char* psz;
  } aCases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1.00 KiB"},
      {1536, "1.50 KiB"},
      {10 * GiB, "10.0 GiB"},
      {1ull << 63, "8.00 EiB"},
      {0xFFFFFFFFFFFFFFFFull, "16.0 EiB"},
      {96 * KiB, "96.0 KiB"},
      {812 * MiB, "812 MiB"},
      {4520000000ull, "4.21 GiB"},
      // Each change of decimals and of unit happens where the rounded figure gets too long.
      {10229, "9.99 KiB"},    // 9.989...
      {10234, "9.99 KiB"},    // 9.994...
      {10235, "10.0 KiB"},    // 9.995... rounds to 10.00: one decimal fewer
      {102348, "99.9 KiB"},   // 99.949...
      {102349, "100 KiB"},    // 99.950...
      {1047551, "1023 KiB"},  // 1022.99...
      {1048063, "1023 KiB"},  // 1023.49...
      {1048064, "1.00 MiB"},  // 1023.5 KiB rounds to 1024 KiB: the next unit
      {MiB - 1, "1.00 MiB"},
      {MiB, "1.00 MiB"},
      {GiB - 1, "1.00 GiB"},
      {GiB - MiB / 2, "1.00 GiB"},
      {GiB - MiB / 2 - 1, "1023 MiB"},
      {TiB - 1, "1.00 TiB"},
      {(1ull << 60) - 1, "1.00 EiB"},
  };
  for (const auto& c : aCases) EXPECT_EQ(Size(c.cb), c.psz) << c.cb;
}

TEST(SizeText, SharesToOneDecimal) {
  const struct {
    ULONGLONG cPart, cWhole;
    const char* psz;
  } aCases[] = {
      {342, 1000, "34.2 %"}, {96, 1024, "9.4 %"},
      {1, 3, "33.3 %"},      {2, 3, "66.7 %"},
      {0, 5, "0.0 %"},       {5, 5, "100.0 %"},
      {0, 0, "0.0 %"},       {1, 20001, "0.0 %"},
      {1, 2000, "0.1 %"},    {1ull << 62, 1ull << 63, "50.0 %"},
  };
  for (const auto& c : aCases) {
    char sz[32];
    FormatShare(c.cPart, c.cWhole, sz, sizeof sz);
    EXPECT_EQ(std::string(sz), c.psz) << c.cPart << " of " << c.cWhole;
  }
}

TEST(SizeText, NeverPastTheBuffer) {
  char sz[8];
  memset(sz, 'x', sizeof sz);
  FormatSize(4520000000ull, sz, 5);
  EXPECT_STREQ(sz, "4.21");
  EXPECT_EQ(sz[5], 'x');
}

}  // namespace
