// What the benchmarks that drive windows share: the memory host's set-up, a clock, the message
// loop run until it has nothing left, the program's main window and the rounds asked for.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "drives/drives.h"
#include "os2/api/os2.h"
#include "os2/host/headless.h"
#include "os2/platform.h"
#include "pie/pie.h"

using BenchClock = std::chrono::steady_clock;

inline double Since(BenchClock::time_point t0) {
  return std::chrono::duration<double>(BenchClock::now() - t0).count();
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A memory desktop of 1024 x 768 at 96 dpi, installed; the host stays the platform's.
inline os2::host::HeadlessHost& InstallHeadlessHost() {
  auto host = std::make_unique<os2::host::HeadlessHost>(os2::host::DesktopInfo{1024, 768, 96});
  os2::host::HeadlessHost& ref = *host;
  os2::Platform::Get().SetHost(std::move(host));
  return ref;
}

// Everything posted, every paint and every host event, until nothing is left.
inline void RunUntilIdle() {
  QMSG m;
  while (WinPeekMsg(0, &m, 0, 0, 0, PM_REMOVE)) {
    if (m.msg == WM_QUIT) return;
    WinDispatchMsg(0, &m);
  }
}

// The entry routine's windows: both classes registered, the main frame made with its menu and
// icon and shown; its client in *phwndClient.
inline HWND OpenMainWindow(HWND* phwndClient) {
  WinRegisterClass(NULLHANDLE, "Orbisect", WNDPROC, CS_SIZEREDRAW, 0);
  ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINBUTTON |
             FCF_MAXBUTTON | FCF_SHELLPOSITION | FCF_TASKLIST | FCF_ICON;
  HWND hwndMain = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE | WS_CLIPCHILDREN, &fl, "Orbisect",
                                     nullptr, 0, NULLHANDLE, ID_MAIN, phwndClient);
  WinSetWindowText(hwndMain, "Orbisect");
  WinRegisterClass(NULLHANDLE, "OrbisectPopup", POPUPWNDPROC, CS_SIZEREDRAW, 2);
  RunUntilIdle();
  return hwndMain;
}

// "--rounds N" first on the command line, taken off it into *pcRounds; false, said on stderr,
// when N is not 1 to 1000.
inline bool TakeRounds(int& argc, char**& argv, const char* pszBench, long* pcRounds) {
  if (argc < 3 || std::strcmp(argv[1], "--rounds") != 0) return true;
  char* end = nullptr;
  *pcRounds = std::strtol(argv[2], &end, 10);
  if (*end || *pcRounds < 1 || *pcRounds > 1000) {
    std::fprintf(stderr, "%s: --rounds takes 1 to 1000\n", pszBench);
    return false;
  }
  argv += 2;
  argc -= 2;
  return true;
}
