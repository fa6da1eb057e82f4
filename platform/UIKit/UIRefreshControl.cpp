#include "platform/UIKit/UIRefreshControl.h"

bool UIRefreshControl::pull() {
  if (m_refreshing || !isEnabled()) return false;
  m_refreshing = true;
  sendActionsForControlEvents(kUIControlEventValueChanged);
  return true;
}
