// The drive table's texts in the platform's proportional face: every title, label and figure
// inside its box, every character drawn from a face that has it.
#include <functional>
#include <regex>

#include "main_window_fixture.h"
#include "os2/platform.h"
#include "os2/pmgpi/font.h"
#include "os2/pmgpi/gpi_state.h"
#include "os2/text/utf8.h"

namespace drives_test {
namespace {

os2::test::Session::Options DefaultFace() {
  os2::test::Session::Options o;
  o.fontFamily = "";
  return o;
}

int Width(const std::string& s) {
  return os2::gpi::TextWidth(s.c_str(), static_cast<int>(s.size()));
}

struct Case {
  const char* label;  // as the file system has it
  const char* shown;  // what the table holds: at most 11 bytes, whole characters
};

class TextFit : public MainWindow, public testing::WithParamInterface<Case> {
 protected:
  TextFit() : MainWindow(DefaultFace()) {}

  // The right edge of a header's interior: its border is the last column.
  int Inside(USHORT id) {
    Place p = PlaceOf(WinWindowFromID(hwndClient, id));
    return p.x + p.cx - 2;
  }
  static void ExpectShown(const std::string& s) {
    os2::gpi::FontSet& fonts = os2::Platform::Get().gpi().Fonts();
    for (char32_t cp : os2::text::DecodeBytes(s.data(), s.size()))
      EXPECT_FALSE(fonts.Get(cp).missing()) << std::hex << static_cast<unsigned>(cp);
  }
};

TEST_P(TextFit, TitlesLabelsAndFiguresStayInsideTheirBoxes) {
  const Case c = GetParam();
  AddDrive(3, 8, 500000, 120000, c.label);  // 2 GB: seven-digit figures
  AddDrive(4, 1, 4000, 3000);
  Open();
  ASSERT_EQ(std::string(adrv[3].szVolume), c.shown);
  const os2::gpi::FontInfo fi = os2::gpi::DefaultFont();

  for (USHORT id : {ID_HDR_VOLUME, ID_HDR_BLOCK, ID_HDR_KB}) {
    const std::string title = Text(WinWindowFromID(hwndClient, id));
    SCOPED_TRACE(title);
    EXPECT_LE(PlaceOf(WinWindowFromID(hwndClient, id)).x + fi.cxEm / 2 + Width(title), Inside(id));
  }

  StartJournal();
  SetClientWidth(900);
  const std::regex text(R"re(GpiCharStringAt\(\((\d+), (-?\d+)\), \d+, "(.*)"\))re");
  const std::regex cell(R"re(WinDrawText\(-1, "(.*)", \{(\d+), (-?\d+), (\d+), (-?\d+)\}.*)re");
  int texts = 0, cells = 0;
  for (const std::string& call : Journal()) {
    std::smatch m;
    if (std::regex_match(call, m, text)) {
      ++texts;
      const int x = std::stoi(m[1]);
      const std::string t = m[3];
      USHORT id =
          x < PlaceOf(WinWindowFromID(hwndClient, ID_HDR_BLOCK)).x ? ID_HDR_VOLUME : ID_HDR_BLOCK;
      EXPECT_LE(x + Width(t), Inside(id)) << call;
      ExpectShown(t);
    } else if (std::regex_match(call, m, cell)) {
      ++cells;
      const std::string t = m[1];
      const int left = std::stoi(m[2]), right = std::stoi(m[4]);
      const std::string figure = t.substr(t.find_first_not_of(' '));
      EXPECT_GE(right - Width(figure), left) << call;
      EXPECT_LE(right, Inside(ID_HDR_KB) + 1) << call;
    }
  }
  EXPECT_EQ(texts, 4);
  EXPECT_EQ(cells, 6);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, TextFit,
    testing::Values(Case{"MY_PASSPORT", "MY_PASSPORT"}, Case{"BACKUP_2024", "BACKUP_2024"},
                    Case{"Windows 10X", "Windows 10X"}, Case{"Ελληνικά", "Ελλην"},
                    Case{"日本語ラベル", "日本語"},
                    Case{"\xF0\x9F\x98\x80 photos", "\xF0\x9F\x98\x80 photos"}));

// The About box in the proportional face: dialog units of its mean character width and its
// line, every text inside its window, the icon at the system size inside the box.
class AboutFit : public MainWindow {
 protected:
  AboutFit() : MainWindow(DefaultFace()) {}
};

TEST_F(AboutFit, TextsAndIconStayInsideTheBox) {
  Open();
  Place frame{};
  std::vector<std::pair<std::string, Place>> items;
  HWND hwndBox = NULLHANDLE;
  s.OnModal([&](HWND hwnd) {
    if (hwndBox != NULLHANDLE) return;
    hwndBox = hwnd;
    frame = PlaceOf(hwnd);
    for (HWND h = WinQueryWindow(hwnd, QW_TOP, FALSE); h; h = WinQueryWindow(h, QW_NEXT, FALSE))
      items.emplace_back(Text(h), PlaceOf(h));
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
  });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, hwndClient, ABOUTDLGPROC, NULLHANDLE, IDD_ABOUT, NULL), 1);
  const os2::gpi::FontInfo fi = os2::gpi::DefaultFont();
  EXPECT_EQ(frame.cx, 160 * fi.cxAverage / 4);
  EXPECT_EQ(frame.cy, 88 * fi.cyCell() / 8);
  ASSERT_EQ(items.size(), 7u);
  for (const auto& [text, place] : items) {
    SCOPED_TRACE(text);
    EXPECT_LE(place.x + place.cx, frame.cx);
    EXPECT_LE(place.y + place.cy, frame.cy);
    if (text == "#301") {
      EXPECT_EQ(place.cx, 32);
      EXPECT_EQ(place.cy, 32);
    } else {
      EXPECT_LE(Width(text), place.cx);
    }
  }
}

}  // namespace
}  // namespace drives_test
