// The window and graphics halves of the Platform, built on first use; apart so that a program
// calling only the kernel links neither.
#include "host/host.h"
#include "platform.h"
#include "pmgpi/gpi_state.h"
#include "pmwin/wm.h"

namespace os2 {

win::WindowManager& Platform::wm() {
  if (!wm_) wm_ = {new win::WindowManager, [](win::WindowManager* p) { delete p; }};
  return *wm_;
}

gpi::GraphicsState& Platform::gpi() {
  if (!gpi_) gpi_ = {new gpi::GraphicsState, [](gpi::GraphicsState* p) { delete p; }};
  return *gpi_;
}

namespace gpi {
GraphicsState& State() { return Platform::Get().gpi(); }
host::DesktopInfo Desktop() {
  host::Host* h = Platform::Get().host();
  return h ? h->Desktop() : host::DesktopInfo{};
}
}  // namespace gpi

}  // namespace os2
