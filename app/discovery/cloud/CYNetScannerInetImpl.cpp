#include "app/discovery/cloud/CYNetScannerInetImpl.h"

#include "app/discovery/MCYNetScannerOwner.h"
#include "app/discovery/cloud/CYCloudMachines.h"
#include "app/serverlist/CYGSMessageImpl.h"
#include "app/serverlist/MCYGSSession.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZDate.h"
#include "foundation/ZNumber.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZURL.h"

namespace {

ZClassRegistration<CYNetScannerInetImpl> s_registration(CYNetScannerInet::kClassName);

using Session = MCYGSSession;

template <class T>
ZSmartPtr<T> valueAs(const ZDictionary* dictionary, const char* key) {
  return dictionary ? zCast<T>(dictionary->objectForKey(zString(key).get()).get()) : nullptr;
}

ZSmartPtr<ZNumber> integerFor(const ZDictionary* dictionary, const char* key) {
  ZSmartPtr<ZNumber> number = valueAs<ZNumber>(dictionary, key);
  return number && number->type() != kZNumberBool ? number : nullptr;
}

void set(ZMutableDictionary* dictionary, ZObject* value, const char* key) {
  if (value) dictionary->setObjectForKey(value, zString(key).get());
}

// The address with the entries as its query; the address alone when they
// make no query.
ZSmartPtr<ZString> withQuery(const ZString* address, const ZDictionary* entries) {
  ZSmartPtr<ZMutableString> query = ZURL::queryStringFromDictionary(entries);
  if (!query || query->length() == 0) return ZSmartPtr<ZString>(const_cast<ZString*>(address));
  return address->stringByAppendingString(zString("?").get())->stringByAppendingString(query.get());
}

}  // namespace

CYNetScannerInetImpl::CYNetScannerInetImpl()
    : m_gsConnection(CYGSConnection::create()),
      m_session(zCast<MCYGSSession>(m_gsConnection)),
      m_updateTimestamp(ZDate::timeIntervalSinceReferenceDate()) {
  if (!m_session) return;
  m_lastConnectionState = m_session->state();
  m_session->m_stateChangedListeners.addSelector(this, [this](MCYGSSession*) {
    ZSmartPtr<CYNetScannerInetImpl> hold(this);
    connectionStateChanged();
  });
}

CYNetScannerInetImpl::~CYNetScannerInetImpl() {
  if (m_session) m_session->m_stateChangedListeners.removeTarget(this);
  cancelAll();
  m_groupsCallback.removeAllListeners();
  m_serversCallback.removeAllListeners();
  m_connectionStateCallback.removeAllListeners();
  m_chatCallback.removeAllListeners();
}

// --- State

void CYNetScannerInetImpl::start() {
  if (m_started) return;
  m_started = true;
  refresh();
}

void CYNetScannerInetImpl::stop() {
  m_started = false;
  cancelAll();
}

bool CYNetScannerInetImpl::isConnected() { return m_session && m_session->state() == Session::kStateConnected; }

bool CYNetScannerInetImpl::isLoggedIn() { return isConnected() && m_session->loginState() == Session::kLoginLoggedIn; }

int32_t CYNetScannerInetImpl::statusCode() {
  const int32_t state = m_session ? m_session->state() : Session::kStateIdle;
  switch (state) {
    case Session::kStateConnected:
      switch (m_session->loginState()) {
        case Session::kLoginNone: return kStatusNotLoggedIn;
        case Session::kLoginWrong: return kStatusWrongLogin;
        case Session::kLoginLoggedIn: return m_listLoaded ? kStatusListed : kStatusLoadingList;
        case Session::kLoginLoggingOut: return kStatusLoggingOut;
        default: return kStatusConnectedOther;
      }
    case Session::kStateConnecting:
      return m_session->loginState() == Session::kLoginInProgress ? kStatusLoggingIn : kStatusConnecting;
    case Session::kStateUpdateRequired: return kStatusUpdateRequired;
    case Session::kStateServerError: return kStatusServerError;
    case Session::kStateTLSError: return kStatusSSLError;
    case Session::kStateProxyError: return kStatusProxyError;
    default: return kStatusWaitingForNetwork;
  }
}

void CYNetScannerInetImpl::connectionStateChanged() {
  if (isLoggedIn()) {
    refresh();
    m_connectionStateCallback.fire();
  } else if (m_session->state() != Session::kStateConnecting || m_lastConnectionState != Session::kStateIdle) {
    // Waiting for the network and then connecting changes nothing on screen.
    cancelAll();
    reportEmptyList();
    m_connectionStateCallback.fire();
  }
  m_lastConnectionState = m_session->state();
}

void CYNetScannerInetImpl::refresh() {
  cancelAll();
  if (!m_started) return;
  if (isLoggedIn()) {
    if (m_serverList) m_serverList->saveCloudLogin();
    reportEmptyList();
    enqueue("machinelist", nullptr, &CYNetScannerInetImpl::machineListReceived);
  } else {
    reportEmptyList();
  }
}

void CYNetScannerInetImpl::cancelAll() {
  dropLongPoll();
  m_requestQueue.cancelAll(this);
  m_listLoaded = false;
}

void CYNetScannerInetImpl::reportEmptyList() { m_serversCallback.fire(this, false, ZArray::create().get()); }

void CYNetScannerInetImpl::logout() {
  if (m_session) m_session->logout();
  reportEmptyList();
}

// --- The queue

bool CYNetScannerInetImpl::enqueue(const char* name, ZDictionary* body,
                                   void (CYNetScannerInetImpl::*handler)(ZDictionary*)) {
  ZSmartPtr<CYGSMessage> message =
      m_gsConnection ? m_gsConnection->createMessage(zString(name).get(), body, 0) : nullptr;
  if (!message) return false;
  message->replied().addSelector(this, [this, handler](CYGSMessage* replied, ZDictionary* reply) {
    ZSmartPtr<CYNetScannerInetImpl> hold(this);
    m_requestQueue.remove(replied);
    (this->*handler)(reply);
  });
  m_requestQueue.enqueue(message.get());
  return true;
}

void CYNetScannerInetImpl::machineListReceived(ZDictionary* reply) {
  m_listLoaded = true;
  ZSmartPtr<ZArray> machines = valueAs<ZArray>(reply, "machines");
  if (ZSmartPtr<ZArray> groups = cy_cloud_machines::groupEntries(valueAs<ZArray>(reply, "groups").get())) {
    if (ZSmartPtr<ZNumber> stamp = integerFor(reply, "lastGroupsUpdate")) m_lastGroupsUpdate = stamp->longLongValue();
    m_groupsCallback.fire(this, groups.get(), m_lastGroupsUpdate);
  }
  m_serversCallback.fire(this, true, cy_cloud_machines::serverInfosFromMachines(machines.get()).get());
  m_connectionStateCallback.fire();
  // A listener may have stopped the list or the session may have moved on.
  if (m_started && isLoggedIn()) startLongPoll(true);
}

// --- The long poll

void CYNetScannerInetImpl::startLongPoll(bool freshTimestamp) {
  if (!m_gsConnection) return;
  if (freshTimestamp) m_updateTimestamp = ZDate::timeIntervalSinceReferenceDate();
  ZSmartPtr<ZDictionary> body =
      ZDictionary::createWithObjectForKey(ZNumber::numberWithDouble(m_updateTimestamp).get(), zString("ts").get());
  ZSmartPtr<CYGSMessage> poll =
      m_gsConnection->createMessage(zString("machinelistupdate").get(), body.get(), CYGSMessageImpl::kReportTimeout);
  // The answered poll is let go, not cancelled: it is done.
  dropLongPoll();
  m_longPoll = poll;
  if (!poll) return;
  poll->replied().addSelector(this, [this](CYGSMessage*, ZDictionary* reply) {
    ZSmartPtr<CYNetScannerInetImpl> hold(this);
    pushReceived(reply);
  });
  if (auto* envelope = zCastBorrowed<CYGSMessageImpl>(poll.get())) {
    envelope->setTimeout(kLongPollTimeout);
    envelope->timedOut().addSelector(this, [this](CYGSMessage*) {
      ZSmartPtr<CYNetScannerInetImpl> hold(this);
      startLongPoll(false);
    });
  }
  poll->send();
}

void CYNetScannerInetImpl::dropLongPoll() {
  if (!m_longPoll) return;
  ZSmartPtr<CYGSMessage> poll = std::move(m_longPoll);
  poll->replied().removeTarget(this);
  if (auto* envelope = zCastBorrowed<CYGSMessageImpl>(poll.get())) envelope->timedOut().removeTarget(this);
  poll->cancel();
}

void CYNetScannerInetImpl::pushReceived(ZDictionary* reply) {
  ZSmartPtr<ZString> type = valueAs<ZString>(reply, "msgtype");
  if (zIsText(type.get(), "machinelistupdate")) {
    groupsPushed(reply);
    if (ZSmartPtr<ZArray> machines = valueAs<ZArray>(reply, "machines")) {
      m_serversCallback.fire(this, true, cy_cloud_machines::serverInfosFromMachines(machines.get()).get());
    }
  } else if (zIsText(type.get(), "chat")) {
    m_chatCallback.fire(reply);
  } else if (zIsText(type.get(), "badges_update")) {
    if (ZSmartPtr<ZDictionary> counters = valueAs<ZDictionary>(reply, "counters")) {
      ZSmartPtr<ZDictionary> query = ZDictionary::createWithObjectsAndKeys(
          zString("set-unread-counts"), zString("query"), counters, zString("counts"));
      ZSmartPtr<ZDictionary> event = ZDictionary::createWithObjectsAndKeys(
          zString("iq"), zString("tag"), ZArray::createWithObject(query.get()), zString("content"));
      m_chatCallback.fire(event.get());
    }
  }
  // A listener may have stopped the list or logged out.
  if (m_started && isLoggedIn()) startLongPoll(true);
}

void CYNetScannerInetImpl::groupsPushed(ZDictionary* reply) {
  ZSmartPtr<ZArray> groups = cy_cloud_machines::groupEntries(valueAs<ZArray>(reply, "groups").get());
  ZSmartPtr<ZNumber> stamp = integerFor(reply, "lastGroupsUpdate");
  if (!groups || !stamp || stamp->longLongValue() == m_lastGroupsUpdate) return;
  m_lastGroupsUpdate = stamp->longLongValue();
  m_groupsCallback.fire(this, groups.get(), m_lastGroupsUpdate);
}

// --- Edits and chat

int32_t CYNetScannerInetImpl::enqueueEdit(const char* name, ZDictionary* body) {
  return enqueue(name, body, &CYNetScannerInetImpl::editReplyReceived) ? 0 : kZResultFail;
}

int32_t CYNetScannerInetImpl::removeMachine(ZArray* machineUIDs) {
  if (!isLoggedIn() || !machineUIDs) return kResultRefused;
  return enqueueEdit("removemachine",
                     ZDictionary::createWithObjectForKey(machineUIDs, zString("machineuids").get()).get());
}

int32_t CYNetScannerInetImpl::updateUserGroups(ZArray* groups) {
  if (!isLoggedIn() || !groups) return kResultRefused;
  return enqueueEdit("/updateusergroup", ZDictionary::createWithObjectForKey(groups, zString("groups").get()).get());
}

int32_t CYNetScannerInetImpl::updateMachine(const ZString* machineUID, const ZString* name, ZArray* groups,
                                            ZDictionary* info) {
  if (!isLoggedIn() || !machineUID) return kResultRefused;
  ZSmartPtr<ZMutableDictionary> body = ZMutableDictionary::create();
  set(body.get(), const_cast<ZString*>(machineUID), "uid");
  set(body.get(), const_cast<ZString*>(name), "name");
  set(body.get(), groups, "groups");
  set(body.get(), info, "info");
  return enqueueEdit("/updatemachine", body.get());
}

void CYNetScannerInetImpl::editReplyReceived(ZDictionary*) {}

int32_t CYNetScannerInetImpl::sendChat(ZDictionary* message) {
  if (!message) return -1;
  ZSmartPtr<ZMutableDictionary> body =
      ZMutableDictionary::createWithObjectForKey(zString("send").get(), zString("action").get());
  body->addEntriesFromDictionary(message);
  return enqueue("chat", body.get(), &CYNetScannerInetImpl::chatReplyReceived) ? 0 : kZResultFail;
}

void CYNetScannerInetImpl::chatReplyReceived(ZDictionary* reply) { m_chatCallback.fire(reply); }

// --- Pages

ZSmartPtr<ZString> CYNetScannerInetImpl::companyName() {
  return m_session ? valueAs<ZString>(m_session->userInfo().get(), "company_name") : nullptr;
}

ZSmartPtr<ZString> CYNetScannerInetImpl::startPageURL(const ZDictionary* extras) {
  if (!m_session) return nullptr;
  ZSmartPtr<ZString> page = valueAs<ZString>(m_session->hubInfo().get(), "startpage_url");
  if (!page) return nullptr;
  ZSmartPtr<ZMutableDictionary> query = ZMutableDictionary::create();
  set(query.get(), m_gsConnection->sessionID().get(), "sessionid");
  query->addEntriesFromDictionary(extras);
  return withQuery(page.get(), query.get());
}

ZSmartPtr<ZString> CYNetScannerInetImpl::authorizeURL(const ZDictionary* extras) {
  if (!m_session) return nullptr;
  ZSmartPtr<ZString> page = m_session->authURL();
  if (!page) return nullptr;
  ZSmartPtr<ZMutableDictionary> query = ZMutableDictionary::create();
  set(query.get(), m_session->clientID().get(), "client_id");
  set(query.get(), m_gsConnection->machineUID().get(), "machineuid");
  set(query.get(), zString(kLoginRedirectURI).get(), "redirect_uri");
  set(query.get(), zString("token").get(), "response_type");
  query->addEntriesFromDictionary(extras);
  return withQuery(page.get(), query.get());
}
