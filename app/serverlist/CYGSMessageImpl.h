#pragma once
// One request to the cloud service: an HTTP POST of a binary property list
// to the session's base URL followed by the request's name, answered by a
// binary property list whose root dictionary carries "status".
//
// Replies: status 0 fires replied() after the session's confirmed time is
// set to this send; -10005 (the session expired) resends at once when the
// session was confirmed under 30 seconds ago, otherwise waits for the
// session to register again and resends once it is connected (or fires
// failed() with -10009 or -10051 when it cannot, and nothing else: the
// session knows its state already); -10009 puts the session into "update
// required" and fires nothing; any other status, an HTTP status other than
// 200, an empty or unreadable body, a root that is no dictionary or a
// missing "status" fails. A positive status is an unusable reply too (-601),
// so the normal recovery runs instead of the request hanging.
//
// A failure goes to failed() when it has listeners, else a time-out to
// timedOut() when the message was made to report them, else to the session
// as a failure of its kind (cy_gs_requests::failureKindForResult).
//
// The body holds the account's token or login and password hash, so it
// never leaves the origin it was made for: a redirect to another scheme,
// host or port is refused (-601). One immediate resend is made per confirmed
// session; a second -10005 for the same confirmation fails as an unusable
// reply (-601), so a service or proxy that keeps answering -10005 cannot make
// the request loop, and the session backs off as from a server failure. A reply that cannot be read is logged with its
// status, content type and length only, never its header, which holds the session cookie.
//
// Main thread only, like the session that makes it.

#include <cstdint>

#include "app/connection/CYGSConnection.h"
#include "foundation/ZCallback.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZString.h"
#include "foundation/ZURL.h"
#include "http/ZHTTPConnection.h"

class MCYGSSession;
class ZSocket;

class CYGSMessageImpl final : public CYGSMessage {
 public:
  static constexpr char kClassName[] = "CYGSMessageImpl";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGSMessageImpl, CYGSMessage>(this, name); }

  // createMessage's flag: a time-out goes to timedOut() instead of the
  // session when failed() has no listener.
  static constexpr uint32_t kReportTimeout = 1;

  // Statuses of the reply.
  static constexpr int32_t kStatusOK = 0;
  static constexpr int32_t kStatusSessionExpired = -10005;
  static constexpr int32_t kStatusUpdateRequired = -10009;
  static constexpr int32_t kStatusSessionGaveUp = -10051;

  static constexpr char kLogTag[] = "CYGSMessage";

  // The most reply bytes a request takes in. A reply is held whole before
  // it is read, so without a bound a hostile or broken service could grow
  // it without end; one beyond this is an unreadable reply.
  static constexpr uint64_t kMaximumReplyLength = 16u << 20;

  // Not sent yet; the URL and the User-Agent are the session's of now. Null
  // without a session or a name, and for a base URL requests may not go to
  // (cy_gs_requests::isAllowedBaseURL: http only on loopback).
  static ZSmartPtr<CYGSMessageImpl> create(MCYGSSession* session, const ZString* name, const ZDictionary* body,
                                           uint32_t flags);

  // Starts an exchange; again for a resend.
  void send() override;
  // Drops the exchange and the wait for the session; nothing fires.
  void cancel() override;
  // Applied by the next send when above 0.
  void setTimeout(double seconds) { m_timeout = seconds; }

  ZSmartPtr<ZURL> url() const { return m_url; }
  ZSmartPtr<ZString> name() const { return m_name; }
  ZSmartPtr<ZDictionary> body() const { return m_body; }
  ZSmartPtr<ZString> userAgent() const { return m_userAgent; }
  ZSmartPtr<ZHTTPResponse> response() const { return m_response; }
  // The last exchange's result: 0, a failure status or -601.
  int32_t result() const { return m_result; }
  bool wasSent() const { return m_sent; }
  bool isWaitingForSession() const { return m_waitingForSession; }

  // The HTTP layer asked for credentials; the message answers none.
  ZCallback<CYGSMessage*>& authChallenged() { return m_authChallenged; }
  ZCallback<CYGSMessage*>& timedOut() { return m_timedOut; }

 private:
  CYGSMessageImpl(MCYGSSession* session, const ZString* name, const ZDictionary* body, uint32_t flags);
  ~CYGSMessageImpl() override;

  void listenTo(ZHTTPConnection* exchange);
  void dropExchange();
  ZSmartPtr<ZHTTPRequest> redirect(ZHTTPRequest* proposed);
  void finished();
  void handleStatus(int32_t status, ZDictionary* reply);
  void sessionExpired();
  void sessionStateChanged();
  void stopWaiting();
  void fail(int32_t code);
  void giveUp(int32_t code);
  void postFailure(int32_t code);
  void logUnreadableReply();

  MCYGSSession* const m_session;
  bool m_sent = false;
  const bool m_reportTimeout;
  double m_timeout = -1;
  ZSmartPtr<ZURL> m_url;
  ZSmartPtr<ZHTTPConnection> m_exchange;
  ZSmartPtr<ZMutableData> m_data;
  ZSmartPtr<ZString> m_name;
  ZSmartPtr<ZHTTPResponse> m_response;
  ZSmartPtr<ZDictionary> m_body;
  int32_t m_result = 0;
  double m_sendTime = 0;
  ZSmartPtr<ZSocket> m_socket;
  ZSmartPtr<ZHTTPAuthChallenge> m_authChallenge;
  ZSmartPtr<ZString> m_userAgent;
  bool m_waitingForSession = false;
  // The exchange failed because this message refused its redirect.
  bool m_redirectRefused = false;
  // The session confirmation an immediate resend was made for.
  bool m_resentOnce = false;
  double m_resentForConfirmation = 0;

  ZCallback<CYGSMessage*> m_authChallenged;
  ZCallback<CYGSMessage*> m_timedOut;
};
