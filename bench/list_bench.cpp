// The list box's own cost on the memory host: a list of N items of two columns, as the lists of a
// pie fill it.
//
//   list_bench [N]      (100000 if not given)
//
// Prints, one figure a line:
//   insert T s N        N items inserted at the end, one message each
//   paint T s           one whole paint of the list
//   end T s S           End pressed: the last item selected, scrolled into view and painted (S:
//                       the selection then)
//   pages T s K S       K presses of Page Up, each painted
#include <cstdio>
#include <cstdlib>
#include <string>

#include "window_common.h"

namespace {

MRESULT EXPENTRY OwnerProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void Key(os2::host::HeadlessHost& host, os2::host::Key key) {
  for (bool up : {false, true}) {
    os2::host::Event e;
    e.type = os2::host::Event::Type::Key;
    e.key = key;
    e.up = up;
    host.Push(e);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long n = argc > 1 ? std::atol(argv[1]) : 100000;
  if (n <= 0) {
    std::fprintf(stderr, "usage: list_bench [N]\n");
    return 2;
  }
  os2::host::HeadlessHost& host = InstallHeadlessHost();
  WinRegisterClass(NULLHANDLE, "ListBenchOwner", OwnerProc, 0, 0);
  HWND top = WinCreateWindow(HWND_DESKTOP, "ListBenchOwner", "", WS_VISIBLE, 0, 0, 1024, 768, 0,
                             HWND_TOP, 1, nullptr, nullptr);
  HWND list = WinCreateWindow(top, WC_LISTBOX, "", WS_VISIBLE, 10, 10, 560, 500, top, HWND_TOP, 2,
                              nullptr, nullptr);
  WinSetFocus(HWND_DESKTOP, list);
  RunUntilIdle();

  std::string text;
  auto t0 = BenchClock::now();
  for (long i = 0; i < n; i++) {
    text = "directory " + std::to_string(i) + "\t" + std::to_string(n - i) + " KiB\t0.0 %";
    WinSendMsg(list, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(text.c_str()));
  }
  std::printf("insert %.4f s %ld\n", Since(t0), n);

  t0 = BenchClock::now();
  RunUntilIdle();
  WinInvalidateRect(list, nullptr, FALSE);
  WinUpdateWindow(list);
  std::printf("paint %.4f s\n", Since(t0));

  t0 = BenchClock::now();
  Key(host, os2::host::Key::End);
  RunUntilIdle();
  std::printf("end %.4f s %lu\n", Since(t0),
              (unsigned long)LONGFROMMR(WinSendMsg(list, LM_QUERYSELECTION, 0, 0)));

  const int cPages = 100;
  t0 = BenchClock::now();
  for (int k = 0; k < cPages; k++) {
    Key(host, os2::host::Key::PageUp);
    RunUntilIdle();
  }
  std::printf("pages %.4f s %d %lu\n", Since(t0), cPages,
              (unsigned long)LONGFROMMR(WinSendMsg(list, LM_QUERYSELECTION, 0, 0)));
  WinDestroyWindow(top);
  return 0;
}
