// The toolkit's object idioms: optional delegate methods, target-action,
// delayed calls and their cancels, timers bound to their target, the
// platform notification centre and the device settings.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZUserDefaults.h"
#include "platform/UIKit/UIDelegate.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UINotificationCenter.h"
#include "platform/UIKit/UIPerform.h"
#include "platform/UIKit/UIScreen.h"
#include "platform/UIKit/UITargetAction.h"
#include "platform/UIKit/UITimer.h"
#include "tests/foundation/MainThreadTestSupport.h"
#include "tests/uikit/RectCheck.h"

namespace {

ZSmartPtr<ZString> text(const char* value) { return ZString::createWithUTF8String(value); }
std::string utf8(const ZString* value) { return value ? value->utf8String() : "(null)"; }

class MListDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MListDelegate";
  using InterfaceParent = MObject;
  enum class Optional : uint32_t { askDelete, headerHeight };
  virtual bool responds(Optional) const { return false; }
  virtual void didSelect(int32_t row) = 0;
  virtual bool askDelete() { return false; }
};

// Records what it is sent, and implements one optional method.
class Recorder final : public UIObject, public MListDelegate {
 public:
  static constexpr char kClassName[] = "Recorder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Recorder, UIObject, MListDelegate>(this, name); }
  static ZSmartPtr<Recorder> create() { return ZSmartPtr<Recorder>(new Recorder); }

  static constexpr UIOptionalMethods kImplemented{Optional::askDelete};
  bool responds(Optional method) const override { return kImplemented.contains(method); }
  void didSelect(int32_t row) override { m_calls.push_back("select " + std::to_string(row)); }
  bool askDelete() override { return true; }

  void tapped(Recorder* sender) { m_calls.push_back(sender == this ? "tapped by itself" : "tapped"); }
  void fired() { m_calls.push_back("fired"); }
  void heard(ZNotification* notification) { m_calls.push_back("heard " + utf8(notification->name())); }

  std::vector<std::string> m_calls;
};

TEST(UIDelegate, RespondsOnlyToTheOptionalMethodsItNamesAndNotOnceGone) {
  ZSmartPtr<Recorder> recorder = Recorder::create();
  UIWeakPtr<MListDelegate> delegate(static_cast<MListDelegate*>(recorder.get()));
  EXPECT_TRUE(uiResponds(delegate, MListDelegate::Optional::askDelete));
  EXPECT_FALSE(uiResponds(delegate, MListDelegate::Optional::headerHeight));
  recorder = nullptr;
  EXPECT_FALSE(uiResponds(delegate, MListDelegate::Optional::askDelete));
  EXPECT_FALSE(uiResponds(UIWeakPtr<MListDelegate>(), MListDelegate::Optional::askDelete));
}

TEST(UITargetAction, SendsToTheLiveTargetWithTheSenderAndNothingOnceItWent) {
  ZSmartPtr<Recorder> target = Recorder::create();
  const UITargetAction withSender = UITargetAction::make(target.get(), &Recorder::tapped, "tapped:");
  const UITargetAction plain = UITargetAction::make(target.get(), &Recorder::fired, "fired");
  EXPECT_TRUE(withSender.send(target.get()));
  EXPECT_TRUE(plain.send(nullptr));
  EXPECT_EQ(target->m_calls, (std::vector<std::string>{"tapped by itself", "fired"}));
  EXPECT_TRUE(withSender.hasTarget(target.get()));
  EXPECT_EQ(withSender.name(), "tapped:");
  EXPECT_EQ(target->retainCount(), 1) << "the target is held weakly";
  target = nullptr;
  EXPECT_FALSE(withSender.send(nullptr));
}

class UIPerformTest : public MainThreadTest {};

TEST_F(UIPerformTest, RunsAfterTheDelayOnTheLoopsClock) {
  ZSmartPtr<Recorder> target = Recorder::create();
  uiPerformAfterDelay(target.get(), "fired", 0.3, [](Recorder* r) { r->fired(); });
  advance(0.29);
  EXPECT_TRUE(target->m_calls.empty());
  advance(0.01);
  EXPECT_EQ(target->m_calls, std::vector<std::string>{"fired"});
}

struct CancelCase {
  const char* name;
  // Which selector the cancel names; null: every call of the target.
  const char* cancelled;
  std::vector<std::string> expected;
};

class UIPerformCancel : public MainThreadTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(UIPerformCancel, DropsOnlyWhatItNames) {
  const CancelCase& c = GetParam();
  ZSmartPtr<Recorder> target = Recorder::create();
  ZSmartPtr<Recorder> other = Recorder::create();
  uiPerformAfterDelay(target.get(), "ask", 0.3, [](Recorder* r) { r->m_calls.push_back("ask"); });
  uiPerformAfterDelay(target.get(), "lock", 0.3, [](Recorder* r) { r->m_calls.push_back("lock"); });
  uiPerformAfterDelay(other.get(), "ask", 0.3, [](Recorder* r) { r->m_calls.push_back("other ask"); });
  if (c.cancelled)
    uiCancelPreviousPerformRequests(target.get(), c.cancelled);
  else
    uiCancelPreviousPerformRequests(target.get());
  // A call scheduled after the cancel is not touched by it.
  uiPerformAfterDelay(target.get(), "ask", 0.3, [](Recorder* r) { r->m_calls.push_back("ask again"); });
  advance(0.3);
  EXPECT_EQ(target->m_calls, c.expected);
  EXPECT_EQ(other->m_calls, std::vector<std::string>{"other ask"});
}

INSTANTIATE_TEST_SUITE_P(Cancels, UIPerformCancel,
                         ::testing::Values(CancelCase{"OneSelector", "ask", {"lock", "ask again"}},
                                           CancelCase{"EveryCall", nullptr, {"ask again"}},
                                           CancelCase{"AnotherSelector", "resume", {"ask", "lock", "ask again"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Workers schedule and cancel calls of one target while the main thread runs
// them: each call runs at most once and only when no cancel for it came
// first (the sanitizers watch the records).
TEST_F(UIPerformTest, WorkersScheduleAndCancelWhileTheMainThreadRunsThem) {
  ZSmartPtr<Recorder> target = Recorder::create();
  std::atomic<int> ran{0};
  std::atomic<int> scheduled{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < 200; ++i) {
        uiPerformAfterDelay(target.get(), w == 0 ? "ask" : "lock", 0, [&ran](Recorder*) { ++ran; });
        ++scheduled;
        if (i % 10 == 0) uiCancelPreviousPerformRequests(target.get(), "ask");
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  uiCancelPreviousPerformRequests(target.get(), "ask");
  advance(0.1);
  EXPECT_EQ(ran, 400) << "every lock call runs, no ask call does";
}

TEST_F(UIPerformTest, ACallWhoseTargetWentIsDropped) {
  ZSmartPtr<Recorder> target = Recorder::create();
  std::atomic<int> ran{0};
  uiPerformAfterDelay(target.get(), "fired", 0.1, [&ran](Recorder*) { ++ran; });
  target = nullptr;
  advance(0.2);
  EXPECT_EQ(ran, 0);
}

TEST_F(UIPerformTest, ATimerRepeatsUntilInvalidatedAndStopsWhenItsTargetGoes) {
  ZSmartPtr<Recorder> target = Recorder::create();
  int firings = 0;
  ZSmartPtr<ZTimer> timer = uiScheduledTimer(target.get(), 1.0, true, [&firings](Recorder*, ZTimer*) { ++firings; });
  for (int i = 0; i < 3; ++i) advance(1.0);
  EXPECT_EQ(firings, 3);
  target = nullptr;
  advance(1.0);
  advance(1.0);
  EXPECT_EQ(firings, 3);
  timer->invalidate();
}

class UINotificationCenterTest : public MainThreadTest {
 protected:
  ZSmartPtr<UINotificationCenter> m_center = UINotificationCenter::create();
  ZSmartPtr<ZString> m_ok = text("kNotificationMasterPasswordOK");
};

TEST_F(UINotificationCenterTest, DeliversByNameAndSenderOnThePostingThread) {
  ZSmartPtr<Recorder> any = Recorder::create();
  ZSmartPtr<Recorder> fromOne = Recorder::create();
  ZSmartPtr<Recorder> sender = Recorder::create();
  m_center->addObserver(any.get(), &Recorder::heard, m_ok.get(), nullptr);
  m_center->addObserver(fromOne.get(), &Recorder::heard, m_ok.get(), sender.get());
  m_center->postNotification(m_ok.get(), nullptr, nullptr);
  m_center->postNotification(m_ok.get(), sender.get(), nullptr);
  m_center->postNotification(text("other").get(), sender.get(), nullptr);
  EXPECT_EQ(any->m_calls.size(), 2u);
  EXPECT_EQ(fromOne->m_calls, std::vector<std::string>{"heard kNotificationMasterPasswordOK"});
}

TEST_F(UINotificationCenterTest, IsApartFromTheFoundationCentre) {
  ZSmartPtr<Recorder> observer = Recorder::create();
  UINotificationCenter::defaultCenter()->addObserver(observer.get(), &Recorder::heard, m_ok.get(), nullptr);
  ZNotificationCenter::defaultCenter()->postNotification(m_ok.get(), nullptr, nullptr);
  EXPECT_TRUE(observer->m_calls.empty());
  UINotificationCenter::defaultCenter()->postNotification(m_ok.get(), nullptr, nullptr);
  EXPECT_EQ(observer->m_calls.size(), 1u);
  UINotificationCenter::defaultCenter()->removeObserver(observer.get());
}

TEST_F(UINotificationCenterTest, RemovalByNameAndAnObserverThatWentAreNotCalled) {
  ZSmartPtr<Recorder> kept = Recorder::create();
  ZSmartPtr<Recorder> gone = Recorder::create();
  ZSmartPtr<ZString> other = text("other");
  m_center->addObserver(kept.get(), &Recorder::heard, m_ok.get(), nullptr);
  m_center->addObserver(kept.get(), &Recorder::heard, other.get(), nullptr);
  m_center->addObserver(gone.get(), &Recorder::heard, m_ok.get(), nullptr);
  m_center->removeObserver(kept.get(), m_ok.get());
  gone = nullptr;
  m_center->postNotification(m_ok.get(), nullptr, nullptr);
  m_center->postNotification(other.get(), nullptr, nullptr);
  EXPECT_EQ(kept->m_calls, std::vector<std::string>{"heard other"});
}

TEST_F(UINotificationCenterTest, AnObserverRemovedDuringADeliveryBeforeItsTurnIsNotCalled) {
  ZSmartPtr<Recorder> first = Recorder::create();
  ZSmartPtr<Recorder> second = Recorder::create();
  UINotificationCenter* center = m_center.get();
  Recorder* secondObserver = second.get();
  m_center->addObserver(first.get(), m_ok.get(), nullptr, [center, secondObserver](Recorder* self, ZNotification*) {
    self->m_calls.push_back("first");
    center->removeObserver(secondObserver);
  });
  m_center->addObserver(second.get(), &Recorder::heard, m_ok.get(), nullptr);
  m_center->postNotification(m_ok.get(), nullptr, nullptr);
  EXPECT_EQ(first->m_calls, std::vector<std::string>{"first"});
  EXPECT_TRUE(second->m_calls.empty());
}

// Workers post while the main thread adds, removes and drops observers: every
// delivery reaches a live observer (the sanitizers watch the rest).
TEST_F(UINotificationCenterTest, PostsFromWorkersRaceObserversComingAndGoing) {
  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) {
    workers.emplace_back([&] {
      while (!stop) m_center->postNotification(m_ok.get(), nullptr, nullptr);
    });
  }
  for (int round = 0; round < 300; ++round) {
    ZSmartPtr<Recorder> observer = Recorder::create();
    m_center->addObserver(observer.get(), m_ok.get(), nullptr,
                          [&delivered](Recorder*, ZNotification*) { ++delivered; });
    if (round % 2) m_center->removeObserver(observer.get());
  }
  stop = true;
  for (std::thread& worker : workers) worker.join();
  SUCCEED() << delivered << " deliveries";
}

struct DeviceCase {
  const char* name;
  UIHostSettings settings;
  UIUserInterfaceIdiom idiom;
  const char* model;
  double scale;
};

class UIDeviceSettings : public ::testing::TestWithParam<DeviceCase> {
 protected:
  void TearDown() override { UIHostSettings::setCurrent(UIHostSettings::pad()); }
};

TEST_P(UIDeviceSettings, ReportTheHostSettings) {
  const DeviceCase& c = GetParam();
  UIHostSettings::setCurrent(c.settings);
  UIDevice* device = UIDevice::currentDevice();
  EXPECT_EQ(device->userInterfaceIdiom(), c.idiom);
  EXPECT_EQ(utf8(device->model().get()), c.model);
  EXPECT_EQ(utf8(device->systemVersion().get()), "17.0");
  EXPECT_EQ(UIScreen::mainScreen()->scale(), c.scale);
  EXPECT_TRUE(sameRect(UIScreen::mainScreen()->bounds(), c.settings.screenBounds));
}

INSTANTIATE_TEST_SUITE_P(
    Idioms, UIDeviceSettings,
    ::testing::Values(DeviceCase{"Pad", UIHostSettings::pad(), kUIUserInterfaceIdiomPad, "iPad", 1},
                      DeviceCase{"Phone", UIHostSettings::phone(), kUIUserInterfaceIdiomPhone, "iPhone", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UIDeviceIdentifier, IsOneRandomUUIDKeptInTheUserDefaultsUnlessTheHostNamesOne) {
  char folder[] = "/tmp/uikit-defaults-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const char* previous = getenv("XDG_CONFIG_HOME");
  const std::string saved = previous ? previous : "";
  setenv("XDG_CONFIG_HOME", folder, 1);

  UIDevice* device = UIDevice::currentDevice();
  const std::string first = utf8(device->identifierForVendor().get());
  EXPECT_TRUE(
      std::regex_match(first, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
      << first;
  EXPECT_EQ(utf8(device->identifierForVendor().get()), first);
  ZSmartPtr<ZObject> stored = ZUserDefaults::shared()->objectForKey(text(UIDevice::kIdentifierForVendorKey).get());
  ASSERT_TRUE(stored);
  EXPECT_EQ(utf8(static_cast<ZString*>(stored->castTo(ZString::kClassName))), first);

  UIHostSettings settings = UIHostSettings::pad();
  settings.identifierForVendor = "00000000-0000-4000-8000-000000000001";
  UIHostSettings::setCurrent(settings);
  EXPECT_EQ(utf8(device->identifierForVendor().get()), settings.identifierForVendor);
  UIHostSettings::setCurrent(UIHostSettings::pad());

  if (previous)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(folder);
}

}  // namespace
