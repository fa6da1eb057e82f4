// The session against its reference model: 5,000 seeded random sequences of
// events (register replies with every login status, failures of each kind,
// stop, start, reachability, logout, an outdated client, the token refresh's three outcomes, an
// expired cloud session fresh and stale, the passing of time) go to both,
// the session's requests answered by hand through a fake exchange with no
// network. After every event the state, the login sub-state, the pending
// retry's delay, the requests sent and the requests still open must agree.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/serverlist/CYGSConnectionImpl.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPCookieManager.h"
#include "network/ZNetworkResults.h"
#include "security/ZSecurityResults.h"
#include "tests/cloudrequests/CloudRequestFakes.h"
#include "tests/cloudsession/CloudSessionSupport.h"
#include "tests/cloudsession/SessionModel.h"
#include "tests/foundation/LogTestSupport.h"
#include "tests/support/SecretScan.h"

using namespace cloud_session_test;
using cloud_request_test::FakeExchange;

namespace {

ZClassRegistration<FakeExchange> s_exchange(ZHTTPConnection::kClassName, 0);

constexpr char kBase[] = "https://cloud.test/api/";
constexpr int kSequences = 5000;
constexpr int kEventsPerSequence = 24;

enum Event {
  kStart,
  kStop,
  kReachable,
  kLogout,
  kTokens,
  kPassword,
  kPushToken,
  kRegisterNoStatus,
  kRegisterStatus0,
  kRegisterStatus1,
  kRegisterStatus2,
  kRegisterNoCookie,
  kRegisterOutdated,
  kFailNetwork,
  kFailTLS,
  kFailProxy,
  kFailServer,
  kRefreshRenewed,
  kRefreshRefused,
  kRefreshFailed,
  kLogoutReply,
  kPushReply,
  kListSend,
  kListReply,
  kListExpired,
  kTimeShort,
  kTimeMedium,
  kTimeLong,
  kEventCount
};

const char* const kEventNames[] = {"start",
                                   "stop",
                                   "reachable",
                                   "logout",
                                   "tokens",
                                   "password",
                                   "pushToken",
                                   "register(none)",
                                   "register(0)",
                                   "register(1)",
                                   "register(2)",
                                   "register(no cookie)",
                                   "register(-10009)",
                                   "fail(network)",
                                   "fail(TLS)",
                                   "fail(proxy)",
                                   "fail(server)",
                                   "refresh ok",
                                   "refresh refused",
                                   "refresh failed",
                                   "logout reply",
                                   "push reply",
                                   "list send",
                                   "list reply",
                                   "list -10005",
                                   "3.25 s",
                                   "41.5 s",
                                   "127.75 s"};

std::string plist(ZDictionary* dictionary) {
  ZSmartPtr<ZMutableData> data = ZPropertyListWriter::dataWithObject(dictionary);
  return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
}

std::string statusReply(int32_t status) {
  ZSmartPtr<ZMutableDictionary> reply = ZMutableDictionary::create();
  reply->setObjectForKey(ZNumber::numberWithInt(status).get(), zString("status").get());
  return plist(reply.get());
}

std::string registerReply(int loginStatus) {
  ZSmartPtr<ZMutableDictionary> reply = ZMutableDictionary::create();
  reply->setObjectForKey(ZNumber::numberWithInt(0).get(), zString("status").get());
  reply->setObjectForKey(zString("machine-0001").get(), zString("machineuid").get());
  ZSmartPtr<ZMutableDictionary> tokenInfo = ZMutableDictionary::create();
  tokenInfo->setObjectForKey(zString(std::string(kBase) + "oauth/token").get(), zString("token").get());
  tokenInfo->setObjectForKey(zString(std::string(kBase) + "oauth/authorize").get(), zString("auth").get());
  reply->setObjectForKey(tokenInfo.get(), zString("token_info").get());
  if (loginStatus >= 0)
    reply->setObjectForKey(ZNumber::numberWithInt(loginStatus).get(), zString("login_status").get());
  return plist(reply.get());
}

// The request an exchange carries, by its path: "token" for the refresh.
std::string requestName(FakeExchange* exchange) {
  const std::string path = zUTF8(exchange->request()->url()->path().get());
  const std::string prefix = "/api/";
  std::string name = path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
  return name == "oauth/token" ? "token" : name;
}

std::string sessionID(int number) { return "model-session-" + std::to_string(number); }

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
  return "[" + text + "]";
}

std::string joined(const std::set<std::string>& names) {
  return joined(std::vector<std::string>(names.begin(), names.end()));
}

// One sequence: the session, the model and the exchanges still open.
class ModelRun {
 public:
  explicit ModelRun(VirtualClock* clock) : m_clock(clock) {
    FakeExchange::forget();
    m_session = CYGSConnectionImpl::createPrivate();
    m_session->setRandomSource([this] {
      const int32_t value = static_cast<int32_t>(m_random() & 0x7fffffff);
      m_model.randoms.push_back(value);
      return value;
    });
    m_session->setServer(ZURL::createWithString(zString(kBase).get()).get(), zString("com.calyra.Calyra").get(),
                         zString("zo-diz").get(), zString("1.0").get(), 0, nullptr);
  }
  ~ModelRun() {
    m_list.reset();
    m_session->stop();
    FakeExchange::forget();
  }

  // Applies the event to both; "" when they agree afterwards, else what
  // differs.
  std::string step(Event event) {
    apply(event);
    ZMainLoop::main()->runFor(0);
    ZMainLoop::main()->runFor(0);
    collect();
    return compare();
  }

 private:
  void apply(Event event) {
    switch (event) {
      case kStart:
        m_session->start();
        m_model.start();
        break;
      case kStop:
        m_session->stop();
        m_model.stop();
        break;
      case kReachable:
        ScriptedReachability::report(true);
        m_model.reachable();
        break;
      case kLogout:
        m_session->logout();
        m_model.logout();
        break;
      case kTokens:
        m_session->loginWithTokens(zString("access-token-0001").get(), zString("refresh-token-0001").get());
        m_model.loginWithTokens();
        break;
      case kPassword:
        m_session->setLoginCredentials(zString("alice@example.test").get(),
                                       zString("5f4dcc3b5aa765d61d8327deb882cf99").get());
        m_model.setLoginCredentials();
        break;
      case kPushToken:
        m_session->setPushToken(nullptr, 0);
        m_model.setNullPushToken();
        break;
      case kRegisterNoStatus:
      case kRegisterStatus0:
      case kRegisterStatus1:
      case kRegisterStatus2:
      case kRegisterNoCookie: {
        FakeExchange* exchange = open("register");
        if (!exchange) break;
        const bool cookie = event != kRegisterNoCookie;
        setCookie(cookie);
        const int status = event == kRegisterNoStatus || !cookie ? -1 : event - kRegisterStatus0;
        answer("register", [&] { exchange->respond(200, registerReply(status)); });
        m_model.registerReplied(status, cookie);
        break;
      }
      case kRegisterOutdated: {
        FakeExchange* exchange = open("register");
        if (!exchange) break;
        answer("register", [&] { exchange->respond(200, statusReply(-10009)); });
        m_model.registerRefusedVersion();
        break;
      }
      case kFailNetwork:
      case kFailTLS:
      case kFailProxy:
      case kFailServer: {
        const std::string target = m_model.failTarget();
        FakeExchange* exchange = target.empty() ? nullptr : open(target);
        if (!exchange) break;
        const int kind = event - kFailNetwork;
        answer(target, [&] {
          if (kind == 0) exchange->failWith(-1);
          if (kind == 1) exchange->failWith(kZSSLErrorSelfSigned);
          if (kind == 2) exchange->failWith(kZResultProxyInvalidResponse);
          if (kind == 3) exchange->respond(500, "");
        });
        m_model.requestFailed(kind);
        break;
      }
      case kRefreshRenewed:
      case kRefreshRefused:
      case kRefreshFailed: {
        FakeExchange* exchange = open("token");
        if (!exchange) break;
        answer("token", [&] {
          if (event == kRefreshRenewed) {
            exchange->respond(
                200, R"({"status":0,"access_token":"access-token-0002","refresh_token":"refresh-token-0002"})");
          } else if (event == kRefreshRefused) {
            exchange->respond(200, R"({"status":-1})");
          } else {
            exchange->respond(500, "");
          }
        });
        if (event == kRefreshRenewed) m_model.refreshRenewed();
        if (event == kRefreshRefused) m_model.refreshRefused();
        if (event == kRefreshFailed) m_model.refreshFailed();
        break;
      }
      case kLogoutReply:
      case kPushReply: {
        const std::string name = event == kLogoutReply ? "logout" : "pushtokenupdate";
        FakeExchange* exchange = open(name);
        if (!exchange) break;
        answer(name, [&] { exchange->respond(200, statusReply(0)); });
        if (event == kLogoutReply) m_model.logoutReplied();
        if (event == kPushReply) m_model.pushReplied();
        break;
      }
      case kListSend:
        m_list = m_session->createMessage(zString("machinelist").get(), nullptr, 0);
        m_list->send();
        m_model.listSent();
        break;
      case kListReply:
      case kListExpired: {
        FakeExchange* exchange = open("machinelist");
        if (!exchange) break;
        answer("machinelist", [&] { exchange->respond(200, statusReply(event == kListReply ? 0 : -10005)); });
        if (event == kListReply) m_model.listReplied();
        if (event == kListExpired) m_model.listExpired();
        break;
      }
      case kTimeShort:
      case kTimeMedium:
      case kTimeLong: {
        const double seconds = event == kTimeShort ? 3.25 : event == kTimeMedium ? 41.5 : 127.75;
        m_clock->advance(seconds);
        m_model.advance(seconds);
        break;
      }
      case kEventCount: break;
    }
  }

  FakeExchange* open(const std::string& name) {
    collect();
    auto found = m_open.find(name);
    return found == m_open.end() ? nullptr : found->second.get();
  }

  template <class Body>
  void answer(const std::string& name, Body body) {
    ZSmartPtr<FakeExchange> exchange = m_open[name];
    m_open.erase(name);
    body();
  }

  void setCookie(bool present) {
    const std::string field =
        present ? "sessionid=" + sessionID(++m_cookies) + "; Path=/; Secure" : "sessionid=; Path=/; Max-Age=0";
    ZHTTPCookieManager::shared()->setCookiesFromFields({field}, ZURL::createWithString(zString(kBase).get()).get());
  }

  // The exchanges started since the last look, by request; cancelled ones
  // are no longer open.
  void collect() {
    std::vector<ZSmartPtr<FakeExchange>>& made = FakeExchange::made();
    for (; m_seen < made.size(); ++m_seen) {
      FakeExchange* exchange = made[m_seen].get();
      if (!exchange->started()) continue;
      const std::string name = requestName(exchange);
      m_sent.push_back(name);
      m_open[name] = made[m_seen];
    }
    std::erase_if(m_open, [](const auto& entry) { return entry.second->cancelled(); });
  }

  std::string compare() {
    std::ostringstream out;
    if (m_session->state() != m_model.state || m_session->loginState() != m_model.login) {
      out << "state " << m_session->state() << "/" << m_session->loginState() << ", model " << m_model.state << "/"
          << m_model.login << "; ";
    }
    if (m_session->scheduledRetryDelay() != m_model.scheduled) {
      out << "retry " << m_session->scheduledRetryDelay() << ", model " << m_model.scheduled << "; ";
    }
    if (m_sent != m_model.sent) out << "sent " << joined(m_sent) << ", model " << joined(m_model.sent) << "; ";
    std::set<std::string> open;
    for (const auto& entry : m_open) open.insert(entry.first);
    if (open != m_model.pending) out << "open " << joined(open) << ", model " << joined(m_model.pending) << "; ";
    m_sent.clear();
    m_model.sent.clear();
    return out.str();
  }

  VirtualClock* m_clock;
  SessionModel m_model;
  std::mt19937 m_random{12345};
  ZSmartPtr<CYGSConnectionImpl> m_session;
  ZSmartPtr<CYGSMessage> m_list;
  std::map<std::string, ZSmartPtr<FakeExchange>> m_open;
  std::vector<std::string> m_sent;
  size_t m_seen = 0;
  int m_cookies = 0;
};

TEST(SessionModelTest, FiveThousandRandomSequencesAgreeWithTheModelAtEveryStep) {
  FakeExchange::Use fake;
  VirtualClock clock;
  log_test::LogCapture log;
  int disagreements = 0;
  for (int sequence = 0; sequence < kSequences && disagreements < 5; ++sequence) {
    std::mt19937 events(static_cast<uint32_t>(sequence) * 2654435761u + 1);
    ModelRun run(&clock);
    std::string history;
    for (int index = 0; index < kEventsPerSequence; ++index) {
      // Start early, so most sequences spend their events connected.
      const Event event = index == 0 ? kStart : static_cast<Event>(events() % kEventCount);
      history += std::string(history.empty() ? "" : ", ") + kEventNames[event];
      const std::string difference = run.step(event);
      if (!difference.empty()) {
        ADD_FAILURE() << "sequence " << sequence << ", event " << index << ": " << difference << "\n  after "
                      << history;
        ++disagreements;
        break;
      }
    }
  }
  // No token, password hash or session id in any line the session logged.
  std::vector<std::string> secrets = {"access-token-0001", "refresh-token-0001", "access-token-0002",
                                      "refresh-token-0002", "5f4dcc3b5aa765d61d8327deb882cf99"};
  for (int number = 1; number <= 50; ++number) secrets.push_back(sessionID(number));
  const auto findings = test_doubles::SecretScan(secrets).scanBlob(log.text(), "log");
  EXPECT_TRUE(findings.empty()) << test_doubles::SecretScan::describe(findings);
}

}  // namespace
