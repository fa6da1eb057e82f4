#include "app/serverlist/CYChat.h"

#include "app/discovery/CYNetScannerInet.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZDate.h"
#include "foundation/ZStringUTF8.h"

namespace {

ZClassRegistration<CYChat> s_registration;

constexpr char kLastSeen[] = "lastseen";

int32_t sign(int64_t value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

}  // namespace

// --- Sessions

CYChatSession::CYChatSession(const ZString* identifier, const ZArray* entries)
    : m_identifier(const_cast<ZString*>(identifier)),
      m_entries(entries ? ZSmartPtr<ZArray>(const_cast<ZArray*>(entries)) : ZArray::create()) {}

ZSmartPtr<ZObject> CYChatSession::lastSeen() const {
  ZSmartPtr<ZDictionary> first = m_entries->count() > 0 ? m_entries->objectAtIndexAs<ZDictionary>(0) : nullptr;
  return first ? first->objectForKey(zString(kLastSeen).get()) : nullptr;
}

// --- The model

CYChat::CYChat() : m_sessionsByID(ZMutableDictionary::create()), m_sessions(ZMutableArray::create()) {}

CYChat::~CYChat() {
  unbind();
  m_chatReceived.removeAllListeners();
  m_connectionChanged.removeAllListeners();
  m_sessionsChanged.removeAllListeners();
}

void CYChat::setDelegate(MCYChatDelegate* delegate) {
  unbind();
  m_delegate.reset(delegate);
  m_boundList = delegate ? zCast<CYNetScannerInet>(delegate) : nullptr;
  if (!m_boundList) return;
  m_boundList->m_connectionStateCallback.addSelector(this, [this] {
    ZSmartPtr<CYChat> hold(this);
    m_connectionChanged.fire(this);
  });
  m_boundList->m_chatCallback.addSelector(this, [this](ZDictionary* event) {
    ZSmartPtr<CYChat> hold(this);
    m_chatReceived.fire(this, event);
  });
}

void CYChat::unbind() {
  if (!m_boundList) return;
  m_boundList->m_connectionStateCallback.removeTarget(this);
  m_boundList->m_chatCallback.removeTarget(this);
  m_boundList.reset();
}

int32_t CYChat::sendMessage(ZDictionary* message) {
  if (!m_delegate || !message) return -1;
  return m_delegate->sendChat(message);
}

// --- Order

int32_t CYChat::compareSessions(const CYChatSession* a, const CYChatSession* b) {
  ZSmartPtr<ZObject> first = a->lastSeen();
  ZSmartPtr<ZObject> second = b->lastSeen();
  if (first && !second) return 1;
  if (!first && second) return -1;
  if (first && second) {
    auto* firstDate = zCastBorrowed<ZDate>(first.get());
    auto* secondDate = zCastBorrowed<ZDate>(second.get());
    if (!firstDate && secondDate) return -1;
    if (firstDate && !secondDate) return 1;
    if (firstDate && secondDate) {
      if (const int32_t order = sign(ZDate::compare(firstDate, secondDate))) return order;
    }
  }
  return sign(ZString::compareObjects(a->identifier().get(), b->identifier().get(), kZStringLiteral));
}

uint64_t CYChat::insertionIndex(const CYChatSession* session) const {
  uint64_t low = 0;
  uint64_t high = m_sessions->count();
  while (low < high) {
    const uint64_t middle = low + (high - low) / 2;
    const auto* other = zCastBorrowed<CYChatSession>(m_sessions->objectAtIndexNoRetain(middle));
    if (compareSessions(other, session) <= 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

uint64_t CYChat::indexOfSessionWithID(const ZString* identifier) const {
  for (uint64_t index = 0; identifier && index < m_sessions->count(); ++index) {
    const auto* session = zCastBorrowed<CYChatSession>(m_sessions->objectAtIndexNoRetain(index));
    if (ZObject::isEqualObjects(session->identifier().get(), identifier)) return index;
  }
  return ZArray::kNotFound;
}

void CYChat::updateSession(CYChatSession* session) {
  if (!session || !session->identifier()) return;
  ZSmartPtr<ZString> identifier = session->identifier();
  const uint64_t old = indexOfSessionWithID(identifier.get());
  if (old != ZArray::kNotFound) m_sessions->removeObjectAtIndex(old);
  m_sessions->insertObjectAtIndex(session, insertionIndex(session));
  m_sessionsByID->setObjectForKey(session, identifier.get());
  m_sessionsChanged.fire(this);
}

void CYChat::removeSession(const ZString* identifier) {
  const uint64_t index = indexOfSessionWithID(identifier);
  if (index == ZArray::kNotFound) return;
  m_sessions->removeObjectAtIndex(index);
  m_sessionsByID->removeObjectForKey(identifier);
  m_sessionsChanged.fire(this);
}

ZSmartPtr<CYChatSession> CYChat::sessionWithID(const ZString* identifier) const {
  return identifier ? zCast<CYChatSession>(m_sessionsByID->objectForKey(identifier)) : nullptr;
}

ZSmartPtr<ZArray> CYChat::sessions() const { return ZArray::createWithArray(m_sessions.get()); }
