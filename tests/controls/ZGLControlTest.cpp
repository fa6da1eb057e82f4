#include "graphics/ZGLControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "graphics/ZGLEvent.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMultiTouchEvent.h"
#include "graphics/ZGLNotifierRenderer.h"
#include "graphics/ZGLTouch.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

// Inside and outside the control's frame (0, 0, 20, 20).
constexpr ZPoint kInside{5, 5};
constexpr ZPoint kOutside{50, 50};

// Nothing makes a plain control but the tests.
class TestControl final : public ZGLControl {
 public:
  static ZSmartPtr<TestControl> create(ZGLRenderManager* manager) {
    ZSmartPtr<TestControl> control(new TestControl());
    control->attach(manager);
    return control;
  }
};

using Log = std::vector<std::string>;

class ControlTest : public scene_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    m_control = TestControl::create(m_manager.get());
    m_control->setFrame({0, 0, 20, 20});
    commit();
    for (auto [list, name] :
         {std::pair{&m_control->pressedListeners(), "pressed"}, std::pair{&m_control->clickedListeners(), "clicked"},
          std::pair{&m_control->cancelledListeners(), "cancelled"}}) {
      list->addSelector(&m_log, [this, label = std::string(name)](ZGLControl* control) {
        EXPECT_EQ(control, m_control.get());
        m_log.push_back(label);
      });
    }
  }

  void TearDown() override {
    m_control = nullptr;
    SceneTest::TearDown();
  }

  // Every event reaches the control untouched: a control never declines.
  void touch(int32_t phase, const ZPoint& at) {
    if (!m_finger || phase == ZGLTouch::kPhaseBegan) {
      m_finger = ZGLTouch::create(phase, at.x, at.y);
    } else {
      m_finger->moveTo(at.x, at.y);
      m_finger->setPhase(phase);
    }
    const ZSmartPtr<ZGLMultiTouchEvent> event = ZGLMultiTouchEvent::createWithTouch(m_finger.get(), 1);
    m_control->handleMultiTouchEvent(event.get());
    EXPECT_FALSE(event->isIgnored());
  }
  void mouse(int32_t button, bool pressed, const ZPoint& at) {
    const ZSmartPtr<ZGLMouseEvent> event = ZGLMouseEvent::createButton(button, pressed, at.x, at.y);
    m_control->handleMouseEvent(event.get());
    EXPECT_FALSE(event->isIgnored());
  }
  void pen(bool pressed, const ZPoint& at) {
    const ZSmartPtr<ZGLTabletPointEvent> event = ZGLTabletPointEvent::create(at.x, at.y, pressed);
    m_control->handleTabletEvent(event.get());
    EXPECT_FALSE(event->isIgnored());
  }
  void hover(int32_t state) {
    const ZSmartPtr<ZGLHoverEvent> event = ZGLHoverEvent::create(state, kInside.x, kInside.y);
    m_control->handleHiLevelEvent(event.get());
    EXPECT_FALSE(event->isIgnored());
  }
  ZObject* hinted() {
    m_hinted = m_manager->getProperty<ZObject>(m_manager->mainTree(), ZGLNotifierRenderer::kKeyHintedControl);
    return m_hinted.get();
  }

  ZSmartPtr<TestControl> m_control;
  ZSmartPtr<ZGLTouch> m_finger;
  ZSmartPtr<ZObject> m_hinted;
  Log m_log;
};

TEST_F(ControlTest, ATouchPressesAndLiftingInsideClicksOutsideCancels) {
  touch(ZGLTouch::kPhaseBegan, kInside);
  EXPECT_TRUE(m_control->tracking());
  // A second finger down on the same press starts nothing new, and moving
  // does nothing.
  touch(ZGLTouch::kPhaseBegan, kInside);
  touch(ZGLTouch::kPhaseMoved, kOutside);
  touch(ZGLTouch::kPhaseMoved, kInside);
  touch(ZGLTouch::kPhaseEnded, kInside);
  EXPECT_FALSE(m_control->tracking());
  EXPECT_EQ(m_log, (Log{"pressed", "clicked"}));

  touch(ZGLTouch::kPhaseBegan, kInside);
  touch(ZGLTouch::kPhaseEnded, kOutside);
  EXPECT_EQ(m_log, (Log{"pressed", "clicked", "pressed", "cancelled"}));
  // A lift without a press belongs to nothing.
  touch(ZGLTouch::kPhaseEnded, kInside);
  EXPECT_EQ(m_log.size(), 4u);
}

TEST_F(ControlTest, AnEventWithoutTouchesIsTakenAndIgnoredQuietly) {
  const ZSmartPtr<ZGLMultiTouchEvent> event = ZGLMultiTouchEvent::createWithTouches(nullptr);
  m_control->handleMultiTouchEvent(event.get());
  EXPECT_FALSE(event->isIgnored());
  EXPECT_TRUE(m_log.empty());
}

TEST_F(ControlTest, OnlyThePrimaryMouseButtonPressesAndItsReleaseDecides) {
  mouse(ZGLMouseEvent::kButtonSecondary, true, kInside);
  mouse(ZGLMouseEvent::kButtonSecondary, false, kInside);
  mouse(ZGLMouseEvent::kButtonMiddle, true, kInside);
  mouse(ZGLMouseEvent::kButtonMiddle, false, kInside);
  const ZSmartPtr<ZGLMouseEvent> moved = ZGLMouseEvent::createMove(kInside.x, kInside.y);
  m_control->handleMouseEvent(moved.get());
  EXPECT_TRUE(m_log.empty());

  mouse(ZGLMouseEvent::kButtonPrimary, true, kInside);
  mouse(ZGLMouseEvent::kButtonPrimary, false, kInside);
  mouse(ZGLMouseEvent::kButtonPrimary, true, kInside);
  mouse(ZGLMouseEvent::kButtonPrimary, false, kOutside);
  EXPECT_EQ(m_log, (Log{"pressed", "clicked", "pressed", "cancelled"}));
  // The mouse keeps no press state.
  EXPECT_FALSE(m_control->tracking());
}

TEST_F(ControlTest, APenContactIsAPress) {
  pen(true, kInside);
  pen(true, kInside);
  pen(false, kInside);
  pen(false, kInside);
  pen(true, kInside);
  pen(false, kOutside);
  EXPECT_EQ(m_log, (Log{"pressed", "clicked", "pressed", "cancelled"}));
}

TEST_F(ControlTest, APlainControlReactsWhileDisabled) {
  m_manager->setProperty(m_control.get(), ZNumber::numberWithBool(false).get(), ZGLControl::kKeyControlEnabled);
  commit();
  EXPECT_FALSE(m_control->isControlEnabled());
  EXPECT_FALSE(m_control->controlEnabled());
  touch(ZGLTouch::kPhaseBegan, kInside);
  touch(ZGLTouch::kPhaseEnded, kInside);
  EXPECT_EQ(m_log, (Log{"pressed", "clicked"}));
  // Null reads as false as well.
  m_manager->setProperty(m_control.get(), ZNumber::numberWithBool(true).get(), ZGLControl::kKeyControlEnabled);
  commit();
  EXPECT_TRUE(m_control->controlEnabled());
  m_manager->setProperty(m_control.get(), nullptr, ZGLControl::kKeyControlEnabled);
  commit();
  EXPECT_FALSE(m_control->controlEnabled());
}

TEST_F(ControlTest, HoveringShowsTheHintAndLeavingHidesIt) {
  hover(ZGLHiLevelEvent::kStateBegan);
  EXPECT_FALSE(hinted());

  const ZSmartPtr<ZString> text = ZString::createWithUTF8String("Disconnect");
  m_manager->setProperty(m_control.get(), text.get(), ZGLControl::kKeyHint);
  EXPECT_EQ(m_control->hint().get(), text.get());
  hover(ZGLHiLevelEvent::kStateBegan);
  EXPECT_EQ(hinted(), m_control.get());
  // A first hint waits for the main tree's delay.
  commit();
  stepAfter(1.01);
  EXPECT_EQ(m_control->committedHint(), text.get());
  EXPECT_EQ(m_manager->mainTree()->hintedControl(), m_control.get());
  // Moving over the control changes nothing.
  hover(ZGLHiLevelEvent::kStateChanged);
  EXPECT_EQ(hinted(), m_control.get());

  hover(ZGLHiLevelEvent::kStateEnded);
  EXPECT_NE(hinted(), m_control.get());
  commit();
  EXPECT_EQ(m_manager->mainTree()->hintedControl(), nullptr);
  // Pointer events show no hint.
  mouse(ZGLMouseEvent::kButtonPrimary, true, kInside);
  EXPECT_EQ(m_manager->mainTree()->hintedControl(), nullptr);

  m_manager->setProperty(m_control.get(), nullptr, ZGLControl::kKeyHint);
  commit();
  EXPECT_FALSE(m_control->committedHint());
}

}  // namespace
