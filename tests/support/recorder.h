// Windows that write down what they are sent, and message boxes as the user saw them.
//
//   os2::test::Recorder rec("Rec");       // registers class "Rec"
//   HWND hwnd = WinCreateWindow(parent, "Rec", ...);
//   rec.Of(hwnd);                        // the messages hwnd got, in order
//   rec.answer = [](const Message& m) -> std::optional<MRESULT> { ... };  // instead of default
//
// One recorder records at a time (the newest); a window procedure is a plain function.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "os2/api/os2.h"
#include "session.h"

namespace os2::test {

struct Message {
  HWND hwnd;
  USHORT msg;
  MPARAM mp1, mp2;
  RECTL rclPaint;  // WM_PAINT: the area WinBeginPaint gave
};

class Recorder {
 public:
  explicit Recorder(PCSZ pszClass, ULONG flStyle = 0, USHORT cbWords = 4);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  const std::vector<Message>& messages() const { return messages_; }
  std::vector<Message> Of(HWND hwnd, USHORT msg = 0) const;  // 0: every message
  std::vector<USHORT> MessagesOf(HWND hwnd) const;
  void Clear() { messages_.clear(); }

  // Called before the default processing; a value is returned instead of it.
  std::function<std::optional<MRESULT>(const Message&)> answer;

 private:
  static MRESULT EXPENTRY Proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
  std::vector<Message> messages_;
  Recorder* previous_;
};

// A message box or dialog as the user saw it: its title, every text in it, and whether it
// shows the exclamation icon.
struct BoxSeen {
  std::string title;
  std::vector<std::string> texts;
  bool fIcon = false;
  std::vector<std::string> rows;  // the items of a list box in it, in order
  bool Says(const std::string& text) const;
};

// The items of a list box, in order; none for a window that is no list box.
std::vector<std::string> ListRows(HWND hwndList);

// Records every modal window that opens and answers it with OK.
void AnswerBoxes(Session& session, std::vector<BoxSeen>& boxes);

}  // namespace os2::test
