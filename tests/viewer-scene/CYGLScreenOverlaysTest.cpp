// The dimmer, the reconnect screen and the connection-information panel in
// a viewer's scene under the manual engine clock: their colours, which
// picture shows, where the layouts put every child, the fades, and what the
// renderer hands the notifiers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/viewer-scene/CYGLConnectionInfoPanel.h"
#include "app/viewer-scene/CYGLDimmer.h"
#include "app/viewer-scene/CYGLDock.h"
#include "app/viewer-scene/CYGLNotifier.h"
#include "app/viewer-scene/CYGLReconnectScreen.h"
#include "app/viewer-scene/CYGLSpinner.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "graphics/ZGLButton.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMarginValue.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLTextLabel.h"
#include "graphics2d/ZBitmap.h"
// Text is measured and drawn in the platform bitmaps.
#include "graphics2d/ZBitmapPlatform.h"
#include "graphics2d/ZColor.h"
#include "graphics2d/ZFont.h"
#include "tests/viewer-scene/RendererTestSupport.h"

namespace {

using renderer_test::RendererTest;
using renderer_test::bitmapOfSize;

constexpr double kWidth = 320;
constexpr double kHeight = 240;

void expectFrame(const ZRect& actual, const ZRect& expected) {
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
}

class ScreenOverlaysTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    makeViewer(kWidth, kHeight);
  }

  void runFor(double seconds) {
    for (int i = 0; i < int(seconds * 20 + 0.5); ++i) {
      m_clock->advance(0.05);
      m_host->frame();
    }
  }

  CYGLReconnectScreen* screen() const { return m_renderer->reconnectScreen(); }
  CYGLConnectionInfoPanel* panel() const { return m_renderer->connectionInfoPanel(); }
};

// A node that counts the high-level events its children pass up.
class EventCounter final : public ZGLSprite {
 public:
  static ZSmartPtr<EventCounter> create() { return ZSmartPtr<EventCounter>(new EventCounter()); }
  void handleHiLevelEvent(ZGLHiLevelEvent*) override { ++m_count; }
  int m_count = 0;
};

// --- The dimmer.

TEST_F(ScreenOverlaysTest, TheDimmerPassesEventsOnlyWhenItDoesNotBlockThem) {
  const ZSmartPtr<EventCounter> parent = EventCounter::create();
  parent->attach(m_renderer->renderManager());
  const ZSmartPtr<CYGLDimmer> dimmer = CYGLDimmer::create();
  dimmer->attach(m_renderer->renderManager());
  parent->insertChild(dimmer.get());
  const ZSmartPtr<ZGLHoverEvent> hover = ZGLHoverEvent::create(0, 5, 5);
  dimmer->handleHiLevelEvent(hover.get());
  EXPECT_EQ(parent->m_count, 1);
  dimmer->setBlocksEvents(true);
  dimmer->handleHiLevelEvent(hover.get());
  EXPECT_EQ(parent->m_count, 1) << "the event ends at the dimmer";
}

TEST_F(ScreenOverlaysTest, TheDimmerStoresItsColourPremultipliedAndNullAsTransparent) {
  const ZSmartPtr<CYGLDimmer> dimmer = CYGLDimmer::create();
  dimmer->attach(m_renderer->renderManager());
  dimmer->setColor(ZColor::create(255, 0, 0, 51).get());
  m_host->frame();
  EXPECT_FLOAT_EQ(dimmer->color()[0], 0.2f);
  EXPECT_FLOAT_EQ(dimmer->color()[1], 0.0f);
  EXPECT_FLOAT_EQ(dimmer->color()[3], 0.2f);
  dimmer->setColor(nullptr);
  m_host->frame();
  EXPECT_EQ(dimmer->color(), (std::array<float, 4>{}));
}

// --- The reconnect screen.

TEST_F(ScreenOverlaysTest, TheReconnectScreenIsADimmedGreyThatSwallowsEvents) {
  m_host->frame();
  CYGLReconnectScreen* s = screen();
  EXPECT_TRUE(zCastBorrowed<CYGLDimmer>(s));
  EXPECT_FALSE(s->visibleCommitted());
  EXPECT_TRUE(s->dimmed());
  EXPECT_TRUE(s->blocksEvents());
  float grey[4];
  ZColor::create(48, 48, 48, 255)->premultipliedComponents(grey);
  EXPECT_EQ(s->color(), (std::array<float, 4>{grey[0], grey[1], grey[2], grey[3]}));
  // Drawn at 0.7 strength the grey comes out as (0.132, 0.132, 0.132, 0.7).
  EXPECT_NEAR(s->color()[0] * CYGLDimmer::kDimmedStrength, 0.132, 0.0005);
  ZMutableArray* children = s->children();
  ASSERT_EQ(children->count(), 3u);
  EXPECT_EQ(children->objectAtIndexNoRetain(0), static_cast<ZObject*>(s->spinner()));
  EXPECT_EQ(children->objectAtIndexNoRetain(1), static_cast<ZObject*>(s->background()));
  EXPECT_EQ(children->objectAtIndexNoRetain(2), static_cast<ZObject*>(s->label()));
  EXPECT_FALSE(s->spinner()->visibleCommitted());
  EXPECT_FALSE(s->background()->visibleCommitted());
  EXPECT_FLOAT_EQ(s->label()->committedFont()->pointSize(), CYGLReconnectScreen::kFontSize);
}

struct ReconnectCase {
  const char* text;
  bool reconnecting;
};

TEST_F(ScreenOverlaysTest, TheShownPictureSitsCentredAboveTheText) {
  m_renderer->setSpinnerImage(bitmapOfSize(40, 40).get());
  m_renderer->setReconnectBackground(bitmapOfSize(60, 30).get());
  for (const ReconnectCase& c : {ReconnectCase{"Reconnecting to the desk", true}, ReconnectCase{"", false},
                                 ReconnectCase{"Waking", false}}) {
    SCOPED_TRACE(c.text);
    m_renderer->showReconnectScreen(zString(c.text).get(), c.reconnecting);
    m_host->frame();
    CYGLReconnectScreen* s = screen();
    EXPECT_TRUE(s->visibleCommitted());
    EXPECT_EQ(s->blocksEvents(), c.reconnecting);
    EXPECT_EQ(s->spinner()->visibleCommitted(), c.reconnecting);
    EXPECT_EQ(s->background()->visibleCommitted(), !c.reconnecting);
    const ZSize text = ZGLTextLabel::textSize(s->label());
    EXPECT_EQ(text.width > 0, c.text[0] != 0);
    ZGLSprite* picture = c.reconnecting ? static_cast<ZGLSprite*>(s->spinner()) : s->background();
    const double bw = c.reconnecting ? 40 : 60, bh = c.reconnecting ? 40 : 30;
    const double textY = std::trunc((kHeight - bh - text.height) / 2);
    expectFrame(picture->currentFrame(), {std::trunc((kWidth - bw) / 2),
                                          std::trunc(text.height + (kHeight - bh - text.height) / 2), bw, bh});
    expectFrame(s->label()->currentFrame(),
                {std::trunc((kWidth - text.width) / 2), textY, std::trunc(text.width), std::trunc(text.height)});
    expectFrame(s->currentFrame(), {0, 0, kWidth, kHeight});
  }
  m_renderer->showReconnectScreen(nullptr, true);
  m_host->frame();
  EXPECT_FALSE(screen()->visibleCommitted());
  EXPECT_EQ(screen()->label()->text(), nullptr);
}

// Reconnecting, a two-finger tap ends at the screen; over a sleeping
// display it reaches the picture and clicks the remote side.
TEST_F(ScreenOverlaysTest, OnlyTheReconnectingScreenSwallowsGestures) {
  m_renderer->setObserveMode(false);
  auto rightClicks = [&] {
    return std::count_if(m_log->m_lines.begin(), m_log->m_lines.end(),
                         [](const std::string& line) { return line.rfind("rightClick", 0) == 0; });
  };
  m_renderer->handleEvent(ZGLTapEvent::create(2, 1, 100, 100).get());
  ASSERT_EQ(rightClicks(), 1) << "without the screen";
  m_renderer->showReconnectScreen(zString("Reconnecting").get(), true);
  m_host->frame();
  m_renderer->handleEvent(ZGLTapEvent::create(2, 1, 100, 100).get());
  EXPECT_EQ(rightClicks(), 1);
  m_renderer->showReconnectScreen(zString("").get(), false);
  m_host->frame();
  m_renderer->handleEvent(ZGLTapEvent::create(2, 1, 100, 100).get());
  EXPECT_EQ(rightClicks(), 2);
}

TEST_F(ScreenOverlaysTest, AHiddenScreenIsNotLaidOut) {
  m_renderer->setSpinnerImage(bitmapOfSize(40, 40).get());
  m_host->frame();
  screen()->layout({0, 0, kWidth, kHeight});
  expectFrame(screen()->spinner()->currentFrame(), {0, 0, 0, 0});
}

// --- The connection-information panel.

class InfoPanelTest : public ScreenOverlaysTest {
 protected:
  void SetUp() override {
    ScreenOverlaysTest::SetUp();
    m_renderer->setInfoPanelImages(bitmapOfSize(50, 30).get(), bitmapOfSize(16, 12).get(), nullptr, nullptr);
  }

  void update(ZBitmap* icon, const char* title, const char* subtitle, const char* detail) {
    m_renderer->updateConnectionInfo(icon, zString(title).get(), zString(subtitle).get(), zString(detail).get());
    runFor(0.5);
  }
};

TEST_F(InfoPanelTest, AttachMakesTheChildrenInOrderWithTheirFontsAndColours) {
  m_host->frame();
  CYGLConnectionInfoPanel* p = panel();
  EXPECT_TRUE(zCastBorrowed<ZGLLayer>(p));
  EXPECT_FALSE(p->visibleCommitted());
  EXPECT_EQ(p->alpha(), 0.0f);
  ZMutableArray* children = p->children();
  ASSERT_EQ(children->count(), 5u);
  EXPECT_EQ(children->objectAtIndexNoRetain(0), static_cast<ZObject*>(p->icon()));
  EXPECT_EQ(children->objectAtIndexNoRetain(1), static_cast<ZObject*>(p->titleLabel()));
  EXPECT_EQ(children->objectAtIndexNoRetain(2), static_cast<ZObject*>(p->subtitleLabel()));
  EXPECT_EQ(children->objectAtIndexNoRetain(3), static_cast<ZObject*>(p->detailLabel()));
  EXPECT_EQ(children->objectAtIndexNoRetain(4), static_cast<ZObject*>(p->button()));
  ASSERT_TRUE(p->icon()->effect());
  EXPECT_EQ(p->icon()->effect()->effectId(), 12);
  EXPECT_FLOAT_EQ(p->titleLabel()->committedFont()->pointSize(), 12.0f);
  EXPECT_FLOAT_EQ(p->subtitleLabel()->committedFont()->pointSize(), 9.0f);
  EXPECT_FLOAT_EQ(p->detailLabel()->committedFont()->pointSize(), 9.0f);
  EXPECT_EQ(p->titleLabel()->alignment(), 2);
  EXPECT_EQ(p->detailLabel()->alignment(), 0);
  EXPECT_EQ(p->detailLabel()->textColor()->rgba(), ZColor::create(127, 127, 127, 255)->rgba());
  EXPECT_EQ(p->titleLabel()->textColor()->rgba(), ZColor::white()->rgba());
}

TEST_F(InfoPanelTest, TheLayoutPutsTheHeaderAboveTheDetailAndThePanelInTheCorner) {
  update(bitmapOfSize(28, 28).get(), "Office desk", "192.0.2.7", "Encrypted\nH.264");
  CYGLConnectionInfoPanel* p = panel();
  const ZSize t1 = ZGLTextLabel::textSize(p->titleLabel());
  const ZSize t2 = ZGLTextLabel::textSize(p->subtitleLabel());
  const ZSize t3 = ZGLTextLabel::textSize(p->detailLabel());
  ASSERT_GT(t1.width, 0);
  ASSERT_GT(t3.height, 0);
  // Spacing 10, icon 28, header 28, button 16 × 12.
  const double y1 = std::trunc(std::trunc(t3.height) + 10 + 10);
  expectFrame(p->detailLabel()->currentFrame(), {10, 10, std::trunc(t3.width), std::trunc(t3.height)});
  expectFrame(p->icon()->currentFrame(), {10, y1, 28, 28});
  expectFrame(p->subtitleLabel()->currentFrame(), {43, y1, std::trunc(t2.width), std::trunc(t2.height)});
  expectFrame(p->titleLabel()->currentFrame(),
              {43, std::trunc(28 + y1 - t1.height), std::trunc(t1.width), std::trunc(t1.height)});
  const double w = std::max(50.0, 20 + std::max(t3.width + 10 + 16, std::max(t1.width, t2.width) + 28 + 5));
  const double h = std::max(30.0, 20 + 28 + t3.height + 10);
  expectFrame(p->button()->currentFrame(), {std::trunc(w - 16 - 10), 10, 16, 12});
  expectFrame(p->currentFrame(), {kWidth - w - 10, 10, w, h});
  EXPECT_EQ(p->headerHeight(), 28);
}

struct HeaderCase {
  const char* title;
  const char* subtitle;
  bool titleHeight;
  bool subtitleHeight;
  bool iconHeight;
};

TEST_F(InfoPanelTest, WithoutAnIconTheHeaderIsAsTallAsItsLines) {
  for (const HeaderCase& c : {HeaderCase{"", "", false, false, false}, HeaderCase{"Desk", "", true, false, false},
                              HeaderCase{"", "Sub", false, true, false}, HeaderCase{"Desk", "Sub", false, false, true}}) {
    SCOPED_TRACE(std::string(c.title) + "/" + c.subtitle);
    update(nullptr, c.title, c.subtitle, "");
    CYGLConnectionInfoPanel* p = panel();
    const double expected = c.iconHeight       ? 28.0
                            : c.titleHeight    ? ZGLTextLabel::textSize(p->titleLabel()).height
                            : c.subtitleHeight ? ZGLTextLabel::textSize(p->subtitleLabel()).height
                                               : 0.0;
    EXPECT_EQ(p->headerHeight(), expected);
    // No icon: the lines start at the spacing.
    EXPECT_EQ(p->subtitleLabel()->currentFrame().x, 10);
    // Nothing else: the background's size in points.
    if (expected == 0) expectFrame(p->currentFrame(), {kWidth - 50 - 10, 10, 50, 30});
  }
}

TEST_F(InfoPanelTest, MarginsSpacingAndIconSizeComeThroughTheirKeys) {
  ZGLRenderManager* manager = m_renderer->renderManager();
  manager->setProperty(panel(), ZGLMarginValue::create({1, 20, 30, 4}).get(), CYGLConnectionInfoPanel::kKeyMargins);
  manager->setProperty(panel(), ZNumber::numberWithDouble(4).get(), CYGLConnectionInfoPanel::kKeySpacing);
  manager->setProperty(panel(), ZNumber::numberWithDouble(16).get(), CYGLConnectionInfoPanel::kKeyIconSize);
  update(bitmapOfSize(16, 16).get(), "", "", "");
  expectFrame(panel()->icon()->currentFrame(), {4, 4, 16, 16});
  const ZRect frame = panel()->currentFrame();
  EXPECT_EQ(frame.x + frame.width, kWidth - 20);
  EXPECT_EQ(frame.y, 30);
  manager->setProperty(panel(), nullptr, CYGLConnectionInfoPanel::kKeyIconSize);
  update(bitmapOfSize(16, 16).get(), "", "", "");
  expectFrame(panel()->icon()->currentFrame(), {4, 4, 0, 0});
}

TEST_F(InfoPanelTest, AHideEndsHiddenAndAShowDuringTheFadeTakesOverFromTheCurrentAlpha) {
  update(nullptr, "Desk", "", "");
  CYGLConnectionInfoPanel* p = panel();
  EXPECT_TRUE(p->visibleCommitted());
  EXPECT_FLOAT_EQ(p->alpha(), 1.0f);
  EXPECT_FLOAT_EQ(p->titleLabel()->alpha(), 1.0f);
  m_renderer->toggleConnectionInfo();
  runFor(0.1);
  const float midway = p->alpha();
  EXPECT_GT(midway, 0.0f);
  EXPECT_LT(midway, 1.0f);
  EXPECT_FLOAT_EQ(p->button()->alpha(), midway);
  p->show(0.25f);
  m_clock->advance(0.01);
  m_host->frame();
  const float takenOver = p->alpha();
  EXPECT_GT(takenOver, midway - 0.1f) << "the fade in starts where the fade out was, not at 0";
  runFor(0.05);
  EXPECT_GT(p->alpha(), takenOver);
  runFor(0.5);
  EXPECT_FLOAT_EQ(p->alpha(), 1.0f);
  p->hide(0.25f);
  runFor(0.5);
  EXPECT_FALSE(p->visibleCommitted());
  EXPECT_EQ(p->alpha(), 0.0f);
}

TEST_F(InfoPanelTest, TheButtonTakesTheNormalImageAsItsSize) {
  m_host->frame();
  EXPECT_EQ(panel()->button()->scaledBitmapSize(), (ZIntSize{16, 12}));
}

// --- The docks at a content scale.

class DockScaleTest : public RendererTest {};

// A dock picture made for a screen of scale 2 is as large in points as the
// same picture at scale 1: laid out just outside the frame, it slides in by
// its own width.
TEST_F(DockScaleTest, ADockIsLaidOutAtItsSizeInPoints) {
  makeViewer(kWidth, kHeight, 2.0);
  const ZSmartPtr<ZBitmap> image = bitmapOfSize(60, 120);
  m_renderer->updateDockImages(image.get(), image.get(), image.get(), image.get());
  m_host->frame();
  m_host->layout();
  m_host->frame();
  m_host->frame();
  const ZRect frame = tree()->currentFrame();
  expectFrame(tree()->dock(0)->currentFrame(), {frame.x - 30, std::trunc(frame.y + (frame.height - 60) / 2), 30, 60});
  expectFrame(tree()->dock(3)->currentFrame(), {std::trunc(frame.x + (frame.width - 30) / 2), frame.y + frame.height, 30, 60});
}

// --- What the renderer hands the notifiers.

TEST_F(ScreenOverlaysTest, TheTooltipGetsItsTextAndStyleAndAutohides) {
  const ZSmartPtr<ZBitmap> background = bitmapOfSize(12, 12);
  const ZSmartPtr<ZDictionary> style = ZDictionary::createWithObjectForKey(background.get(), zString("background").get());
  m_renderer->showTooltipAutohide(zString("Saved").get(), style.get(), 0.25f, 2.0f, 0.5f);
  m_host->frame();
  CYGLNotifier* tooltip = m_renderer->tooltip();
  ASSERT_TRUE(tooltip->textLabel()->text());
  EXPECT_EQ(zUTF8(tooltip->textLabel()->text()), "Saved");
  EXPECT_EQ(tooltip->backgroundImage(), background.get());
  EXPECT_TRUE(tooltip->visibleCommitted());
  runFor(2.7);
  EXPECT_TRUE(tooltip->visibleCommitted());
  EXPECT_GT(tooltip->alpha(), 0.0f);
  runFor(0.1);
  EXPECT_FALSE(tooltip->visibleCommitted()) << "hidden after 2.75 s";
  m_renderer->showTooltip(zString("Again").get(), style.get(), 0.0f);
  runFor(0.1);
  EXPECT_EQ(zUTF8(tooltip->textLabel()->text()), "Again");
  EXPECT_FLOAT_EQ(tooltip->alpha(), 1.0f);
}

TEST_F(ScreenOverlaysTest, ThePermanentNotifierShowsAndHidesWithoutAFade) {
  m_renderer->showPermanentNotifier(zString("Observing").get(), nullptr);
  runFor(0.05);
  CYGLNotifier* notifier = m_renderer->permanentNotifier();
  EXPECT_EQ(zUTF8(notifier->textLabel()->text()), "Observing");
  EXPECT_TRUE(notifier->visibleCommitted());
  EXPECT_FLOAT_EQ(notifier->alpha(), 1.0f);
  m_renderer->hidePermanentNotifier();
  runFor(0.1);
  EXPECT_FALSE(notifier->visibleCommitted());
}

}  // namespace
