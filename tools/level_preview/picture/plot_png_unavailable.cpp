// The PNG of a level-preview built without cairo (the Windows build: cairo is not packaged for
// the cross compiler). The report and the SVG are the same as elsewhere; a PNG is refused.
#include <stdexcept>
#include <string>

#include "tools/level_preview/picture/plot.h"

namespace level_preview {

bool DrawsPng() { return false; }

std::string RenderPlotPng(const Distribution& /*distribution*/, const PlotContent& /*content*/) {
  throw std::runtime_error(
      "this build of level-preview draws no PNG (built without cairo); --svg FILE draws the same "
      "picture");
}

void ReleaseDrawingCaches() {}

}  // namespace level_preview
