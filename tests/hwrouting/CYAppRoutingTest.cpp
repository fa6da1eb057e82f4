// The application object's routing of hardware keys and wheel movements:
// through the toolkit's application, with the delegate's own classes, to a
// viewer that comes on screen and leaves as a viewer does, or to the
// toolkit's handling when no viewer takes them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app-settings/CYAppSettings.h"
#include "app/app-settings/CYPasscodeProbe.h"
#include "app/launch/CYApp.h"
#include "app/launch/CYAppDelegate.h"
#include "app/viewer/MCYPhysicalKeyboardDelegate.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZUserDefaults.h"
#include "platform/Foundation/ZAppSettingsXDG.h"
#include "platform/UIKit/UIEvent.h"
#include "platform/UIKit/UIHardwareEvents.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/PrivateXDGFolders.h"
#include "tests/support/UIDriver.h"

namespace {

// Before anything reads the settings' folders.
PrivateXDGFolders s_folders;

std::string text(const ZString* value) { return value ? value->utf8String() : std::string("(null)"); }

class NoPasscode final : public CYPasscodeProbe {
 public:
  int32_t readItem(const ZString*, const ZString*, bool, const ZString*) override {
    return kCYKeychainStatusItemNotFound;
  }
  bool addItem(const ZString*, const ZString*, const char*, uint64_t) override { return false; }
  void removeItem(const ZString*, const ZString*) override {}
};

// A key event the host made in a form of its own.
class DerivedKeyEvent final : public UIPhysicalKeyEvent {
 public:
  static constexpr char kClassName[] = "DerivedKeyEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<DerivedKeyEvent, UIPhysicalKeyEvent>(this, name); }
};

class DerivedScrollEvent final : public UIScrollWheelEvent {
 public:
  static constexpr char kClassName[] = "DerivedScrollEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<DerivedScrollEvent, UIScrollWheelEvent>(this, name); }
};

// A viewer that records what it is handed and answers as told; it comes on
// screen and leaves as the viewer does.
class FakeViewer final : public ZObject, public MCYPhysicalKeyboardDelegate {
 public:
  static constexpr char kClassName[] = "FakeViewer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<FakeViewer, ZObject, MCYPhysicalKeyboardDelegate>(this, name);
  }

  struct Key {
    bool down;
    uint32_t code;
    uint32_t flags;
    std::string withModifiers;
    std::string withoutModifiers;
    std::string withShift;
    bool operator==(const Key&) const = default;
  };
  struct Scroll {
    ZPoint accelerated;
    ZPoint nonAccelerated;
  };

  void viewWillAppear() { CYCurrentViewer::set(this); }
  void viewWillDisappear() { CYCurrentViewer::clear(this); }

  bool didReceivePhysicalKeyboardEvent(bool keyDown, uint32_t keyCode, uint32_t flags,
                                       const ZString* charsWithModifiers, const ZString* charsWithoutModifiers,
                                       const ZString* charsWithShift) override {
    keys.push_back(
        {keyDown, keyCode, flags, text(charsWithModifiers), text(charsWithoutModifiers), text(charsWithShift)});
    return consumes;
  }
  void didReceiveScrollEvent(ZPoint accelerated, ZPoint nonAccelerated) override {
    scrolls.push_back({accelerated, nonAccelerated});
  }

  bool consumes = true;
  std::vector<Key> keys;
  std::vector<Scroll> scrolls;
};

template <class Event = UIPhysicalKeyEvent>
ZSmartPtr<Event> keyEvent(bool hasSystemEvent = true) {
  ZSmartPtr<Event> event = zNew<Event>();
  event->isKeyDown = true;
  event->keyCode = 4;
  event->modifierFlags = 0x20000;
  event->charactersWithModifiers = zString("A");
  event->charactersWithoutModifiers = zString("a");
  event->charactersWithShift = zString("A");
  event->hasSystemEvent = hasSystemEvent;
  return event;
}

class RoutingTest : public testing::Test {
 protected:
  void SetUp() override {
    ZUserDefaults* defaults = ZUserDefaults::shared().get();
    m_settings = CYAppSettings::create(ZAppSettingsXDG::create(defaults, ZClassFactory::create().get()).get(), defaults,
                                       test_doubles::FakeKeychain::create().get(), zNew<NoPasscode>().get());
    ASSERT_TRUE(m_settings);
    m_delegate = CYAppDelegate::create(CYAppBundle{}, ZClassFactory::create().get(), m_settings.get());
    m_delegate->resolveHardwareEventClasses();
    application()->setDelegate(m_delegate.get());
    m_app = CYApp::install(application(), [this](UIObject* event) { m_toolkit.emplace_back(event); });
  }
  void TearDown() override {
    m_viewer->viewWillDisappear();
    m_app = nullptr;
    // The toolkit's handling of this fixture goes with it.
    application()->setEventHandler(nullptr);
    application()->setDelegate(nullptr);
  }

  static UIApplication* application() { return UIApplication::sharedApplication(); }
  void send(UIObject* event) { application()->sendEvent(event); }
  bool toolkitGot(const UIObject* event) const { return m_toolkit.size() == 1 && m_toolkit[0].get() == event; }

  UIDriver m_driver;
  ZSmartPtr<CYAppSettings> m_settings;
  ZSmartPtr<CYAppDelegate> m_delegate;
  ZSmartPtr<CYApp> m_app;
  ZSmartPtr<FakeViewer> m_viewer = zNew<FakeViewer>();
  std::vector<ZSmartPtr<UIObject>> m_toolkit;
};

struct KeyCase {
  const char* name;
  bool viewerOnScreen;
  bool viewerConsumes;
  bool hasSystemEvent;
  bool derivedClass;
  bool viewerSees;
  bool toolkitSees;
};

const KeyCase kKeyCases[] = {
    {"NoViewerOnScreen", false, true, true, false, false, true},
    {"TheViewerConsumesIt", true, true, true, false, true, false},
    {"TheViewerLeavesIt", true, false, true, false, true, true},
    {"NoSystemEvent", true, true, false, false, false, true},
    {"ADerivedKeyClass", true, true, true, true, false, true},
};

class KeyRoutingTest : public RoutingTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyRoutingTest, TheKeyGoesToTheViewerOrTheToolkit) {
  const KeyCase& c = GetParam();
  m_viewer->consumes = c.viewerConsumes;
  if (c.viewerOnScreen) m_viewer->viewWillAppear();
  const ZSmartPtr<UIPhysicalKeyEvent> event =
      c.derivedClass ? ZSmartPtr<UIPhysicalKeyEvent>(keyEvent<DerivedKeyEvent>(c.hasSystemEvent))
                     : keyEvent(c.hasSystemEvent);
  send(event.get());
  if (c.viewerSees) {
    const FakeViewer::Key expected{true, 4, 0x20000, "A", "a", "A"};
    EXPECT_EQ(m_viewer->keys, std::vector<FakeViewer::Key>{expected});
  } else {
    EXPECT_TRUE(m_viewer->keys.empty());
  }
  if (c.toolkitSees)
    EXPECT_TRUE(toolkitGot(event.get()));
  else
    EXPECT_TRUE(m_toolkit.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyRoutingTest, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(RoutingTest, AWheelMovementReachesTheViewerAndTheToolkit) {
  m_viewer->viewWillAppear();
  m_driver.scrollWheel({1.5, -6}, {0.5, -2});
  ASSERT_EQ(m_viewer->scrolls.size(), 1u);
  EXPECT_EQ(m_viewer->scrolls[0].accelerated.x, 1.5);
  EXPECT_EQ(m_viewer->scrolls[0].accelerated.y, -6);
  EXPECT_EQ(m_viewer->scrolls[0].nonAccelerated.x, 0.5);
  EXPECT_EQ(m_viewer->scrolls[0].nonAccelerated.y, -2);
  ASSERT_EQ(m_toolkit.size(), 1u);
  EXPECT_TRUE(zCastBorrowed<UIScrollWheelEvent>(m_toolkit[0].get()));
}

TEST_F(RoutingTest, AWheelEventOfADerivedClassReachesTheViewerToo) {
  m_viewer->viewWillAppear();
  const ZSmartPtr<DerivedScrollEvent> event = zNew<DerivedScrollEvent>();
  event->acceleratedDelta = {0, 3};
  send(event.get());
  ASSERT_EQ(m_viewer->scrolls.size(), 1u);
  EXPECT_EQ(m_viewer->scrolls[0].accelerated.y, 3);
  EXPECT_TRUE(toolkitGot(event.get()));
}

TEST_F(RoutingTest, WithNoViewerOnScreenTheWheelGoesToTheToolkitOnly) {
  m_driver.scrollWheel({0, 3}, {0, 1});
  EXPECT_TRUE(m_viewer->scrolls.empty());
  EXPECT_EQ(m_toolkit.size(), 1u);
}

TEST_F(RoutingTest, AViewerThatLeftTheScreenGetsNothingMore) {
  m_viewer->viewWillAppear();
  m_viewer->viewWillDisappear();
  EXPECT_FALSE(CYCurrentViewer::current());
  const ZSmartPtr<UIPhysicalKeyEvent> key = keyEvent();
  send(key.get());
  m_driver.scrollWheel({0, 3}, {0, 1});
  EXPECT_TRUE(m_viewer->keys.empty());
  EXPECT_TRUE(m_viewer->scrolls.empty());
  EXPECT_EQ(m_toolkit.size(), 2u);
}

TEST_F(RoutingTest, AViewerLeavingAfterAnotherCameOnScreenLeavesTheOtherInPlace) {
  const ZSmartPtr<FakeViewer> next = zNew<FakeViewer>();
  m_viewer->viewWillAppear();
  next->viewWillAppear();
  m_viewer->viewWillDisappear();
  const ZSmartPtr<UIPhysicalKeyEvent> key = keyEvent();
  send(key.get());
  EXPECT_EQ(next->keys.size(), 1u);
  EXPECT_TRUE(m_viewer->keys.empty());
  next->viewWillDisappear();
}

TEST_F(RoutingTest, AWheelEventBeforeTheStartUpDoesNotKeepLaterOnesFromTheViewer) {
  m_viewer->viewWillAppear();
  const ZSmartPtr<CYAppDelegate> unresolved =
      CYAppDelegate::create(CYAppBundle{}, ZClassFactory::create().get(), m_settings.get());
  application()->setDelegate(unresolved.get());
  m_driver.scrollWheel({0, 1}, {0, 1});
  EXPECT_TRUE(m_viewer->scrolls.empty()) << "no class to know the event by yet";
  unresolved->resolveHardwareEventClasses();
  m_driver.scrollWheel({0, 2}, {0, 1});
  ASSERT_EQ(m_viewer->scrolls.size(), 1u);
  EXPECT_EQ(m_viewer->scrolls[0].accelerated.y, 2);
  EXPECT_EQ(m_toolkit.size(), 2u);
}

TEST_F(RoutingTest, AnyOtherEventGoesToTheToolkitUntouched) {
  m_viewer->viewWillAppear();
  const ZSmartPtr<UIEvent> touches = UIEvent::create({}, 0, 1);
  send(touches.get());
  EXPECT_TRUE(toolkitGot(touches.get()));
  EXPECT_TRUE(m_viewer->keys.empty());
  EXPECT_TRUE(m_viewer->scrolls.empty());
}

TEST_F(RoutingTest, WhenTheApplicationObjectGoesTheToolkitHasTheEventsAgain) {
  m_viewer->viewWillAppear();
  m_app = nullptr;
  const ZSmartPtr<UIPhysicalKeyEvent> key = keyEvent();
  send(key.get());
  EXPECT_TRUE(toolkitGot(key.get()));
  EXPECT_TRUE(m_viewer->keys.empty());
}

}  // namespace
