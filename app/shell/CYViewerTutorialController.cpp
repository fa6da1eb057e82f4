#include "app/shell/CYViewerTutorialController.h"

void CYViewerTutorialController::close(bool dontShowAgain) {
  if (const ZSmartPtr<MCYSessionScreenOwner> delegate = m_delegate.lock()) delegate->tipsDidClose(dontShowAgain);
}
