// The graphics half's mutable state: the presentation-space table, the journals and the fonts.
// It hangs from the one Platform object; nothing here is global.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../api/os2types.h"
#include "../handles.h"
#include "../host/host.h"
#include "raster.h"
#include "window_side.h"

namespace os2::gpi {

class FontSet;  // font.h: the default font and its fallback, rasterised

// A presentation space: where it draws and the attributes it draws with.
struct PresentationSpace {
  DrawTarget target;
  LONG color = 7;      // CLR_NEUTRAL
  LONG backColor = 0;  // CLR_BACKGROUND
  LONG pattern = 0;    // PATSYM_DEFAULT
  LONG arcP = 1, arcQ = 1, arcR = 0, arcS = 0;
  POINTL current{0, 0};
  bool inArea = false;
  ULONG areaOptions = 0;
  std::vector<AreaFigure> area;
};

class GraphicsState {
 public:
  GraphicsState();
  ~GraphicsState();
  GraphicsState(const GraphicsState&) = delete;
  GraphicsState& operator=(const GraphicsState&) = delete;

  HPS Create(const DrawTarget& target);
  void Destroy(HPS hps);
  // Null for a null, stale or foreign handle.
  PresentationSpace* Find(HPS hps);

  // Adds a line to the journal of the PS's window when that journal is on.
  void Record(HPS hps, const std::string& call);
  void SetJournal(HWND hwnd, bool on);
  std::vector<std::string> TakeJournal(HWND hwnd);

  // The default font at the display's DPI, loaded on first use.
  FontSet& Fonts();
  // The default font's family (see FontSet); ORBISECT_FONT gives the first.
  void SetFontFamily(const std::string& family);

  // The one device context: the display.
  static constexpr HDC kDisplayDC = 16;

 private:
  // 1 to 15 are the face's special handle values.
  HandleTable<PresentationSpace, GenerationHandles<16>> spaces_;
  struct Journal {
    bool on = false;
    std::vector<std::string> lines;
  };
  std::map<HWND, Journal> journals_;
  std::unique_ptr<FontSet> fonts_;
  int fontDpi_ = 0;
  std::string fontFamily_;
};

// The graphics half's way to the Platform: the process's graphics state, and the display's
// desktop (a default one while no host is open).
GraphicsState& State();
host::DesktopInfo Desktop();

}  // namespace os2::gpi
