#pragma once
// The cloud login screen as far as the session sees it: it opens the
// browser login with a fresh "state" nonce, observes the "got auth"
// notification the scene posts with the redirect's fragment parameters, and
// hands the tokens to the session only while its own login is pending and
// the nonce matches, so a redirect some page made up cannot log the
// application into another account.

#include <string>

#include "app/serverlist/MCYGSSession.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNotificationCenter.h"

namespace cloud_session_test {

inline constexpr char kGotAuthNotification[] = "kCYGSGotAuthNotification";

class LoginScreenStub {
 public:
  explicit LoginScreenStub(MCYGSSession* session);
  ~LoginScreenStub();
  LoginScreenStub(const LoginScreenStub&) = delete;
  LoginScreenStub& operator=(const LoginScreenStub&) = delete;

  // Starts a login: the query of the authorize page (client id, computer
  // ID, redirect, response type and a new nonce).
  std::string beginLogin(const std::string& clientID, const std::string& machineUID);
  bool isPending() const { return m_pending; }
  // Redirects taken and ignored so far.
  int accepted() const { return m_accepted; }
  int ignored() const { return m_ignored; }

 private:
  void gotAuth(ZNotification* notification);

  MCYGSSession* m_session;
  bool m_pending = false;
  std::string m_nonce;
  int m_accepted = 0;
  int m_ignored = 0;
};

// What the scene posts for "calyra://gsauth/#a=b&c=d": the fragment's
// parameters, percent-decoded.
void postGotAuth(const std::string& redirect);

}  // namespace cloud_session_test
