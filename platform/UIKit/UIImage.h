#pragma once
// Pictures in points: pixels (a cairo ARGB32 surface, premultiplied) with the
// scale they were made for, so a 60×60-pixel image at scale 2 is 30×30 points.
//
// Named images come from the application's resources. On a screen of scale
// above 1.5 a name "base.ext" is first looked up as "base@2x.ext", which
// then gives an image of scale 2; the name as given is the fallback. A name
// that already holds "@" is taken as it is; one without an extension is
// that of a ".png" file.
//
// An image may carry cap insets, in points: drawn into a box of another size
// its corners keep their size, its edges stretch along their length and its
// middle both ways. A template image is drawn as a mask in the tint colour
// of the view that shows it.

#include <cstdint>
#include <functional>

#include "foundation/ZGeometry.h"
#include "platform/UIKit/UIDrawsContent.h"
#include "platform/UIKit/UIObject.h"

class UIColor;
class UIDrawContext;
class ZResourceLoader;
class ZString;
typedef struct _cairo_surface cairo_surface_t;

enum class UIImageRenderingMode : int32_t { kAutomatic = 0, kAlwaysOriginal = 1, kAlwaysTemplate = 2 };

class UIImage final : public UIObject {
 public:
  static constexpr char kClassName[] = "UIImage";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIImage, UIObject>(this, name); }

  // Null when there is no such resource or it is no PNG picture.
  static ZSmartPtr<UIImage> imageNamed(const char* name);
  // Whether the resources hold a file of exactly that name.
  static bool resourceExists(const char* name);
  // Takes a reference on the surface; null for a surface that is not an
  // image surface in good state, or a scale that is not positive.
  static ZSmartPtr<UIImage> imageWithSurface(cairo_surface_t* surface, double scale);

  // Where named images come from: the registry's resource loader until one
  // is set. The scale they are for is the main screen's.
  static void setResources(ZResourceLoader* loader);

  // The same pixels with those cap insets (negative ones count as 0).
  ZSmartPtr<UIImage> resizableImageWithCapInsets(const UIEdgeInsets& insets) const;
  // The same pixels drawn as they are or as a template.
  ZSmartPtr<UIImage> imageWithRenderingMode(UIImageRenderingMode mode) const;

  ZSize size() const noexcept { return m_size; }
  double scale() const noexcept { return m_scale; }
  cairo_surface_t* surface() const noexcept { return m_surface; }
  const UIEdgeInsets& capInsets() const noexcept { return m_capInsets; }
  UIImageRenderingMode renderingMode() const noexcept { return m_renderingMode; }
  bool isTemplate() const noexcept { return m_renderingMode == UIImageRenderingMode::kAlwaysTemplate; }
  // One pixel as straight-alpha components 0 to 255 (R, G, B, A); zero
  // outside the picture.
  uint32_t pixelRGBA(int64_t x, int64_t y) const;

 private:
  UIImage(cairo_surface_t* surface, double scale, const UIEdgeInsets& capInsets = {},
          UIImageRenderingMode mode = UIImageRenderingMode::kAutomatic);
  ~UIImage() override;

  cairo_surface_t* const m_surface;
  const double m_scale;
  const ZSize m_size;
  const UIEdgeInsets m_capInsets;
  const UIImageRenderingMode m_renderingMode;
};

// Draws a new image of a size in points at a scale.
class UIGraphicsImageRenderer {
 public:
  explicit UIGraphicsImageRenderer(ZSize size, double scale = 1) : m_size(size), m_scale(scale) {}
  // Null when the size is empty or too large for a picture.
  ZSmartPtr<UIImage> image(const std::function<void(UIDrawContext&)>& draw) const;
  // The whole image filled with the colour.
  ZSmartPtr<UIImage> filledImage(UIColor* color) const;

 private:
  ZSize m_size;
  double m_scale;
};
