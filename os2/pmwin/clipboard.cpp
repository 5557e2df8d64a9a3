// Text for other programs to paste: the host offers it as the clipboard and the primary
// selection alike.
#include <string>

#include "../api/os2.h"
#include "wm_internal.h"

BOOL WinSetClipboardText(HAB, PCSZ pszText) {
  os2::host::Host* h = os2::Platform::Get().host();
  if (h == nullptr || pszText == nullptr) return FALSE;
  const std::string text(pszText);
  const bool fClipboard = h->SetSelectionText(text, false);
  const bool fPrimary = h->SetSelectionText(text, true);
  return (fClipboard && fPrimary) ? TRUE : FALSE;
}
