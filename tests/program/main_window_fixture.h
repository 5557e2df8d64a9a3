// The main window on the headless host, created as the entry routine creates it, over drives of
// the memory kernel. 640 x 480 desktop at 96 dpi: the default font's cell is 8 x 16.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drives/drives.h"
#include "os2/pmgpi/window_side.h"
#include "pie/pie.h"
#include "resources/resources.h"
#include "tests/support/session.h"

namespace drives_test {

using Volume = os2::dos::LoadedKernel::Volume;
using Op = os2::dos::LoadedKernel::Op;

class MainWindow : public testing::Test {
 public:
  explicit MainWindow(const os2::test::Session::Options& options = {}) : s(options) {}

  void SetUp() override {
    ResetDriveTable();
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
  }
  void TearDown() override {
    if (WinIsWindow(hab, hwndFrame)) WinDestroyWindow(hwndFrame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    ResetDriveTable();
  }

  Volume& AddDrive(USHORT d, ULONG cSectorUnit, ULONGLONG cUnit, ULONGLONG cUnitAvail,
                   const std::string& label = "", USHORT cbSector = 512) {
    Volume& v = s.kernel().AddDrive(d);
    v.cSectorUnit = cSectorUnit;
    v.cUnit = cUnit;
    v.cUnitAvail = cUnitAvail;
    v.cbSector = cbSector;
    v.label = label;
    return v;
  }
  // C: and D: of the worked example.
  void AddExampleDrives() {
    AddDrive(3, 4, 10000, 2510, "SYSTEM");
    AddDrive(4, 1, 4000, 3000);
  }

  // The main frame, as the entry routine makes it; the loop is the test's RunUntilIdle. A test
  // may put its own procedure in front of the client's.
  HWND Open(PFNWP pfnClient = WNDPROC) {
    static ULONG flCreateMain = 0x00004C3F;
    HWND hwndClientMain = NULLHANDLE;
    WinRegisterClass(hab, "Orbisect", pfnClient, CS_SIZEREDRAW, 0);
    hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE | WS_CLIPCHILDREN, &flCreateMain,
                                   "Orbisect", NULL, 0, NULLHANDLE, ID_MAIN, &hwndClientMain);
    WinSetWindowText(hwndFrame, "Orbisect");
    WinRegisterClass(hab, "OrbisectPopup", POPUPWNDPROC, CS_SIZEREDRAW, 2);
    s.RunUntilIdle();
    return hwndFrame;
  }

  MRESULT Command(USHORT id) {
    return WinSendMsg(hwndClient, WM_COMMAND, MPFROM2SHORT(id, 0),
                      MPFROM2SHORT(CMDSRC_MENU, FALSE));
  }

  // The client's drawing calls from here on.
  void StartJournal() {
    os2::gpi::SetJournal(hwndClient, true);
    os2::gpi::TakeJournal(hwndClient);
  }
  std::vector<std::string> Journal() { return os2::gpi::TakeJournal(hwndClient); }

  // Resizes the frame so that the client is cx wide and repaints it.
  void SetClientWidth(SHORT cx) {
    SWP swp;
    RECTL rcl;
    WinQueryWindowPos(hwndFrame, &swp);
    WinQueryWindowRect(hwndClient, &rcl);
    WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, (SHORT)(swp.cx + cx - (rcl.xRight - rcl.xLeft)),
                    swp.cy, SWP_SIZE);
    s.RunUntilIdle();
  }

  static SWP Pos(HWND hwnd) {
    SWP swp = {};
    WinQueryWindowPos(hwnd, &swp);
    return swp;
  }
  static std::string Text(HWND hwnd) {
    char sz[300] = "";
    WinQueryWindowText(hwnd, sizeof(sz), sz);
    return sz;
  }

  os2::test::Session s;
  HAB hab = NULLHANDLE;
  HMQ hmq = NULLHANDLE;
  HWND hwndFrame = NULLHANDLE;
};

// Expected place of a child window: x, y, cx, cy in its parent's pels.
struct Place {
  int x, y, cx, cy;
  bool operator==(const Place&) const = default;
};
inline Place PlaceOf(HWND hwnd) {
  SWP swp = {};
  WinQueryWindowPos(hwnd, &swp);
  return {swp.x, swp.y, swp.cx, swp.cy};
}
inline std::ostream& operator<<(std::ostream& os, const Place& p) {
  return os << "(" << p.x << ", " << p.y << ") " << p.cx << " x " << p.cy;
}

}  // namespace drives_test
