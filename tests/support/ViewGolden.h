#pragma once
// A view tree drawn flat by the toolkit's renderer, compared with its golden
// picture (tests/support/GoldenImage.h).

#include <gtest/gtest.h>

#include <cairo.h>

#include <string>

#include "platform/UIKit/UIViewRenderer.h"
#include "tests/support/GoldenImage.h"

namespace golden {

inline void expectViewMatchesGolden(UIView* view, const std::string& name) {
  const ZSmartPtr<UIImage> picture = ui_renderer::render(view);
  ASSERT_TRUE(picture);
  cairo_surface_t* surface = picture->surface();
  cairo_surface_flush(surface);
  expectMatchesGolden(name, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
                      cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface),
                      PixelFormat::kBGRA8);
}

}  // namespace golden
