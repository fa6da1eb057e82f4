#include "app/viewer-scene/CYGLScrollRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/screen/RFBFramebuffer.h"
#include "app/viewer-scene/CYGLDock.h"
#include "app/viewer-scene/CYGLFrameBufferLayer.h"
#include "app/viewer-scene/CYGLRenderer.h"
#include "foundation/ZArray.h"
#include "foundation/ZNumber.h"
#include "graphics/ZGLEvent.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMultiTouchEvent.h"
#include "graphics/ZGLTouch.h"
#include "graphics/ZGLZPointValue.h"
#include "tests/viewer-scene/LayerTestSupport.h"
#include "tests/viewer-scene/RendererTestSupport.h"

namespace {

// A gesture script: a recorded run of input events at given engine times,
// with the listener calls and the view's state it must give. One command a
// line; "#" starts a comment. Points are view points (y up).
//
//   view W H desktop DW DH      the viewer and the desktop shown in it
//   observe 0|1 · immediate 0|1 · touchpad 0|1 · mode M
//   key K V                     an integer written to the scroll renderer
//   pointer X Y                 the touchpad pointer (content units, y up)
//   docks W H                   dock images of that size
//   at T                        the engine clock T seconds after the start
//   tap TOUCHES TAPS X Y
//   pan STATE TOUCHES X Y TX TY VX VY
//   pinch STATE X Y SCALE
//   press STATE X Y PRESSURE MAXIMUM      a long press
//   touch PHASE X Y                        one finger
//   touches PHASE X Y                      two fingers at the same point
//   move X Y · button B PRESSED X Y · wheel AXIS DELTA X Y   a mouse
//   frame                       a commit and a drawn frame
//   trace                       logs "offset X Y zoom Z pointer X Y edge E"
//   pulls                       logs "pull I X Y" for each dock pulled
//   expect LINE                 the next line of the log must be LINE
class GestureScriptTest : public renderer_test::RendererTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void run(const std::filesystem::path& path) {
    std::ifstream file(path);
    ASSERT_TRUE(file) << "cannot read " << path;
    std::vector<std::string> expected;
    double start = m_clock->now();
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
      ++number;
      if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
      std::istringstream words(line);
      std::string command;
      if (!(words >> command)) continue;
      SCOPED_TRACE(path.filename().string() + ":" + std::to_string(number));
      if (command == "expect") {
        std::string rest;
        std::getline(words, rest);
        expected.push_back(rest.substr(rest.find_first_not_of(' ')));
      } else if (command == "view") {
        double w = 0, h = 0, dw = 0, dh = 0;
        std::string desktop;
        words >> w >> h >> desktop >> dw >> dh;
        makeViewer(w, h);
        connect(int64_t(dw), int64_t(dh));
        start = m_clock->now();
      } else {
        apply(command, words, start);
      }
    }
    EXPECT_EQ(m_log->m_lines, expected);
  }

  void connect(int64_t width, int64_t height) {
    m_frameBuffer = layer_test::filledFrameBuffer(kZBitmapFormatBGRA32, width, height);
    m_layer = CYGLFrameBufferLayer::create(m_frameBuffer.get());
    m_layer->setContentRect({0, 0, width, height});
    m_layer->setFrameRect({0, 0, width, height});
    m_renderer->addLayer(m_layer.get());
    m_renderer->setDesktopRect({0, 0, width, height});
    m_host->frame();
    m_host->frame();
  }

  void commit() { m_renderer->renderManager()->commitTransactions(); m_renderer->renderManager()->advanceTransactions(); }

  void writeKey(int32_t key, ZObject* value) { m_renderer->renderManager()->setPropertyDirect(tree(), value, key); }

  void apply(const std::string& command, std::istringstream& words, double start) {
    CYGLScrollRenderer* scroll = tree();
    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
    if (command == "observe") {
      words >> a;
      m_renderer->setObserveMode(a != 0);
    } else if (command == "immediate") {
      words >> a;
      scroll->setImmediateDrag(a != 0);
    } else if (command == "touchpad") {
      words >> a;
      m_renderer->setTouchpadMode(a != 0, false);
      commit();
    } else if (command == "mode") {
      words >> a;
      m_renderer->setScreenMode(int32_t(a));
      commit();
    } else if (command == "key") {
      words >> a >> b;
      writeKey(int32_t(a), ZNumber::numberWithInt(int32_t(b)).get());
    } else if (command == "pointer") {
      words >> a >> b;
      writeKey(CYGLScrollRenderer::kKeyTouchpadPointer, ZGLZPointValue::create({a, b}).get());
    } else if (command == "docks") {
      words >> a >> b;
      const ZSmartPtr<ZBitmap> image = scene_test::solidBitmap(int64_t(a), int64_t(b), 0xFFFFFFFFu);
      m_renderer->updateDockImages(image.get(), image.get(), image.get(), image.get());
      commit();
    } else if (command == "at") {
      words >> a;
      m_clock->advance(start + a - m_clock->now());
    } else if (command == "tap") {
      words >> a >> b >> c >> d;
      scroll->handleHiLevelEvent(ZGLTapEvent::create(int64_t(a), int64_t(b), c, d).get());
    } else if (command == "pan") {
      words >> a >> b >> c >> d >> e >> f >> g >> h;
      scroll->handleHiLevelEvent(ZGLPanEvent::create(int32_t(a), int64_t(b), c, d, e, f, g, h).get());
    } else if (command == "pinch") {
      words >> a >> b >> c >> d;
      scroll->handleHiLevelEvent(ZGLZoomEvent::create(int32_t(a), 2, b, c, float(d), 0).get());
    } else if (command == "press") {
      words >> a >> b >> c >> d >> e;
      scroll->handleHiLevelEvent(ZGLLongPressEvent::create(int32_t(a), 1, b, c, float(d), float(e)).get());
    } else if (command == "touch" || command == "touches") {
      words >> a >> b >> c;
      const ZSmartPtr<ZMutableArray> touches = ZMutableArray::create();
      for (int i = 0; i < (command == "touch" ? 1 : 2); ++i) {
        touches->addObject(ZGLTouch::create(int32_t(a), b, c).get());
      }
      scroll->handleMultiTouchEvent(ZGLMultiTouchEvent::createWithTouches(touches.get()).get());
    } else if (command == "move") {
      words >> a >> b;
      scroll->handleMouseEvent(ZGLMouseEvent::createMove(a, b).get());
    } else if (command == "button") {
      words >> a >> b >> c >> d;
      scroll->handleMouseEvent(ZGLMouseEvent::createButton(int32_t(a), b != 0, c, d).get());
    } else if (command == "wheel") {
      words >> a >> b >> c >> d;
      scroll->handleMouseEvent(ZGLMouseEvent::createWheel(a != 0, float(b), c, d).get());
    } else if (command == "frame") {
      m_host->frame();
    } else if (command == "trace") {
      commit();
      const ZPoint& offset = scroll->committedContentOffset();
      const ZPoint& pointer = scroll->committedTouchpadPointer();
      std::ostringstream text;
      text << "offset " << offset.x << " " << offset.y << " zoom " << scroll->committedZoomScale() << " pointer "
           << pointer.x << " " << pointer.y << " edge " << scroll->dockEdge();
      m_log->m_lines.push_back(text.str());
    } else if (command == "pulls") {
      for (int32_t i = 0; i < 4; ++i) {
        const ZPoint& pull = scroll->dock(i)->targetOffset();
        if (pull.x == 0 && pull.y == 0) continue;
        std::ostringstream text;
        text << "pull " << i << " " << pull.x << " " << pull.y;
        m_log->m_lines.push_back(text.str());
      }
    } else {
      ADD_FAILURE() << "unknown command " << command;
    }
  }

  ZSmartPtr<RFBFramebuffer> m_frameBuffer;
  ZSmartPtr<CYGLFrameBufferLayer> m_layer;
};

std::filesystem::path scriptFolder() { return CALYRA_GESTURE_SCRIPTS; }

std::vector<std::string> scriptNames() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(scriptFolder(), error)) {
    if (entry.path().extension() == ".gesture") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_P(GestureScriptTest, GivesItsListenerLogAndTrace) { run(scriptFolder() / (GetParam() + ".gesture")); }

INSTANTIATE_TEST_SUITE_P(Scripts, GestureScriptTest, ::testing::ValuesIn(scriptNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// --- Numbers of the scroll renderer outside scripts.

class ScrollRendererTest : public renderer_test::RendererTest {};

TEST_F(ScrollRendererTest, DockEdgeChangesOnlyFromOrToZero) {
  makeViewer(64, 48);
  ZGLRenderManager* manager = m_renderer->renderManager();
  manager->setPropertyDirect(tree(), ZNumber::numberWithInt(1).get(), CYGLScrollRenderer::kKeyDockEdge);
  manager->setPropertyDirect(tree(), ZNumber::numberWithInt(2).get(), CYGLScrollRenderer::kKeyDockEdge);
  EXPECT_EQ(tree()->dockEdge(), 1);
  manager->setPropertyDirect(tree(), ZNumber::numberWithInt(0).get(), CYGLScrollRenderer::kKeyDockEdge);
  manager->setPropertyDirect(tree(), ZNumber::numberWithInt(2).get(), CYGLScrollRenderer::kKeyDockEdge);
  EXPECT_EQ(tree()->dockEdge(), 2);
}

TEST_F(ScrollRendererTest, FocusRequestWithoutSettingsStoresNothingButAsksToFollow) {
  makeViewer(64, 48);
  ZGLRenderManager* manager = m_renderer->renderManager();
  manager->setPropertyDirect(tree(), nullptr, CYGLScrollRenderer::kKeyFocusRequest);
  EXPECT_TRUE(tree()->redrawMask() & CYGLScrollRenderer::kMaskFollow);
}

TEST_F(ScrollRendererTest, FixedZoomHoldsTheFitScale) {
  makeViewer(64, 48);
  CYGLScrollRenderer* scroll = tree();
  m_renderer->renderManager()->setPropertyDirect(scroll, ZNumber::numberWithBool(true).get(),
                                                 CYGLScrollRenderer::kKeyFixedZoom);
  scroll->applyFitScale(false, 0.5f, 2.0f);
  EXPECT_FLOAT_EQ(scroll->committedZoomScale(), 0.5f);
  EXPECT_FLOAT_EQ(scroll->minZoomScale(), 0.5f);
  EXPECT_FLOAT_EQ(scroll->maxZoomScale(), 0.5f);
}

TEST_F(ScrollRendererTest, FitAboveOneKeepsAMinimumOfOneWhenAsked) {
  makeViewer(64, 48);
  CYGLScrollRenderer* scroll = tree();
  m_renderer->renderManager()->setPropertyDirect(scroll, ZNumber::numberWithBool(true).get(),
                                                 CYGLScrollRenderer::kKeyMinimumOne);
  scroll->applyFitScale(true, 3.0f, 1.0f);
  EXPECT_FLOAT_EQ(scroll->minZoomScale(), 1.0f);
  EXPECT_FLOAT_EQ(scroll->maxZoomScale(), 1.0f) << "2k is not above the fit scale: the minimum";
  EXPECT_FLOAT_EQ(scroll->committedZoomScale(), 3.0f);
}


// With edge scrolling on, a pointer resting at the left edge moves the view
// left by 30 points a frame at the very edge; leaving the band stops it.
TEST_F(ScrollRendererTest, EdgeScrollingMovesTowardsTheEdge) {
  makeViewer(320, 240);
  const ZSmartPtr<RFBFramebuffer> frameBuffer = layer_test::filledFrameBuffer(kZBitmapFormatBGRA32, 640, 480);
  const ZSmartPtr<CYGLFrameBufferLayer> layer = CYGLFrameBufferLayer::create(frameBuffer.get());
  layer->setContentRect({0, 0, 640, 480});
  layer->setFrameRect({0, 0, 640, 480});
  m_renderer->addLayer(layer.get());
  m_renderer->setDesktopRect({0, 0, 640, 480});
  m_renderer->setObserveMode(false);
  m_host->frame();
  m_renderer->setZoomScale(1.0f, false, false);
  m_host->frame();
  ZGLRenderManager* manager = m_renderer->renderManager();
  manager->setPropertyDirect(tree(), ZNumber::numberWithBool(true).get(), CYGLScrollRenderer::kKeyEdgeScrollEnabled);
  tree()->handleHiLevelEvent(ZGLHoverEvent::create(0, 0, 120).get());
  tree()->handleMouseEvent(ZGLMouseEvent::createMove(0, 120).get());
  const double before = tree()->committedContentOffset().x;
  manager->setNeedsRedraw();
  m_host->frame();
  EXPECT_DOUBLE_EQ(tree()->committedContentOffset().x, before - 30);
  EXPECT_DOUBLE_EQ(tree()->committedContentOffset().y, 240);
  tree()->handleMouseEvent(ZGLMouseEvent::createMove(160, 120).get());
  manager->setNeedsRedraw();
  m_host->frame();
  EXPECT_DOUBLE_EQ(tree()->committedContentOffset().x, before - 30);
}

}  // namespace
