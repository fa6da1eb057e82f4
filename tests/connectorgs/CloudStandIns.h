#pragma once
// Stand-ins for the cloud account session and the cloud link, registered
// under their names for the cloud connector's tests. The session's requests
// answer on the main loop when the test tells them to; the link answers on
// the run loop it was started on, as the test scripted, with the client end
// of a real loopback socket pair.

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "app/connection/CYGSConnection.h"
#include "app/connection/CYHyperConnection.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZThread.h"
#include "network/ZSocketStream.h"
#include "tests/network/SocketTestSupport.h"

namespace cloud_test {

class FakeCloudRequest final : public CYGSMessage {
 public:
  static constexpr char kClassName[] = "FakeCloudRequest";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FakeCloudRequest, CYGSMessage>(this, name); }

  FakeCloudRequest(ZString* name, ZDictionary* body) : m_name(name), m_body(body) {}

  void send() override {
    noteThread();
    m_sent = true;
  }
  void cancel() override {
    noteThread();
    m_cancelled = true;
  }

  // The session and its requests are the main thread's: a call from any
  // other thread is counted here for the tests to find.
  static inline std::atomic<int> s_callsOffMainThread{0};
  static void noteThread() {
    if (!ZThread::isMainThread()) ++s_callsOffMainThread;
  }

  // Posts the reply or the failure to the main thread, where it fires
  // unless the request was cancelled by then; a late reply fires even so,
  // as one that crossed the cancel does.
  void reply(ZDictionary* reply, bool late = false) {
    std::lock_guard lock(m_mutex);
    m_reply.reset(reply);
    m_late = late;
    ZRunLoop::perform(ZSelectorMethod<void()>::create(this, &FakeCloudRequest::deliverReply).get(), nullptr);
  }
  void fail(int32_t result) {
    ZRunLoop::perform(ZSelectorMethod<void()>::create(this, &FakeCloudRequest::deliverFailure, result).get(), nullptr);
  }

  ZSmartPtr<ZString> name() const { return m_name; }
  ZSmartPtr<ZDictionary> body() const { return m_body; }
  bool sent() const { return m_sent; }
  bool cancelled() const { return m_cancelled; }

 private:
  void deliverReply() {
    ZSmartPtr<ZDictionary> reply;
    bool late;
    {
      std::lock_guard lock(m_mutex);
      reply = m_reply;
      late = m_late;
    }
    if (late || !m_cancelled) replied().fire(this, reply.get());
  }
  void deliverFailure(int32_t result) {
    if (!m_cancelled) failed().fire(this, result);
  }

  const ZSmartPtr<ZString> m_name;
  const ZSmartPtr<ZDictionary> m_body;
  std::atomic<bool> m_sent{false};
  std::atomic<bool> m_cancelled{false};
  std::mutex m_mutex;
  ZSmartPtr<ZDictionary> m_reply;
  bool m_late = false;
};

class FakeCloudSession final : public CYGSConnection {
 public:
  static constexpr char kClassName[] = "FakeCloudSession";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FakeCloudSession, CYGSConnection>(this, name); }

  static constexpr char kSessionID[] = "session-7";
  static constexpr char kOwnMachineUID[] = "this-device";

  static ZSmartPtr<FakeCloudSession> shared() { return zCast<FakeCloudSession>(CYGSConnection::create()); }

  ZSmartPtr<ZString> sessionID() override { return zString(kSessionID); }
  ZSmartPtr<ZString> machineUID() override { return zString(kOwnMachineUID); }
  ZSmartPtr<CYGSMessage> createMessage(ZString* name, ZDictionary* body, uint32_t flags) override {
    FakeCloudRequest::noteThread();
    ZSmartPtr<FakeCloudRequest> request(new FakeCloudRequest(name, body));
    std::lock_guard lock(m_mutex);
    m_flags.push_back(flags);
    m_requests.push_back(request);
    return request;
  }

  uint64_t requestCount() {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
  }
  // The last request made, or null.
  ZSmartPtr<FakeCloudRequest> lastRequest() {
    std::lock_guard lock(m_mutex);
    return m_requests.empty() ? nullptr : m_requests.back();
  }
  uint32_t lastFlags() {
    std::lock_guard lock(m_mutex);
    return m_flags.empty() ? ~0u : m_flags.back();
  }

 private:
  std::mutex m_mutex;
  std::vector<ZSmartPtr<FakeCloudRequest>> m_requests;
  std::vector<uint32_t> m_flags;
};

// The cloud link: what it was made with, where it ran, and whether it was
// closed. On start it does what the test set in s_answer.
class FakeCloudLink final : public CYHyperConnection {
 public:
  static constexpr char kClassName[] = "FakeCloudLink";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FakeCloudLink, CYHyperConnection>(this, name); }

  enum class Answer { kNever, kConnect, kFail };
  static inline std::atomic<Answer> s_answer{Answer::kNever};
  static inline std::atomic<int32_t> s_failure{-1};

  // Every link made, in order.
  static std::vector<ZSmartPtr<FakeCloudLink>> made() {
    std::lock_guard lock(s_madeMutex);
    return s_made;
  }
  static ZSmartPtr<FakeCloudLink> last() {
    std::lock_guard lock(s_madeMutex);
    return s_made.empty() ? nullptr : s_made.back();
  }
  static void forget() {
    std::lock_guard lock(s_madeMutex);
    s_made.clear();
  }

  FakeCloudLink() {
    std::lock_guard lock(s_madeMutex);
    s_made.emplace_back(this);
  }

  void start(ZRunLoop* runLoop) override {
    {
      std::lock_guard lock(m_mutex);
      m_startThreadName = ZThread::currentName();
      ++m_starts;
      m_earlierClosed = true;
      for (const ZSmartPtr<FakeCloudLink>& link : made()) {
        if (link.get() != this && link->closes() == 0) m_earlierClosed = false;
      }
    }
    switch (s_answer.load()) {
      case Answer::kNever: break;
      case Answer::kConnect:
        runLoop->perform(ZSelectorMethod<void()>::create(this, &FakeCloudLink::connect).get());
        break;
      case Answer::kFail: runLoop->perform(ZSelectorMethod<void()>::create(this, &FakeCloudLink::fail).get()); break;
    }
  }
  int32_t transportKind() override { return kTransportTCP; }
  ZSmartPtr<ZDictionary> tunnelInfo() override {
    return ZDictionary::createWithObjectForKey(zString("tcp").get(), zString("mode").get());
  }
  void close() override {
    std::lock_guard lock(m_mutex);
    if (m_closes++ == 0) m_closeThreadName = ZThread::currentName();
  }

  struct Made {
    ZSmartPtr<ZString> token, sessionID, ownMachineUID, targetMachineUID;
    ZSmartPtr<ZArray> entries;
    ZSmartPtr<CYHyperSettings> settings;
    ZSmartPtr<ZData> cryptKey;
  };
  Made madeWith() {
    std::lock_guard lock(m_mutex);
    return m_madeWith;
  }
  int starts() {
    std::lock_guard lock(m_mutex);
    return m_starts;
  }
  int closes() {
    std::lock_guard lock(m_mutex);
    return m_closes;
  }
  // Whether every link made before this one was closed when this started.
  bool earlierClosedAtStart() {
    std::lock_guard lock(m_mutex);
    return m_earlierClosed;
  }
  std::string startThreadName() {
    std::lock_guard lock(m_mutex);
    return m_startThreadName;
  }
  std::string closeThreadName() {
    std::lock_guard lock(m_mutex);
    return m_closeThreadName;
  }
  // The far end of the streams the link delivered.
  ZSmartPtr<ZSocket> farEnd() {
    std::lock_guard lock(m_mutex);
    return m_pair.server;
  }

 private:
  void setUp(ZString* token, ZArray* entries, ZString* sessionID, ZString* ownMachineUID, ZString* targetMachineUID,
             CYHyperSettings* settings, ZData* cryptKey) override {
    std::lock_guard lock(m_mutex);
    m_madeWith = {ZSmartPtr<ZString>(token),         ZSmartPtr<ZString>(sessionID),
                  ZSmartPtr<ZString>(ownMachineUID), ZSmartPtr<ZString>(targetMachineUID),
                  ZSmartPtr<ZArray>(entries),        ZSmartPtr<CYHyperSettings>(settings),
                  ZSmartPtr<ZData>(cryptKey)};
  }
  void connect() {
    ZSmartPtr<ZInputStream> input;
    ZSmartPtr<ZOutputStream> output;
    {
      std::lock_guard lock(m_mutex);
      m_pair = connectedPair(kZSocketFamilyIPv4);
      input = ZSocketInputStream::create(m_pair.client.get());
      output = ZSocketOutputStream::create(m_pair.client.get());
    }
    connected().fire(this, input.get(), output.get());
  }
  void fail() { failed().fire(this, s_failure.load()); }

  static inline std::mutex s_madeMutex;
  static inline std::vector<ZSmartPtr<FakeCloudLink>> s_made;

  std::mutex m_mutex;
  Made m_madeWith;
  int m_starts = 0;
  int m_closes = 0;
  bool m_earlierClosed = false;
  std::string m_startThreadName;
  std::string m_closeThreadName;
  ConnectedPair m_pair;
};

}  // namespace cloud_test
