// Placeholder until the graphics state lands.
#pragma once
namespace os2::gpi {
class GraphicsState {};
}
