// The entry routine: connect, register the two classes, create the main window, run the loop.
#include "../drives/drives.h"
#include "../pie/pie.h"

static ULONG flCreateMain = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINBUTTON |
                            FCF_MAXBUTTON | FCF_SHELLPOSITION | FCF_TASKLIST | FCF_ICON;

int main() {
  HAB hab;
  HMQ hmq;
  HWND hwndFrame;
  HWND hwndClientMain;  // filled in by the creation; the client records its own handle
  QMSG qmsg;

  hab = WinInitialize(0);
  hmq = WinCreateMsgQueue(hab, 0);
  WinRegisterClass(hab, "Orbisect", WNDPROC, CS_SIZEREDRAW, 0);
  hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE | WS_CLIPCHILDREN, &flCreateMain,
                                 "Orbisect", NULL, 0, NULLHANDLE, ID_MAIN, &hwndClientMain);
  WinSetWindowText(hwndFrame, "Orbisect");
  WinRegisterClass(hab, "OrbisectPopup", POPUPWNDPROC, CS_SIZEREDRAW, 2);

  while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &qmsg);

  WinDestroyWindow(hwndFrame);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return 0;
}
