// The viewer's two panels, the bottom one and the one above the system
// keyboard: how they are made and where their presses go.

#include "app/settings/CYSettingsModel.h"
#include "app/viewer/CYViewer.h"
#include "foundation/ZStringUTF8.h"

ZSmartPtr<CYViewerPanel> CYViewer::newPanel(bool noSafeArea) {
  const ZSmartPtr<RFBServerSettings> settings = m_connection->currentSettings();
  const ZSmartPtr<ZMutableArray> live =
      settings ? settings->buildItems(zString(CYSettingsModel::kModelKindIOSLive).get(), nullptr) : nullptr;
  const bool showSettings = live && live->count() > 0;
  const int64_t height = noSafeArea ? viewerPanelHeightNoIphoneX() : viewerPanelHeight();
  const ZSmartPtr<CYViewerPanel> panel =
      CYViewerPanel::create({0, 0, 320, double(height)}, m_isObserving, showSettings, true);
  panel->setKeymapType(settings && zIsText(settings->hostOS().get(), "macosx") ? 0 : 1);
  panel->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  reassignActions(panel.get());
  return panel;
}

void CYViewer::reassignActions(CYViewerPanel* panel) { panel->setKeyTarget(this, &CYViewer::panelKeyEvent); }
