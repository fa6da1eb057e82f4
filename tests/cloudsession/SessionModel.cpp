#include "tests/cloudsession/SessionModel.h"

#include <algorithm>

namespace cloud_session_test {

namespace {

constexpr const char* kSessionRequests[] = {"register", "token", "pushtokenupdate", "logout"};

bool isIdle(int state) { return state == 0 || state == 4 || state == 5 || state == 6; }

}  // namespace

void SessionModel::send(const std::string& name) {
  sent.push_back(name);
  pending.insert(name);
  m_sendTimes[name] = m_now;
}

void SessionModel::confirmedBy(const std::string& name) {
  // Every answered request confirms the session as of its sending.
  finish(name);
  m_confirmed = m_sendTimes[name];
}

void SessionModel::setState(int newState, int newLogin) {
  const bool changed = newState != state || newLogin != login;
  state = newState;
  login = newLogin;
  if (!changed || !m_listWaiting) return;
  // The waiting request: sent again once connected, given up on when the
  // session cannot serve it, else still waiting.
  if (newState == 2) {
    m_listWaiting = false;
    send("machinelist");
  } else if (newState == 3 || newState == 4) {
    m_listWaiting = false;
  }
}

void SessionModel::connect() {
  scheduled = -1;
  m_enabled = true;
  setState(1, m_access || (m_login && m_password) ? 2 : 0);
  m_errorHandled = false;
  pending.erase("register");
  send("register");
}

void SessionModel::start() {
  if (isIdle(state)) connect();
}

void SessionModel::stop() {
  for (const char* name : kSessionRequests) pending.erase(name);
  scheduled = -1;
  m_enabled = false;
  state = 0;
}

void SessionModel::reachable() {
  if (m_errorHandled) start();
}

void SessionModel::failure(int kind) {
  if (m_errorHandled) return;
  m_errorHandled = true;
  switch (kind) {
    case 1: setState(5, 0); break;
    case 2: setState(6, 0); break;
    case 3: {
      setState(4, 0);
      const int32_t random = randoms.empty() ? -1000 : randoms.front();
      if (!randoms.empty()) randoms.pop_front();
      m_retryDelay = std::max(m_retryDelay, 30.0 + random % 60);
      break;
    }
    default: setState(0, 0); break;
  }
  if (!m_enabled) return;
  scheduled = m_retryDelay;
  m_deadline = m_now + m_retryDelay;
  if (kind != 0) m_retryDelay = std::min(m_retryDelay * 2, 120.0);
}

void SessionModel::logout() {
  for (const char* name : kSessionRequests) pending.erase(name);
  m_login = m_password = m_access = m_expired = m_refresh = m_tokenInfo = false;
  if (state != 2) return;
  setState(2, 4);
  send("logout");
}

void SessionModel::loginWithTokens() {
  m_access = m_refresh = true;
  m_expired = false;
  if (m_enabled) connect();
}

void SessionModel::setLoginCredentials() {
  m_login = m_password = true;
  if (m_enabled) connect();
}

void SessionModel::setNullPushToken() {
  m_pushHanded = true;
  pushIfDue();
}

void SessionModel::pushIfDue() {
  if (m_pushSent || !m_pushHanded || state != 2) return;
  m_pushSent = true;
  pending.erase("pushtokenupdate");
  send("pushtokenupdate");
}

void SessionModel::registerReplied(int loginStatus, bool cookie) {
  finish("register");
  m_retryDelay = 5;
  m_confirmed = 0;
  if (!cookie) return failure(3);
  m_confirmed = m_now;
  m_tokenInfo = true;
  if (loginStatus < 0) {
    setState(2, 0);
  } else if (loginStatus == 1) {
    setState(2, 3);
  } else if (m_access && m_refresh) {
    m_expired = true;
    m_access = false;
    pending.erase("token");
    send("token");
  } else {
    setState(2, m_expired ? 1 : 0);
  }
  pushIfDue();
}

void SessionModel::registerRefusedVersion() {
  finish("register");
  if (m_enabled) setState(3, 0);
}

std::string SessionModel::failTarget() const {
  for (const char* name : {"register", "logout", "pushtokenupdate", "machinelist"}) {
    if (pending.count(name)) return name;
  }
  return "";
}

void SessionModel::requestFailed(int kind) {
  const std::string target = failTarget();
  if (target.empty()) return;
  finish(target);
  failure(kind);
}

void SessionModel::refreshRenewed() {
  finish("token");
  m_access = m_refresh = true;
  m_expired = false;
  connect();
}

void SessionModel::refreshRefused() {
  finish("token");
  setState(2, 1);
}

void SessionModel::refreshFailed() {
  finish("token");
  failure(0);
}

void SessionModel::logoutReplied() {
  confirmedBy("logout");
  m_retryDelay = 5;
  setState(0, 0);
  start();
}

void SessionModel::pushReplied() {
  confirmedBy("pushtokenupdate");
  m_retryDelay = 5;
}

void SessionModel::listSent() {
  finish("machinelist");
  m_listWaiting = false;
  m_listResent = false;
  send("machinelist");
}

void SessionModel::listReplied() { confirmedBy("machinelist"); }

void SessionModel::listExpired() {
  finish("machinelist");
  if (m_enabled && m_now - m_confirmed < 30) {
    // One immediate resend per confirmation; the next -10005 is a failure.
    if (m_listResent && m_listResentFor == m_confirmed) return failure(3);
    m_listResent = true;
    m_listResentFor = m_confirmed;
    send("machinelist");
    return;
  }
  if (m_enabled) m_renewalPosted = true;
  m_listWaiting = true;
  renewIfAsked();
}

void SessionModel::renewIfAsked() {
  if (!m_renewalPosted) return;
  m_renewalPosted = false;
  connect();
}

void SessionModel::advance(double seconds) {
  m_now += seconds;
  if (scheduled >= 0 && m_deadline <= m_now) {
    scheduled = -1;
    start();
  }
}

}  // namespace cloud_session_test
