// A push button whose text is wider than its face.
#include <gtest/gtest.h>

#include <string>

#include "os2/api/os2.h"
#include "tests/support/session.h"

namespace {

class ButtonFit : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = WinCreateWindow(HWND_DESKTOP, WC_STATIC, "", WS_VISIBLE, 0, 0, 400, 300, 0, HWND_TOP, 1,
                           nullptr, nullptr);
  }
  // The pels of a 64 x 20 button showing text, row by row.
  std::string Face(const char* psz) {
    HWND b = WinCreateWindow(top_, WC_BUTTON, psz, WS_VISIBLE, 10, 10, 64, 20, top_, HWND_TOP, 2,
                             nullptr, nullptr);
    s_.RunUntilIdle();
    std::string pels;
    POINTL o = s_.ToNative(b, 0, 0);
    for (int y = 0; y < 20; y++)
      for (int x = 0; x < 64; x++)
        pels += s_.host().PelAt(s_.NativeOf(top_), o.x + x, o.y + y) == 0 ? '#' : '.';
    WinDestroyWindow(b);
    s_.RunUntilIdle();
    return pels;
  }
  os2::test::Session s_;
  HWND top_ = 0;
};

TEST_F(ButtonFit, ALongNameShowsItsBeginningAndAnEllipsis) {
  const std::string name = "google-cloud-sdk";
  const std::string cut = Face(name.c_str());
  // The shortest beginning that shows as the button does (a longer one would be cut again).
  int k = 0;
  for (size_t n = 1; n < name.size() && k == 0; n++)
    if (Face((name.substr(0, n) + "\xE2\x80\xA6").c_str()) == cut) k = (int)n;
  EXPECT_GE(k, 5) << "the name's beginning, as much as fits";
  EXPECT_NE(cut, Face(name.substr(0, k).c_str())) << "the ellipsis is drawn";

  // A whole byte sequence or none: a name of two-byte letters is cut between letters.
  std::string e;
  for (int i = 0; i < 30; i++) e += "\xC3\xA9";
  const std::string ecut = Face(e.c_str());
  bool whole = false;
  for (size_t n = 2; n < e.size() && !whole; n += 2)
    whole = Face((e.substr(0, n) + "\xE2\x80\xA6").c_str()) == ecut;
  EXPECT_TRUE(whole);

  // What fits is shown as it is.
  EXPECT_NE(Face("mid"), Face("mi\xE2\x80\xA6"));
  EXPECT_EQ(Face("mid"), Face("mid"));
}

}  // namespace
