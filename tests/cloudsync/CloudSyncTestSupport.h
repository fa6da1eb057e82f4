#pragma once
// What the synchronisation tests share: a stand-in for the cloud account
// session (registered as the process's "ZCloudAccountSession"), stores made by kind
// on folders of the test's own, a recorder of the stores' events, a catcher
// of log lines, and a fixture that runs the main loop on a manual clock, so
// the retry and back-off delays pass only when a test moves the clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZClock.h"
#include "foundation/ZData.h"
#include "foundation/ZLogger.h"
#include "foundation/ZStream.h"
#include "foundation/ZString.h"
#include "foundation/ZURL.h"
#include "http/ZCloudAccountSession.h"
#include "http/ZCloudFileStorageDropbox.h"
#include "http/ZDropboxLocalState.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/cloudserver/StorageServerSupport.h"
#include "tests/foundation/TemporaryFolder.h"

namespace sync_test {

using file_test::str;

inline ZSmartPtr<ZData> bytes(const std::string& text) { return ZData::createWithBytes(text.data(), text.size()); }

inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<none>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void putFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::string> names(const ZArray* array) {
  std::vector<std::string> result;
  for (uint64_t index = 0; array && index < array->count(); ++index) {
    result.push_back(file_test::textOf(array->objectAtIndexAs<ZString>(index).get()));
  }
  return result;
}

// The cloud account session as the store sees it; tests set its state, base
// URL and freshness. State changes reach the listeners as the real session
// delivers them: on the main thread, only when a value changes.
class SessionDouble : public ZCloudAccountSession {
 public:
  static constexpr char kClassName[] = "SessionDouble";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<SessionDouble, ZCloudAccountSession>(this, name); }

  SessionDouble() = default;

  static SessionDouble* shared() {
    static ZSmartPtr<ZCloudAccountSession> session = ZCloudAccountSession::create();
    return zCastBorrowed<SessionDouble>(session.get());
  }

  int32_t state() override { return m_state; }
  int32_t loginState() override { return m_loginState; }
  ZSmartPtr<ZURL> baseURL() override { return m_baseURL; }
  bool renewSessionIfStale() override {
    ++m_renewals;
    if (m_onRenew) m_onRenew();
    return m_fresh;
  }

  void setState(int32_t state, int32_t loginState) {
    const bool changed = state != m_state || loginState != m_loginState;
    m_state = state;
    m_loginState = loginState;
    if (changed) m_stateListeners.fire(this);
  }
  void logIn() { setState(kStateConnected, kLoginStateLoggedIn); }
  void logOut() { setState(kStateConnected, kLoginStateNotLoggedIn); }
  void setBaseURL(const std::string& url) { m_baseURL = ZURL::createWithString(str(url).get()); }
  void reset() {
    m_state = kStateWaitingForNetwork;
    m_loginState = kLoginStateNotLoggedIn;
    m_baseURL = nullptr;
    m_fresh = true;
    m_renewals = 0;
    m_onRenew = nullptr;
    m_stateListeners.removeAllListeners();
  }

  bool m_fresh = true;
  int m_renewals = 0;
  std::function<void()> m_onRenew;

 private:
  int32_t m_state = kStateWaitingForNetwork;
  int32_t m_loginState = kLoginStateNotLoggedIn;
  ZSmartPtr<ZURL> m_baseURL;
};

// Every event of a store, as text, in order.
class EventRecorder {
 public:
  EventRecorder() = default;
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;
  ~EventRecorder() {
    for (const auto& store : m_stores) {
      store->m_fileAddedListeners.removeTarget(this);
      store->m_fileChangedListeners.removeTarget(this);
      store->m_fileRemovedListeners.removeTarget(this);
      store->m_syncErrorListeners.removeTarget(this);
      store->m_syncStateChangedListeners.removeTarget(this);
    }
  }

  void attach(ZCloudFileStorage* store) {
    m_stores.emplace_back(store);
    store->m_fileAddedListeners.addSelector(this, [this](ZCloudFileStorage*, ZString* name) { add("added", name); });
    store->m_fileChangedListeners.addSelector(this,
                                              [this](ZCloudFileStorage*, ZString* name) { add("changed", name); });
    store->m_fileRemovedListeners.addSelector(this,
                                              [this](ZCloudFileStorage*, ZString* name) { add("removed", name); });
    store->m_syncErrorListeners.addSelector(this, [this](ZCloudFileStorage*, int32_t code, ZString* message) {
      events.push_back("error " + std::to_string(code) + " " + file_test::textOf(message));
    });
    store->m_syncStateChangedListeners.addSelector(this, [this](ZCloudFileStorage*) { ++stateChanges; });
  }
  bool has(const std::string& event) const {
    for (const auto& seen : events) {
      if (seen == event) return true;
    }
    return false;
  }

  std::vector<std::string> events;
  int stateChanges = 0;

 private:
  std::vector<ZSmartPtr<ZCloudFileStorage>> m_stores;

  void add(const char* what, ZString* name) { events.push_back(std::string(what) + " " + file_test::textOf(name)); }
};

// Every log line written from its creation until lines() is first asked for.
class LogCatcher {
 public:
  LogCatcher() { ZLogger::shared()->addOutput(m_output.get()); }
  ~LogCatcher() { ZLogger::shared()->removeOutput(m_output.get()); }
  LogCatcher(const LogCatcher&) = delete;
  LogCatcher& operator=(const LogCatcher&) = delete;

  // Stops catching first: lines are written on whichever thread logs.
  std::string lines() {
    ZLogger::shared()->removeOutput(m_output.get());
    return std::string(reinterpret_cast<const char*>(m_lines->bytes()), m_lines->length());
  }

 private:
  ZSmartPtr<ZMutableData> m_lines = ZMutableData::create();
  ZSmartPtr<ZLoggerOutputStream> m_output =
      ZLoggerOutputStream::create(ZDataOutputStream::create(m_lines.get()).get(), kZLogLevelDetail, {});
};

class CloudSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(SessionDouble::shared(), nullptr);
    SessionDouble::shared()->reset();
    m_loop->setClock(m_clock.get());
  }
  void TearDown() override {
    // Stores go before the clock does: their timers are on it.
    m_stores.clear();
    m_loop->runFor(0);
    m_loop->setClock(nullptr);
    SessionDouble::shared()->reset();
  }

  // A store of the kind on the folder root<index> of this test.
  ZSmartPtr<ZCloudFileStorageDropbox> makeStore(int32_t kind, const std::string& folder = "root") {
    ZSmartPtr<ZCloudFileStorageDropbox> store = zCast<ZCloudFileStorageDropbox>(ZCloudFileStorage::create(kind));
    EXPECT_TRUE(store);
    if (!store) return nullptr;
    EXPECT_EQ(store->setRootFolder(str(root(folder)).get()), 0);
    m_stores.push_back(store);
    return store;
  }
  std::string root(const std::string& folder = "root") const { return m_folder.path(folder); }

  // Up to date with nothing left to send.
  static bool isIdle(ZCloudFileStorageDropbox* store) {
    return store->syncStatus() == ZCloudFileStorage::kSyncStatusUpToDate &&
           store->localState()->modified()->count() == 0 && store->localState()->deleted()->count() == 0 &&
           !store->localState()->uploadInProgress() && !store->localState()->deleteInProgress();
  }
  // Runs the main loop until the condition holds (at most a minute).
  bool waitFor(const std::function<bool()>& condition) { return m_loop->runUntil(condition, 60.0); }
  // Moves the manual clock and gives the loop a moment to run what is due.
  void advance(double seconds) {
    m_clock->advance(seconds);
    m_loop->runFor(0.02);
  }
  // Moves the clock in steps until the condition holds; the seconds it took
  // (-1 when it never did within the limit).
  double stepUntil(const std::function<bool()>& condition, double step, double limit) {
    double moved = 0;
    while (!condition()) {
      if (moved > limit) return -1;
      m_clock->advance(step);
      moved += step;
      m_loop->runFor(0.05);
    }
    return moved;
  }

  file_test::TemporaryFolder m_folder;
  ZMainLoop* m_loop = ZMainLoop::main();
  ZSmartPtr<ZManualClock> m_clock = ZManualClock::create();
  std::vector<ZSmartPtr<ZCloudFileStorageDropbox>> m_stores;
};

// The same with a loopback storage server of the test's own, the session
// logged in with the server's cloud base URL.
class CloudServerTest : public CloudSyncTest {
 protected:
  void SetUp() override {
    CloudSyncTest::SetUp();
    ASSERT_TRUE(m_server.ready());
    SessionDouble::shared()->setBaseURL(m_server.cloudBaseURL());
    SessionDouble::shared()->logIn();
  }

  // A store of the kind that synchronises with the server.
  ZSmartPtr<ZCloudFileStorageDropbox> startStore(int32_t kind = ZCloudFileStorage::kKindCloudService,
                                                 const std::string& folder = "root") {
    ZSmartPtr<ZCloudFileStorageDropbox> store = makeStore(kind, folder);
    if (!store) return nullptr;
    const bool dropbox = kind == ZCloudFileStorage::kKindDropbox;
    if (dropbox) useDropboxHosts(store.get());
    store->setSyncEnabled(true, dropbox ? str(cloud_test::kDropboxToken).get() : nullptr);
    return store;
  }
  // Dropbox's hosts are the server's.
  void useDropboxHosts(ZCloudFileStorageDropbox* store) const {
    store->setDropboxHosts(str(m_server.dropboxAPIURL()).get(), str(m_server.dropboxContentURL()).get(),
                           str(m_server.dropboxNotifyURL()).get());
  }
  bool serverHas(const std::string& path, const std::string& text) { return m_server.fileContents(path) == text; }

  cloud_test::StorageServer m_server;
};

}  // namespace sync_test
