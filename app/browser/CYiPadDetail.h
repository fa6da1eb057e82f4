#pragma once
// What the tablet's two detail screens, the list and the grid, do alike:
// the scanner they show with its snapshot and empty-list text, the search
// bar they resign when the user taps or drags, the connector's messages for
// a computer's picture, gear or star and long press, and the pull to
// refresh with its cancel, which also stops the container's spinner.

#include "app/browser/CYServerListCell.h"
#include "app/browser/MCYiPadContainer.h"
#include "app/serverlist/CYNetScannerView.h"
#include "app/settings-ui/CYRefreshView.h"
#include "platform/UIKit/UIContextMenuInteraction.h"
#include "platform/UIKit/UISearchBar.h"
#include "platform/UIKit/UIViewController.h"

class CYiPadDetail {
 public:
  // The parent is held weakly: it holds the screen.
  CYiPadDetail(CYNetScannerView* scannerView, CYServerList* serverList, UISearchBar* searchBar,
               MCYiPadContainer* parent);

  CYNetScannerView* scannerView() const { return m_scannerView.get(); }
  void setScannerView(CYNetScannerView* view) { m_scannerView.reset(view); }
  ZSmartPtr<CYNetScanner> scanner() const;
  CYServerList* serverList() const { return m_serverList.get(); }
  // Whether the scanner shown is that one (the same uid).
  bool shows(const CYNetScanner* scanner) const;

  // A copy of the view's computers now.
  ZSmartPtr<ZArray> snapshot() const;
  // Whether the server list stores the record (by its uid).
  bool isStored(CYCommonSettings* record) const;
  // What an empty list says for the view's search text: the form's text,
  // else its key; empty without a form.
  ZSmartPtr<ZString> emptyListMessage() const;

  void resignSearchBar() const;
  // A computer's picture, and its gear or star: the search bar goes, the
  // screen's delegate (the screen is an MCYContainerController) hears of it
  // with the record (and the scanner).
  void screenClicked(UIViewController* screen, MCYServerListItem* item) const;
  void disclosureClicked(UIViewController* screen, MCYServerListItem* item) const;
  // The long press's menu: asked of the screen's delegate when it shows,
  // none once the screen is gone.
  static ZSmartPtr<UIContextMenuConfiguration> menuConfiguration(UIViewController* screen, CYCommonSettings* record,
                                                                 CYNetScanner* scanner);

  // What the screen's scroll view tells its delegate.
  void scrolled(UIScrollView* view, CYRefreshView* header) const;
  static void endedDragging(CYRefreshView* header);
  // The header's requests: a rescan; a cancel stops the scanner and the
  // container's spinner (the screen then reloads).
  void refresh() const;
  void cancelRefresh() const;

 private:
  ZSmartPtr<CYNetScannerView> m_scannerView;
  const ZSmartPtr<CYServerList> m_serverList;
  const ZSmartPtr<UISearchBar> m_searchBar;
  const UIWeakPtr<MCYiPadContainer> m_parent;
};
