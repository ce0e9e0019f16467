// The picture calls of a level-preview built without cairo (the Windows build: cairo is not
// packaged for the cross compiler). The report is the same; asking for a picture is an error.
#include "tools/level_preview/plot.h"

#include <stdexcept>

namespace level_preview {
namespace {

[[noreturn]] void NoPictures() {
  throw std::runtime_error("this build of level-preview draws no pictures (built without cairo)");
}

}  // namespace

std::string RenderPlotPng(const Distribution& /*distribution*/, const PlotContent& /*content*/) {
  NoPictures();
}

std::string RenderPlotSvg(const Distribution& /*distribution*/, const PlotContent& /*content*/) {
  NoPictures();
}

void ReleaseDrawingCaches() {}

}  // namespace level_preview
