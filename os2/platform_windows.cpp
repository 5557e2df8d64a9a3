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

}  // namespace os2
