#pragma once
// What the label and hint tests share: the scene fixture (a render manager on
// the software Metal device with a manual engine clock) with the pinned
// fonts and the cairo platform bitmap, so labels measure and draw text as
// the application does.

#include <gtest/gtest.h>

#include "foundation/ZString.h"
#include "graphics/ZGLTextLabel.h"
#include "platform/CoreGraphics/ZBitmapCairo.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/scene/SpriteTestSupport.h"
#include "tests/support/PinnedFonts.h"

namespace labels_test {

inline ZSmartPtr<ZString> text(const char* utf8) { return ZString::createWithUTF8String(utf8); }

class LabelTest : public scene_test::SceneTest {
 protected:
  // A label of the frame at the content scale, committed.
  ZSmartPtr<ZGLTextLabel> makeLabel(const ZRect& frame, float contentScale = 1) {
    ZSmartPtr<ZGLTextLabel> label = ZGLTextLabel::create(m_manager.get());
    label->setContentScale(contentScale);
    label->setFrame(frame);
    commit();
    return label;
  }

  // The prepare pass redraws a dirty label into its canvas.
  static void redraw(ZGLTextLabel* label) { label->updateTransform(sprite_test::prepareInfo().get()); }
};

}  // namespace labels_test
