// What a person sees of the panel and the extended keyboard, light and dark,
// at the widths where their layouts change: a phone's 320, 375, 376 and 414,
// a tablet's 768 and 1024. Shift is shown held, so the selected state shows
// too.

#include <gtest/gtest.h>

#include <string>

#include <cairo.h>

#include "app/viewer/CYExtKeyboardView.h"
#include "app/viewer/CYViewerPanel.h"
#include "platform/UIKit/UIViewRenderer.h"
#include "tests/support/GoldenImage.h"
#include "tests/viewerpanels/ViewerPanelsSupport.h"

namespace viewer_panels_test {
namespace {

struct Snapshot {
  double width;
  bool dark;
};

class PanelGoldenTest : public ::testing::TestWithParam<Snapshot> {};

TEST_P(PanelGoldenTest, PanelAboveKeyboardLooksAsItsGolden) {
  const Snapshot& shot = GetParam();
  const bool pad = shot.width >= 768;
  PanelHost host(viewer_panels_test::host(pad ? kUIUserInterfaceIdiomPad : kUIUserInterfaceIdiomPhone, shot.width));
  PanelHost::setDark(shot.dark);
  const double panelHeight = 40;
  const double keyboardHeight = pad ? 250 : 150;
  ZSmartPtr<UIView> screen = UIView::create({0, 0, shot.width, panelHeight + keyboardHeight});
  ZSmartPtr<CYViewerPanel> panel = CYViewerPanel::create({0, 0, shot.width, panelHeight}, false, true, true);
  ZSmartPtr<CYExtKeyboardView> keyboard = CYExtKeyboardView::create({0, panelHeight, shot.width, keyboardHeight});
  screen->addSubview(panel.get());
  screen->addSubview(keyboard.get());
  panel->layoutIfNeeded();
  panel->buttonWithTag(zString("shift").get())->setSelected(true);
  keyboard->setShiftHighlight(true);

  const ZSmartPtr<UIImage> picture = ui_renderer::render(screen.get());
  ASSERT_TRUE(picture);
  cairo_surface_t* surface = picture->surface();
  cairo_surface_flush(surface);
  const std::string name =
      "viewerpanels/panel-keyboard-" + std::to_string(static_cast<int>(shot.width)) + (shot.dark ? "-dark" : "-light");
  golden::expectMatchesGolden(name, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
                              cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface),
                              golden::PixelFormat::kBGRA8);
}

const Snapshot kSnapshots[] = {{320, false}, {320, true}, {375, false}, {375, true}, {376, false},  {376, true},
                               {414, false}, {414, true}, {768, false}, {768, true}, {1024, false}, {1024, true}};

INSTANTIATE_TEST_SUITE_P(Widths, PanelGoldenTest, ::testing::ValuesIn(kSnapshots), [](const auto& info) {
  return std::to_string(static_cast<int>(info.param.width)) + (info.param.dark ? "dark" : "light");
});

}  // namespace
}  // namespace viewer_panels_test
