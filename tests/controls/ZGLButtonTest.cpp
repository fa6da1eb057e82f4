#include "graphics/ZGLButton.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "graphics/ZGLEvent.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMultiTouchEvent.h"
#include "graphics/ZGLNotifierRenderer.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLTouch.h"
#include "metal/ZGLMetalTexture.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/scene/SpriteTestSupport.h"

namespace {

using scene_test::rgbaWord;

// Inside and outside the button's frame (50, 60, 40, 30).
constexpr ZPoint kInside{60, 70};
constexpr ZPoint kOutside{10, 10};

class ButtonTest : public scene_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    m_button = ZGLButton::create(m_manager.get());
    m_button->setFrame({50, 60, 40, 30});
    commit();
    listen(m_button->pressedListeners(), "pressed");
    listen(m_button->clickedListeners(), "clicked");
    listen(m_button->cancelledListeners(), "cancelled");
    listen(m_button->actionListeners(), "action");
    listen(m_button->doubleTapListeners(), "double tap");
  }

  void TearDown() override {
    m_button = nullptr;
    SceneTest::TearDown();
  }

  void listen(ZGLControl::Listeners& list, const std::string& name) {
    list.addSelector(&m_log, [this, name](ZGLControl* control) {
      EXPECT_EQ(control, m_button.get());
      m_log.push_back(name);
    });
  }

  // Hands the button a one-touch event, as the dispatcher delivers a touch,
  // and answers whether the button took it.
  bool touch(ZGLTouch* finger) {
    const ZSmartPtr<ZGLMultiTouchEvent> event = ZGLMultiTouchEvent::createWithTouch(finger, 1);
    m_button->handleMultiTouchEvent(event.get());
    return !event->isIgnored();
  }
  void move(ZGLTouch* finger, const ZPoint& to, int32_t phase) {
    finger->moveTo(to.x, to.y);
    finger->setPhase(phase);
    EXPECT_TRUE(touch(finger));
  }
  bool mouse(int32_t button, bool pressed, const ZPoint& at) {
    const ZSmartPtr<ZGLMouseEvent> event = ZGLMouseEvent::createButton(button, pressed, at.x, at.y);
    m_button->handleMouseEvent(event.get());
    return !event->isIgnored();
  }
  void hiLevel(ZGLHiLevelEvent* event) {
    m_button->handleHiLevelEvent(event);
    EXPECT_FALSE(event->isIgnored());
  }
  void write(ZObject* value, int32_t key) { m_manager->setProperty(m_button.get(), value, key); }
  void writeFlag(bool flag, int32_t key) { write(ZNumber::numberWithBool(flag).get(), key); }

  // The button pressed, with an unselected normal and pressed image, both
  // answered.
  std::pair<ZSmartPtr<ZBitmap>, ZSmartPtr<ZBitmap>> pressWithNormalAndPressedImages() {
    ZSmartPtr<ZBitmap> normal = scene_test::solidBitmap(2, 2, rgbaWord(1, 0, 0, 255));
    ZSmartPtr<ZBitmap> pressed = scene_test::solidBitmap(2, 2, rgbaWord(2, 0, 0, 255));
    ZGLButton::setNormalImage(m_button.get(), normal.get(), false);
    ZGLButton::setPressedImage(m_button.get(), pressed.get(), false);
    m_button->setPressed(true);
    commit();
    return {normal, pressed};
  }

  // The texture the next frame draws.
  ZBitmap* drawnImage() {
    m_button->updateTransform(sprite_test::prepareInfo().get());
    const auto* texture = zCastBorrowed<ZGLMetalTexture>(m_button->texture());
    return texture && texture->hasContent() ? texture->bitmap() : nullptr;
  }

  ZSmartPtr<ZGLButton> m_button;
  std::vector<std::string> m_log;
};

using Log = std::vector<std::string>;

// --- Touches.

TEST_F(ButtonTest, SlidingOutAndBackInGivesOneClickWithClickedThenAction) {
  const ZSmartPtr<ZGLTouch> finger = ZGLTouch::create(ZGLTouch::kPhaseBegan, kInside.x, kInside.y);
  EXPECT_TRUE(touch(finger.get()));
  EXPECT_EQ(m_log, (Log{"pressed"}));
  EXPECT_TRUE(m_button->isPressed());
  EXPECT_TRUE(m_button->tracking());

  move(finger.get(), kOutside, ZGLTouch::kPhaseMoved);
  EXPECT_FALSE(m_button->isPressed());
  move(finger.get(), {65, 75}, ZGLTouch::kPhaseMoved);
  EXPECT_TRUE(m_button->isPressed());
  EXPECT_EQ(m_log, (Log{"pressed"}));

  move(finger.get(), kInside, ZGLTouch::kPhaseEnded);
  EXPECT_EQ(m_log, (Log{"pressed", "clicked", "action"}));
  EXPECT_FALSE(m_button->isPressed());
  EXPECT_FALSE(m_button->tracking());
  commit();
  EXPECT_FALSE(m_button->pressed());
}

TEST_F(ButtonTest, LiftingOutsideOnlyCancelsAndATogglingButtonKeepsItsSelection) {
  writeFlag(true, ZGLButton::kKeyToggles);
  commit();
  const ZSmartPtr<ZGLTouch> finger = ZGLTouch::create(ZGLTouch::kPhaseBegan, kInside.x, kInside.y);
  touch(finger.get());
  move(finger.get(), kOutside, ZGLTouch::kPhaseEnded);
  EXPECT_EQ(m_log, (Log{"pressed", "cancelled"}));
  EXPECT_FALSE(m_button->isSelected());
  EXPECT_FALSE(m_button->isPressed());

  // Lifting inside flips the selection before the listeners hear the click.
  m_log.clear();
  m_button->clickedListeners().addSelector(
      &m_log, [this](ZGLControl*) { m_log.push_back(m_button->isSelected() ? "selected" : "unselected"); });
  const ZSmartPtr<ZGLTouch> second = ZGLTouch::create(ZGLTouch::kPhaseBegan, kInside.x, kInside.y);
  touch(second.get());
  move(second.get(), kInside, ZGLTouch::kPhaseEnded);
  EXPECT_EQ(m_log, (Log{"pressed", "clicked", "selected", "action"}));
  EXPECT_TRUE(m_button->isSelected());
}

TEST_F(ButtonTest, ADisabledButtonTakesTouchesSilentlyAndShowsItsDisabledImage) {
  const ZSmartPtr<ZBitmap> normal = scene_test::solidBitmap(4, 4, rgbaWord(255, 0, 0, 255));
  const ZSmartPtr<ZBitmap> disabled = scene_test::solidBitmap(4, 4, rgbaWord(90, 90, 90, 255));
  ZGLButton::setNormalImage(m_button.get(), normal.get(), false);
  write(disabled.get(), ZGLButton::kKeyDisabledImage);
  writeFlag(false, ZGLControl::kKeyControlEnabled);
  commit();
  const ZSmartPtr<ZGLTouch> finger = ZGLTouch::create(ZGLTouch::kPhaseBegan, kInside.x, kInside.y);
  EXPECT_TRUE(touch(finger.get()));
  move(finger.get(), kInside, ZGLTouch::kPhaseEnded);
  EXPECT_TRUE(mouse(ZGLMouseEvent::kButtonPrimary, true, kInside));
  EXPECT_TRUE(mouse(ZGLMouseEvent::kButtonPrimary, false, kInside));
  hiLevel(ZGLTapEvent::create(1, 2, kInside.x, kInside.y).get());
  EXPECT_TRUE(m_log.empty());
  EXPECT_FALSE(m_button->isPressed());
  EXPECT_FALSE(m_button->tracking());
  EXPECT_EQ(drawnImage(), disabled.get());
}

// --- Mouse.

TEST_F(ButtonTest, OnlyThePrimaryMouseButtonPresses) {
  for (int32_t button : {int32_t(ZGLMouseEvent::kButtonSecondary), int32_t(ZGLMouseEvent::kButtonMiddle), 4}) {
    EXPECT_TRUE(mouse(button, true, kInside));
    EXPECT_TRUE(mouse(button, false, kInside));
  }
  const ZSmartPtr<ZGLMouseEvent> moved = ZGLMouseEvent::createMove(kInside.x, kInside.y);
  m_button->handleMouseEvent(moved.get());
  EXPECT_TRUE(m_log.empty());
  EXPECT_FALSE(m_button->isPressed());

  EXPECT_EQ(m_manager->mouseCapture(), nullptr);

  // The button holds the mouse capture while it is down, so the release
  // reaches it wherever the pointer is.
  EXPECT_TRUE(mouse(ZGLMouseEvent::kButtonPrimary, true, kInside));
  EXPECT_TRUE(m_button->isPressed());
  EXPECT_EQ(m_manager->mouseCapture(), m_button.get());
  EXPECT_TRUE(mouse(ZGLMouseEvent::kButtonPrimary, false, kInside));
  EXPECT_EQ(m_manager->mouseCapture(), nullptr);
  EXPECT_EQ(m_log, (Log{"pressed", "clicked", "action"}));
}

TEST_F(ButtonTest, AMouseReleaseOutsideCancelsAndOneWithoutAPressDoesNothing) {
  EXPECT_TRUE(mouse(ZGLMouseEvent::kButtonPrimary, false, kInside));
  EXPECT_TRUE(m_log.empty());
  mouse(ZGLMouseEvent::kButtonPrimary, true, kInside);
  mouse(ZGLMouseEvent::kButtonPrimary, false, kOutside);
  EXPECT_EQ(m_log, (Log{"pressed", "cancelled"}));
  EXPECT_FALSE(m_button->isPressed());
  EXPECT_EQ(m_manager->mouseCapture(), nullptr);
}

TEST_F(ButtonTest, APenContactPressesAndLiftingInsideClicks) {
  const ZSmartPtr<ZGLTabletPointEvent> down = ZGLTabletPointEvent::create(kInside.x, kInside.y, true);
  m_button->handleTabletEvent(down.get());
  // A second contact report while down starts nothing new.
  m_button->handleTabletEvent(down.get());
  EXPECT_TRUE(m_button->isPressed());
  const ZSmartPtr<ZGLTabletPointEvent> up = ZGLTabletPointEvent::create(kInside.x, kInside.y, false);
  m_button->handleTabletEvent(up.get());
  m_button->handleTabletEvent(up.get());
  EXPECT_FALSE(down->isIgnored());
  EXPECT_EQ(m_log, (Log{"pressed", "clicked", "action"}));
  const ZSmartPtr<ZGLTabletPointEvent> downAgain = ZGLTabletPointEvent::create(kInside.x, kInside.y, true);
  m_button->handleTabletEvent(downAgain.get());
  m_button->handleTabletEvent(ZGLTabletPointEvent::create(kOutside.x, kOutside.y, false).get());
  EXPECT_EQ(m_log, (Log{"pressed", "clicked", "action", "pressed", "cancelled"}));
}

// --- High-level events.

TEST_F(ButtonTest, ADoubleTapCallsTheDoubleTapListenersAndASingleTapNothing) {
  hiLevel(ZGLTapEvent::create(1, 1, kInside.x, kInside.y).get());
  hiLevel(ZGLTapEvent::create(2, 1, kInside.x, kInside.y).get());
  EXPECT_TRUE(m_log.empty());
  hiLevel(ZGLTapEvent::create(1, 2, kInside.x, kInside.y).get());
  EXPECT_EQ(m_log, (Log{"double tap"}));
}

TEST_F(ButtonTest, HoveringGivesTheHoveredLookAndFollowsAPressInAndOut) {
  hiLevel(ZGLHoverEvent::create(ZGLHiLevelEvent::kStateBegan, kInside.x, kInside.y).get());
  commit();
  EXPECT_TRUE(m_button->hovered());
  hiLevel(ZGLHoverEvent::create(ZGLHiLevelEvent::kStateChanged, kInside.x, kInside.y).get());
  commit();
  EXPECT_TRUE(m_button->hovered());

  mouse(ZGLMouseEvent::kButtonPrimary, true, kInside);
  hiLevel(ZGLHoverEvent::create(ZGLHiLevelEvent::kStateEnded, kOutside.x, kOutside.y).get());
  EXPECT_FALSE(m_button->isPressed());
  commit();
  EXPECT_FALSE(m_button->hovered());
  hiLevel(ZGLHoverEvent::create(ZGLHiLevelEvent::kStateBegan, kInside.x, kInside.y).get());
  EXPECT_TRUE(m_button->isPressed());
  EXPECT_EQ(m_log, (Log{"pressed"}));

  // Disabling the button takes the hovered look away.
  writeFlag(false, ZGLControl::kKeyControlEnabled);
  commit();
  EXPECT_FALSE(m_button->hovered());
}

TEST_F(ButtonTest, ThePointerLeavingTheViewCancelsAPress) {
  const ZSmartPtr<ZGLMouseOverWindowEvent> left =
      ZGLMouseOverWindowEvent::create(ZGLHiLevelEvent::kStateEnded, kOutside.x, kOutside.y);
  hiLevel(left.get());
  EXPECT_TRUE(m_log.empty());
  mouse(ZGLMouseEvent::kButtonPrimary, true, kInside);
  ASSERT_EQ(m_manager->mouseCapture(), m_button.get());
  hiLevel(left.get());
  EXPECT_EQ(m_log, (Log{"pressed", "cancelled"}));
  EXPECT_FALSE(m_button->isPressed());
  EXPECT_FALSE(m_button->tracking());
  // The cut-short press lets the capture go, so later clicks elsewhere in
  // the view do not come to this button.
  EXPECT_EQ(m_manager->mouseCapture(), nullptr);
  // The release that follows belongs to no press.
  mouse(ZGLMouseEvent::kButtonPrimary, false, kInside);
  EXPECT_EQ(m_log, (Log{"pressed", "cancelled"}));
}

TEST_F(ButtonTest, HoveringShowsTheHintThroughTheMainTreeAndAMousePressHidesIt) {
  ZGLNotifierRenderer* notifier = m_manager->mainTree();
  auto hinted = [&] { return m_manager->getProperty<ZObject>(notifier, ZGLNotifierRenderer::kKeyHintedControl); };
  // Without a hint the main tree hears nothing.
  hiLevel(ZGLHoverEvent::create(ZGLHiLevelEvent::kStateBegan, kInside.x, kInside.y).get());
  EXPECT_FALSE(hinted());

  write(ZString::createWithUTF8String("Leave full screen").get(), ZGLControl::kKeyHint);
  hiLevel(ZGLHoverEvent::create(ZGLHiLevelEvent::kStateBegan, kInside.x, kInside.y).get());
  EXPECT_EQ(hinted().get(), m_button.get());
  // A first hint waits for the main tree's delay.
  commit();
  EXPECT_EQ(notifier->hintedControl(), nullptr);
  stepAfter(1.01);
  EXPECT_EQ(notifier->hintedControl(), m_button.get());

  hiLevel(ZGLHoverEvent::create(ZGLHiLevelEvent::kStateEnded, kOutside.x, kOutside.y).get());
  commit();
  EXPECT_EQ(notifier->hintedControl(), nullptr);

  // Back within the grace period: the hint shows at once.
  hiLevel(ZGLHoverEvent::create(ZGLHiLevelEvent::kStateBegan, kInside.x, kInside.y).get());
  commit();
  ASSERT_EQ(notifier->hintedControl(), m_button.get());
  mouse(ZGLMouseEvent::kButtonPrimary, true, kInside);
  EXPECT_NE(hinted().get(), m_button.get());
  commit();
  EXPECT_EQ(notifier->hintedControl(), nullptr);
}

TEST_F(ButtonTest, LeavingAControlDoesNotHideAnotherControlsHint) {
  write(ZString::createWithUTF8String("first").get(), ZGLControl::kKeyHint);
  const ZSmartPtr<ZGLButton> other = ZGLButton::create(m_manager.get());
  m_manager->setProperty(other.get(), ZString::createWithUTF8String("second").get(), ZGLControl::kKeyHint);
  commit();
  hiLevel(ZGLHoverEvent::create(ZGLHiLevelEvent::kStateBegan, kInside.x, kInside.y).get());
  other->handleHiLevelEvent(ZGLHoverEvent::create(ZGLHiLevelEvent::kStateBegan, 0, 0).get());
  hiLevel(ZGLHoverEvent::create(ZGLHiLevelEvent::kStateEnded, kOutside.x, kOutside.y).get());
  commit();
  stepAfter(1.01);
  EXPECT_EQ(m_manager->mainTree()->hintedControl(), other.get());
}

// --- Images.

struct LookCase {
  const char* name;
  bool enabled, selected, pressed, hovered;
  // Keys 23 to 30 that hold an image.
  std::vector<int32_t> images;
  // The key whose image is drawn; 0 for none.
  int32_t drawn;
};

TEST_F(ButtonTest, TheStateChoosesTheImageWithItsFallbacks) {
  using B = ZGLButton;
  const std::vector<int32_t> all = {23, 24, 25, 26, 27, 28, 29, 30};
  const LookCase cases[] = {
      {"pressed selected", true, true, true, false, all, B::kKeyPressedSelectedImage},
      {"pressed selected, hovered too", true, true, true, true, all, B::kKeyPressedSelectedImage},
      {"pressed selected missing", true, true, true, false, {23, 27, 28}, B::kKeyPressedImage},
      {"both pressed missing, selected", true, true, true, false, {23, 27}, 0},
      {"hovered selected", true, true, false, true, all, B::kKeyHoverSelectedImage},
      {"hovered selected missing", true, true, false, true, {23, 27, 30}, B::kKeyHoverImage},
      {"both hovered missing, selected", true, true, false, true, {23, 27}, B::kKeyNormalSelectedImage},
      {"selected", true, true, false, false, all, B::kKeyNormalSelectedImage},
      {"selected missing", true, true, false, false, {27}, 0},
      {"pressed", true, false, true, false, all, B::kKeyPressedImage},
      {"pressed missing", true, false, true, true, {26, 27, 30}, B::kKeyNormalImage},
      {"hovered", true, false, false, true, all, B::kKeyHoverImage},
      {"hovered missing", true, false, false, true, {26, 27}, B::kKeyNormalImage},
      {"normal", true, false, false, false, all, B::kKeyNormalImage},
      {"disabled selected", false, true, true, true, all, B::kKeyDisabledSelectedImage},
      {"disabled selected missing", false, true, false, false, {23, 27, 29}, B::kKeyDisabledImage},
      {"disabled", false, false, true, false, all, B::kKeyDisabledImage},
      {"disabled missing", false, false, false, false, {25, 27}, 0},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ZSmartPtr<ZGLButton> button = ZGLButton::create(m_manager.get());
    std::vector<ZSmartPtr<ZBitmap>> images(8);
    for (int32_t key : c.images) {
      images[size_t(key - 23)] = scene_test::solidBitmap(2, 2, rgbaWord(uint8_t(key), 0, 0, 255));
      m_manager->setProperty(button.get(), images[size_t(key - 23)].get(), key);
    }
    m_manager->setProperty(button.get(), ZNumber::numberWithBool(c.enabled).get(), ZGLControl::kKeyControlEnabled);
    m_manager->setProperty(button.get(), ZNumber::numberWithBool(c.hovered).get(), ZGLButton::kKeyHovered);
    button->setSelected(c.selected);
    button->setPressed(c.pressed);
    commit();
    button->updateTransform(sprite_test::prepareInfo().get());
    const auto* texture = zCastBorrowed<ZGLMetalTexture>(button->texture());
    ZBitmap* drawn = texture && texture->hasContent() ? texture->bitmap() : nullptr;
    EXPECT_EQ(drawn, c.drawn ? images[size_t(c.drawn - 23)].get() : nullptr);
  }
}

TEST_F(ButtonTest, ARemovedImageFallsBackAsIfItHadNeverBeenGiven) {
  const auto [normal, pressed] = pressWithNormalAndPressedImages();
  EXPECT_EQ(drawnImage(), pressed.get());
  EXPECT_EQ(m_button->getPropertyValue(ZGLButton::kKeyPressedImage).get(), pressed.get());
  ZGLButton::setPressedImage(m_button.get(), nullptr, false);
  commit();
  EXPECT_EQ(drawnImage(), normal.get());
  EXPECT_FALSE(m_button->getPropertyValue(ZGLButton::kKeyPressedImage));
  // Another class of value removes the image too.
  ZGLButton::setPressedImage(m_button.get(), pressed.get(), false);
  commit();
  write(ZNumber::numberWithInt(1).get(), ZGLButton::kKeyPressedImage);
  commit();
  EXPECT_EQ(drawnImage(), normal.get());
}

TEST_F(ButtonTest, TheUnselectedNormalImageAlsoSizesTheSpriteAndShowsAtOnce) {
  const ZSmartPtr<ZGLButton> button = ZGLButton::create(m_manager.get());
  const ZSmartPtr<ZBitmap> selected = scene_test::solidBitmap(6, 4, rgbaWord(1, 0, 0, 255));
  ZGLButton::setNormalImage(button.get(), selected.get(), true);
  commit();
  EXPECT_FALSE(button->bitmap());
  EXPECT_EQ(button->getPropertyValue(ZGLButton::kKeyNormalSelectedImage).get(), selected.get());
  EXPECT_EQ(button->texture(), nullptr);

  const ZSmartPtr<ZBitmap> normal = scene_test::solidBitmap(10, 8, rgbaWord(2, 0, 0, 255));
  ZGLButton::setNormalImage(button.get(), normal.get(), false);
  commit();
  EXPECT_EQ(button->bitmap().get(), normal.get());
  EXPECT_EQ(button->preferredSize().width, 10.0);
  EXPECT_EQ(button->preferredSize().height, 8.0);
  // Before any transform update.
  const auto* texture = zCastBorrowed<ZGLMetalTexture>(button->texture());
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->bitmap(), normal.get());
}

TEST_F(ButtonTest, TheFilterReachesEveryImageTexture) {
  const ZSmartPtr<ZBitmap> image = scene_test::solidBitmap(2, 2, rgbaWord(1, 0, 0, 255));
  for (int32_t key = ZGLButton::kKeyNormalSelectedImage; key <= ZGLButton::kKeyHoverImage; ++key) {
    write(image.get(), key);
  }
  write(ZNumber::numberWithInt(ZGLTexturedObject::kFilterPoint).get(), ZGLTexturedObject::kKeyTextureFilter);
  commit();
  struct State {
    bool enabled, selected, pressed, hovered;
  };
  const State states[] = {{true, true, true, false},   {true, true, false, true},   {true, true, false, false},
                          {true, false, true, false},  {true, false, false, true},  {true, false, false, false},
                          {false, true, false, false}, {false, false, false, false}};
  ZGLTexture* seen[8] = {};
  int index = 0;
  for (const State& state : states) {
    writeFlag(state.enabled, ZGLControl::kKeyControlEnabled);
    writeFlag(state.hovered, ZGLButton::kKeyHovered);
    m_button->setSelected(state.selected);
    m_button->setPressed(state.pressed);
    commit();
    m_button->updateTransform(sprite_test::prepareInfo().get());
    ASSERT_TRUE(m_button->texture());
    EXPECT_EQ(m_button->texture()->filter(), ZGLTexturedObject::kFilterPoint);
    seen[index++] = m_button->texture();
  }
  // Eight states, eight textures of their own.
  for (int i = 0; i < 8; ++i) {
    for (int j = i + 1; j < 8; ++j) EXPECT_NE(seen[i], seen[j]) << i << ", " << j;
  }
}

TEST_F(ButtonTest, APickingPassKeepsTheTexture) {
  const auto [normal, pressed] = pressWithNormalAndPressedImages();
  m_button->updateTransform(sprite_test::prepareInfo({}, {}, {}, true).get());
  EXPECT_EQ(zCastBorrowed<ZGLMetalTexture>(m_button->texture())->bitmap(), normal.get());
  EXPECT_EQ(drawnImage(), pressed.get());
}

TEST_F(ButtonTest, ADestroyedButtonsTexturesGoThroughTheReleaseQueue) {
  const uint64_t before = stateManager()->registeredTextureCount();
  ZSmartPtr<ZGLButton> button = ZGLButton::create(m_manager.get());
  const ZSmartPtr<ZBitmap> image = scene_test::solidBitmap(2, 2, rgbaWord(1, 0, 0, 255));
  for (int32_t key = ZGLButton::kKeyNormalSelectedImage; key <= ZGLButton::kKeyHoverImage; ++key) {
    m_manager->setProperty(button.get(), image.get(), key);
  }
  commit();
  EXPECT_EQ(stateManager()->registeredTextureCount(), before + 8);
  button = nullptr;
  // A frame in flight may still draw them until the next frame step.
  EXPECT_EQ(stateManager()->registeredTextureCount(), before + 8);
  commit();
  EXPECT_EQ(stateManager()->registeredTextureCount(), before);
}

TEST_F(ButtonTest, FlagKeysReadBackAndNullGivesFalse) {
  for (int32_t key :
       {int32_t(ZGLButton::kKeyPressed), int32_t(ZGLButton::kKeySelected), int32_t(ZGLButton::kKeyToggles),
        int32_t(ZGLButton::kKeyHovered), int32_t(ZGLControl::kKeyControlEnabled)}) {
    SCOPED_TRACE(key);
    writeFlag(true, key);
    commit();
    EXPECT_TRUE(zCast<ZNumber>(m_button->getPropertyValue(key))->boolValue());
    write(nullptr, key);
    commit();
    EXPECT_FALSE(zCast<ZNumber>(m_button->getPropertyValue(key))->boolValue());
  }
  EXPECT_TRUE(m_button->castTo(ZGLControl::kClassName));
  EXPECT_TRUE(m_button->castTo(ZGLSprite::kClassName));
}

TEST_F(ButtonTest, ButtonsDrawTheChosenImage) {
  const ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  ZGLButton::setNormalImage(m_button.get(), scene_test::solidBitmap(4, 4, rgbaWord(255, 0, 0, 255)).get(), false);
  ZGLButton::setPressedImage(m_button.get(), scene_test::solidBitmap(4, 4, rgbaWord(0, 0, 255, 255)).get(), false);
  tree->addChild(m_button.get());
  commit();
  // Engine (60, 70) is row 169 from the top.
  EXPECT_EQ(scene_test::pixelAt(drawFrame(tree.get()), 60, 169), (scene_test::Pixel{0, 0, 255, 255}));
  m_button->setPressed(true);
  commit();
  EXPECT_EQ(scene_test::pixelAt(drawFrame(tree.get()), 60, 169), (scene_test::Pixel{255, 0, 0, 255}));
}

}  // namespace
