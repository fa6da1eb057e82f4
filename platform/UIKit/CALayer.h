#pragma once
// A layer of the view's own: a picture (its contents) placed in its frame by
// a gravity, turned by a transform about its centre, drawn above the view's
// subviews. Changing the transform animates it implicitly, as the toolkit's
// layers do: over the duration of the transaction it is changed in (0.25 s
// outside any), on the main loop's clock, unless that transaction disables
// actions. The layer's model value changes at once; what is drawn is its
// presentation, which follows the animation under way. Setting a value with
// actions disabled leaves an animation under way to run out.
//
// Main thread only.

#include <vector>

#include "foundation/ZGeometry.h"
#include "platform/UIKit/UIImage.h"

// The platform's 4×4 layer transform, row vectors: a point (x, y, z, 1)
// times the matrix.
struct CATransform3D {
  double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
  double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
  double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
  double m41 = 0, m42 = 0, m43 = 0, m44 = 1;
  friend constexpr bool operator==(const CATransform3D&, const CATransform3D&) = default;
};

inline constexpr CATransform3D kCATransform3DIdentity{};
// A rotation by the angle in radians about the axis (x, y, z).
CATransform3D CATransform3DMakeRotation(double angle, double x, double y, double z);

enum class CALayerContentsGravity : int32_t { kResize, kResizeAspect, kCenter };

// Groups layer changes: the duration of their implicit animations and
// whether they animate at all. Transactions nest; an inner one starts with
// the settings of the one around it.
class CATransaction {
 public:
  CATransaction() = delete;

  static constexpr double kDefaultDuration = 0.25;

  static void begin();
  static void commit();
  static double animationDuration();
  static void setAnimationDuration(double seconds);
  static bool disableActions();
  static void setDisableActions(bool disable);
};

class CALayer final : public UIObject {
 public:
  static constexpr char kClassName[] = "CALayer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CALayer, UIObject>(this, name); }

  static ZSmartPtr<CALayer> create();

  ZRect frame() const { return m_frame; }
  void setFrame(const ZRect& frame) { m_frame = frame; }
  UIImage* contents() const { return m_contents.get(); }
  void setContents(UIImage* contents) { m_contents.reset(contents); }
  CALayerContentsGravity contentsGravity() const { return m_gravity; }
  void setContentsGravity(CALayerContentsGravity gravity) { m_gravity = gravity; }
  // Pixels per point of the contents.
  double contentsScale() const { return m_contentsScale; }
  void setContentsScale(double scale) { m_contentsScale = scale > 0 ? scale : 1; }
  bool isHidden() const { return m_hidden; }
  void setHidden(bool hidden) { m_hidden = hidden; }

  CATransform3D transform() const { return m_transform; }
  void setTransform(const CATransform3D& transform);
  // The transform drawn now: the animation's value while one runs.
  CATransform3D presentationTransform() const;
  bool isAnimating() const;

  // Where the contents are drawn within the layer's own bounds.
  ZRect contentsRect() const;
  // Draws the layer's presentation in its superview's coordinates.
  void draw(UIDrawContext& context) const;

 private:
  CALayer() = default;

  ZRect m_frame;
  ZSmartPtr<UIImage> m_contents;
  CALayerContentsGravity m_gravity = CALayerContentsGravity::kResize;
  double m_contentsScale = 1;
  bool m_hidden = false;
  CATransform3D m_transform;
  CATransform3D m_animationFrom;
  double m_animationStart = 0;
  double m_animationDuration = 0;
};
