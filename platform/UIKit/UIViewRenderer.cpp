#include "platform/UIKit/UIViewRenderer.h"

#include <cairo.h>

#include "platform/UIKit/CALayer.h"
#include "platform/UIKit/UIDrawContext.h"
#include "platform/UIKit/UIDrawsContent.h"
#include "platform/UIKit/UIPresentedPicture.h"
#include "platform/UIKit/UIView.h"

namespace ui_renderer {

namespace {

// The picture stretched over the bounds; pixel for pixel, unfiltered, where
// it has the bounds' size on the device.
void drawPicture(const UIPresentedPicture& picture, const ZRect& bounds, UIDrawContext& context) {
  if (picture.width <= 0 || picture.height <= 0 || bounds.width <= 0 || bounds.height <= 0) return;
  const int stride = int(picture.width) * 4;
  if (picture.bytes.size() < size_t(stride) * size_t(picture.height)) return;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      const_cast<uint8_t*>(picture.bytes.data()), CAIRO_FORMAT_RGB24, int(picture.width), int(picture.height), stride);
  cairo_t* cairo = context.cairo();
  cairo_save(cairo);
  cairo_rectangle(cairo, bounds.x, bounds.y, bounds.width, bounds.height);
  cairo_clip(cairo);
  cairo_translate(cairo, bounds.x, bounds.y);
  cairo_scale(cairo, bounds.width / double(picture.width), bounds.height / double(picture.height));
  cairo_set_source_surface(cairo, surface, 0, 0);
  double deviceX = 1, deviceY = 1;
  cairo_user_to_device_distance(cairo, &deviceX, &deviceY);
  const bool exact = deviceX == 1 && deviceY == 1;
  cairo_pattern_set_filter(cairo_get_source(cairo), exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_paint(cairo);
  cairo_restore(cairo);
  cairo_surface_destroy(surface);
}

void drawView(UIView* view, UIDrawContext& context, bool withPictures) {
  if (view->isHidden() || view->alpha() <= 0) return;
  const ZRect frame = view->presentationFrame();
  const ZRect bounds = view->bounds();
  context.save();
  context.translate(frame.x, frame.y);
  context.clip({0, 0, frame.width, frame.height});
  context.translate(-bounds.x, -bounds.y);
  const bool translucent = view->alpha() < 1;
  if (translucent) context.beginLayer();
  context.fillRect(bounds, view->backgroundColor());
  if (withPictures) {
    if (const auto* presenting = zCastBorrowed<MUIPresentsPicture>(view))
      drawPicture(presenting->presentedPicture(), bounds, context);
  }
  if (const auto* drawing = dynamic_cast<const MUIDrawsContent*>(view)) drawing->drawContent(context);
  for (const ZSmartPtr<UIView>& subview : view->subviews()) drawView(subview.get(), context, withPictures);
  for (const ZSmartPtr<CALayer>& layer : view->sublayers()) layer->draw(context);
  if (translucent) context.endLayer(view->alpha());
  context.restore();
}

}  // namespace

ZSmartPtr<UIImage> render(UIView* view, double scale, bool withPresentedPictures) {
  if (!view) return nullptr;
  view->layoutIfNeeded();
  const ZRect bounds = view->bounds();
  return UIGraphicsImageRenderer({bounds.width, bounds.height}, scale).image([&](UIDrawContext& context) {
    // The view is drawn at the picture's origin, wherever it sits in its
    // superview.
    const ZRect frame = view->presentationFrame();
    context.translate(-frame.x, -frame.y);
    drawView(view, context, withPresentedPictures);
  });
}

bool writePNG(const UIImage* image, const char* path) {
  return image && path && cairo_surface_write_to_png(image->surface(), path) == CAIRO_STATUS_SUCCESS;
}

}  // namespace ui_renderer
