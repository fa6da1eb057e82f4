#include "app/discovery/cloud/CYCloudRequestQueue.h"

void CYCloudRequestQueue::enqueue(CYGSMessage* message) {
  if (!message) return;
  m_messages->addObject(message);
  sendNext();
}

void CYCloudRequestQueue::remove(CYGSMessage* message) {
  if (m_messages->count() > 0 && m_messages->objectAtIndexNoRetain(0) == message) m_headSent = false;
  m_messages->removeObject(message);
  sendNext();
}

void CYCloudRequestQueue::cancelAll(ZSelectorTarget listener) {
  // Emptied first: a cancel that reaches back into the queue finds nothing.
  ZSmartPtr<ZMutableArray> messages = std::move(m_messages);
  m_messages = ZMutableArray::create();
  m_headSent = false;
  for (uint64_t index = 0; index < messages->count(); ++index) {
    auto* message = static_cast<CYGSMessage*>(messages->objectAtIndexNoRetain(index));
    message->replied().removeTarget(listener);
    message->cancel();
  }
}

CYGSMessage* CYCloudRequestQueue::inFlight() const {
  return m_headSent ? static_cast<CYGSMessage*>(m_messages->objectAtIndexNoRetain(0)) : nullptr;
}

void CYCloudRequestQueue::sendNext() {
  if (m_headSent || m_messages->count() == 0) return;
  m_headSent = true;
  ZSmartPtr<CYGSMessage> head = zCast<CYGSMessage>(m_messages->objectAtIndexNoRetain(0));
  head->send();
}
