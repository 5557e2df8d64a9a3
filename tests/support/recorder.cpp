// The recording window class and the message boxes answered for a test, with the texts and rows
// they showed.
#include "recorder.h"

#include <memory>
#include <set>

#include "os2/pmwin/controls.h"

namespace os2::test {

namespace {

// The window procedure is static and has no object of its own, so it finds the recorder here. It
// is null while no recorder exists.
Recorder* pCurrent = nullptr;

// Goes down the whole tree, each window before its children and siblings from the top. Windows
// without text add an empty string, and texts are cut at 511 bytes.
void CollectTexts(HWND hwnd, std::vector<std::string>& texts) {
  for (HWND hwndChild = WinQueryWindow(hwnd, QW_TOP, FALSE); hwndChild != NULLHANDLE;
       hwndChild = WinQueryWindow(hwndChild, QW_NEXT, FALSE)) {
    char sz[512] = "";
    WinQueryWindowText(hwndChild, sizeof sz, sz);
    texts.push_back(sz);
    CollectTexts(hwndChild, texts);
  }
}

void CollectRows(HWND hwnd, std::vector<std::string>& rows) {
  for (HWND hwndChild = WinQueryWindow(hwnd, QW_TOP, FALSE); hwndChild != NULLHANDLE;
       hwndChild = WinQueryWindow(hwndChild, QW_NEXT, FALSE)) {
    // Other windows answer the list's messages with 0.
    for (std::string& row : ListRows(hwndChild)) rows.push_back(std::move(row));
  }
}

}  // namespace

std::vector<std::string> ListRows(HWND hwndList) {
  std::vector<std::string> rows;
  const ULONG c = LONGFROMMR(WinSendMsg(hwndList, LM_QUERYITEMCOUNT, 0, 0));
  for (ULONG i = 0; i < c; i++) {
    std::string text(LONGFROMMR(WinSendMsg(hwndList, LM_QUERYITEMTEXTLENGTH, MPFROMLONG(i), 0)),
                     '\0');
    LBITEMTEXT q{static_cast<ULONG>(text.size() + 1), text.data()};
    std::vector<char> buf(text.size() + 1);
    q.pchText = buf.data();
    WinSendMsg(hwndList, LM_QUERYITEMTEXT, MPFROMLONG(i), MPFROMP(&q));
    rows.emplace_back(buf.data(), text.size());
  }
  return rows;
}

Recorder::Recorder(PCSZ pszClass, ULONG flStyle, USHORT cbWords) : previous_(pCurrent) {
  pCurrent = this;
  WinRegisterClass(NULLHANDLE, pszClass, Proc, flStyle, cbWords);
}

// Restores the recorder that was current before, so nested recorders must be destroyed in reverse
// order of their creation.
Recorder::~Recorder() { pCurrent = previous_; }

std::vector<Message> Recorder::Of(HWND hwnd, USHORT msg) const {
  std::vector<Message> v;
  // A msg of 0 matches all messages of the window.
  for (const Message& m : messages_)
    if (m.hwnd == hwnd && (msg == 0 || m.msg == msg)) v.push_back(m);
  return v;
}

std::vector<USHORT> Recorder::MessagesOf(HWND hwnd) const {
  std::vector<USHORT> v;
  for (const Message& m : Of(hwnd)) v.push_back(m.msg);
  return v;
}

MRESULT EXPENTRY Recorder::Proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  Recorder* r = pCurrent;
  Message m{hwnd, msg, mp1, mp2, RECTL{0, 0, 0, 0}};
  if (r && r->answer) {
    // An answered message is recorded and goes no further: neither painting nor default processing
    // follows.
    if (std::optional<MRESULT> mr = r->answer(m)) {
      r->messages_.push_back(m);
      return *mr;
    }
  }
  if (msg == WM_PAINT) {
    // Beginning and ending the paint validates the window; otherwise WM_PAINT would keep coming.
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &m.rclPaint);
    WinEndPaint(hps);
    if (r) r->messages_.push_back(m);
    return 0;
  }
  // Recorded before the default processing, so messages sent from within it come later in the
  // list.
  if (r) r->messages_.push_back(m);
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

bool BoxSeen::Says(const std::string& text) const {
  for (const std::string& s : texts)
    if (s == text) return true;
  return false;
}

void AnswerBoxes(Session& session, std::vector<BoxSeen>& boxes) {
  auto seen = std::make_shared<std::set<HWND>>();
  session.OnModal([&boxes, seen](HWND hwnd) {
    // The handler can be called more than once for the same box, so it is recorded only the first
    // time but dismissed each time. The boxes vector is held by reference and must outlive the
    // handler.
    if (seen->insert(hwnd).second) {
      BoxSeen box;
      char sz[512] = "";
      WinQueryWindowText(hwnd, sizeof sz, sz);
      box.title = sz;
      box.texts.push_back(sz);
      CollectTexts(hwnd, box.texts);
      CollectRows(hwnd, box.rows);
      box.fIcon = WinWindowFromID(hwnd, MSGBOX_ID_ICON) != NULLHANDLE;
      boxes.push_back(box);
    }
    WinDismissDlg(hwnd, MBID_OK);
  });
}

}  // namespace os2::test
