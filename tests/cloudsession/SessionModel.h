#pragma once
// A model of the cloud account session written from the tables of how it
// must behave alone (states, login sub-states, failure kinds, retry delays,
// renewal, logout, token refresh and push), with the session's own rules
// beside them: a stop or a connect drops the pending retry, and a request
// that waits for the session ends silently when the session cannot serve
// it. It shares nothing with the implementation: secrets are presence
// flags, requests are names, time is a number.
//
// The request "machinelist" stands for any request of another caller that
// the service may answer with -10005.

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace cloud_session_test {

class SessionModel {
 public:
  // What happened to the session, as the driver makes it happen.
  void start();
  void stop();
  void reachable();
  void logout();
  void loginWithTokens();
  void setLoginCredentials();
  void setNullPushToken();
  // The pending register is answered: loginStatus -1 for none.
  void registerReplied(int loginStatus, bool cookie);
  // The pending register is answered -10009.
  void registerRefusedVersion();
  // The first pending of register, logout, push and the other request
  // fails with a result of that kind.
  void requestFailed(int kind);
  void refreshRenewed();
  void refreshRefused();
  void refreshFailed();
  void logoutReplied();
  void pushReplied();
  void listSent();
  void listReplied();
  void listExpired();
  void advance(double seconds);

  // Which request the driver fails for requestFailed: "" when none is
  // pending.
  std::string failTarget() const;

  int state = 0;
  int login = 0;
  // The delay of the pending retry, -1 when none.
  double scheduled = -1;
  // Requests sent since the driver last took them.
  std::vector<std::string> sent;
  std::set<std::string> pending;
  // The random values the session drew, oldest first.
  std::deque<int32_t> randoms;

 private:
  void connect();
  void setState(int newState, int newLogin);
  void failure(int kind);
  void send(const std::string& name);
  void finish(const std::string& name) { pending.erase(name); }
  void confirmedBy(const std::string& name);
  void pushIfDue();
  void renewIfAsked();

  double m_now = 1000;
  double m_deadline = 0;
  double m_retryDelay = 5;
  double m_confirmed = 0;
  bool m_enabled = false;
  bool m_errorHandled = false;
  bool m_access = false;
  bool m_refresh = false;
  bool m_expired = false;
  bool m_login = false;
  bool m_password = false;
  bool m_tokenInfo = false;
  bool m_pushHanded = false;
  bool m_pushSent = false;
  std::map<std::string, double> m_sendTimes;
  // The other request: whether it waits for the session, and the
  // confirmation its one immediate resend was made for.
  bool m_listWaiting = false;
  bool m_listResent = false;
  double m_listResentFor = 0;
  bool m_renewalPosted = false;
};

}  // namespace cloud_session_test
