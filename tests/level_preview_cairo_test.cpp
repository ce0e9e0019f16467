// What level-preview draws with cairo: the PNG.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "sim/tokens/tokens.h"
#include "support/drawing_caches.h"
#include "tools/level_preview/picture/plot.h"
#include "tools/level_preview/preview/distribution.h"

namespace level_preview {
namespace {

// Serves cairo's PNG reader from memory. The closure points at a view of the unread bytes, and
// each call copies from its front and shortens it, so the next call goes on where this one ended.
// A request for more than is left fails before anything is copied or removed.
cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
  auto& rest = *static_cast<std::string_view*>(closure);
  if (rest.size() < length) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(rest.data(), length, data);
  rest.remove_prefix(length);
  return CAIRO_STATUS_SUCCESS;
}

TEST(level_preview_cairo_test, png_is_an_image_of_the_plot_size) {
  PlotContent content;
  content.text = {"title", "subtitle"};
  content.markers = {{30, "MinLevel 30", false}, {150, "MaxLevel 150", true}};
  content.align_bins_to = 30;
  const std::string png = RenderPlotPng(
      ComputeDistribution(sim::ParseEntryTokens({"3:1:10", "1:20:40"}), {0.5f, 30, 150}), content);
  // The view only points into png, so png has to stay alive and unchanged until the image is read.
  std::string_view rest = png;
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(&ReadBytes, &rest);
  // Cairo reports a failed read through the status of the surface it returns, not through a null
  // pointer, so the status has to pass before the width and height mean anything.
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), kPlotWidth);
  EXPECT_EQ(cairo_image_surface_get_height(image), kPlotHeight);
  cairo_surface_destroy(image);
}

}  // namespace
}  // namespace level_preview
