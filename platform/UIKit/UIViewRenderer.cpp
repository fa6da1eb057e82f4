#include "platform/UIKit/UIViewRenderer.h"

#include <cairo.h>

#include "platform/UIKit/CALayer.h"
#include "platform/UIKit/UIDrawContext.h"
#include "platform/UIKit/UIDrawsContent.h"
#include "platform/UIKit/UIView.h"

namespace ui_renderer {

namespace {

void drawView(UIView* view, UIDrawContext& context) {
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
  if (const auto* drawing = dynamic_cast<const MUIDrawsContent*>(view)) drawing->drawContent(context);
  for (const ZSmartPtr<UIView>& subview : view->subviews()) drawView(subview.get(), context);
  for (const ZSmartPtr<CALayer>& layer : view->sublayers()) layer->draw(context);
  if (translucent) context.endLayer(view->alpha());
  context.restore();
}

}  // namespace

ZSmartPtr<UIImage> render(UIView* view, double scale) {
  if (!view) return nullptr;
  view->layoutIfNeeded();
  const ZRect bounds = view->bounds();
  return UIGraphicsImageRenderer({bounds.width, bounds.height}, scale).image([&](UIDrawContext& context) {
    // The view is drawn at the picture's origin, wherever it sits in its
    // superview.
    const ZRect frame = view->presentationFrame();
    context.translate(-frame.x, -frame.y);
    drawView(view, context);
  });
}

bool writePNG(const UIImage* image, const char* path) {
  return image && path && cairo_surface_write_to_png(image->surface(), path) == CAIRO_STATUS_SUCCESS;
}

}  // namespace ui_renderer
