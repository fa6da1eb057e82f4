#include "app/connection/CYAppleDrag.h"

#include "foundation/ZRandom.h"

ZSmartPtr<CYAppleDrag> CYAppleDrag::create() {
  ZSmartPtr<CYAppleDrag> drag(new CYAppleDrag());
  drag->m_content = CYClipboard::create();
  return drag;
}

int32_t CYAppleDrag::begin(double lifetime) {
  int32_t identifier = 0;
  while (identifier == 0) identifier = zRandom();
  m_identifier = identifier;
  m_deadline = ZDate::date()->dateByAddingSeconds(lifetime);
  return identifier;
}

int32_t CYAppleDrag::receiveItems(int32_t dragNumber, const ZData* items) {
  if (!m_deadline || m_deadline->secondsSinceNow() < 0) return -1;
  // Data for another drag, or for none the user began, is the server's
  // alone and never becomes this drag's content.
  if (dragNumber != m_identifier) return -1;
  return m_content->loadAppleData(items);
}
