#include "app/viewer/CYViewerCheatNav.h"

#include "app/viewer/CYViewer.h"

ZSmartPtr<CYViewerCheatNav> CYViewerCheatNav::create(UIViewController* root, CYViewer* viewer) {
  ZSmartPtr<CYViewerCheatNav> navigation(new CYViewerCheatNav);
  navigation->m_viewer.reset(viewer);
  navigation->pushViewController(root, false);
  navigation->setModalPresentationStyle(kPresentationPopover);
  return navigation;
}

void CYViewerCheatNav::setPopoverSource(UIView* view, const ZRect& rect) {
  m_sourceView = UIWeakPtr<UIView>(view);
  m_sourceRect = rect;
}

void CYViewerCheatNav::presentationControllerDidDismiss() {
  if (m_viewer) m_viewer->settingsControllerDidDismiss();
}
