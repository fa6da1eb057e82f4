#pragma once
// The list on which a user picks one value of a choice setting: the values,
// a check mark on the current one, and every tap reported to the delegate at
// once. It has no Done or Cancel of its own and never closes itself.

#include "foundation/ZArray.h"
#include "foundation/ZString.h"
#include "platform/UIKit/UITableViewController.h"

class CYSettingsSelectController;

class MCYSettingsSelectControllerDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYSettingsSelectControllerDelegate";
  using InterfaceParent = MObject;

  // The value of the row tapped, which the receiver may keep.
  virtual void selectControllerSelectedValue(CYSettingsSelectController* controller, ZObject* value) = 0;
};

class CYSettingsSelectController final : public UITableViewController {
 public:
  static constexpr char kClassName[] = "CYSettingsSelectController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYSettingsSelectController, UITableViewController>(this, name);
  }

  // The row first checked is the default index, or the first row when it is
  // ZArray::kNotFound (the current value is none of the values). Titles, when
  // given, stand one for each value; otherwise a value shows as its label.
  // The grouped look with the settings cells when styled, plain cells else.
  static ZSmartPtr<CYSettingsSelectController> create(const ZString* title, const ZString* key, const ZArray* values,
                                                      const ZArray* titles, uint64_t defaultIndex, bool applyStyle);

  ZSmartPtr<ZString> key() const { return m_key; }
  ZSmartPtr<MCYSettingsSelectControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MCYSettingsSelectControllerDelegate* delegate) {
    m_delegate = UIWeakPtr<MCYSettingsSelectControllerDelegate>(delegate);
  }
  uint64_t selectedIndex() const { return m_selectedIndex; }

  int64_t numberOfRowsInSection(UITableView*, int64_t section) override;
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
  void didSelectRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;

 private:
  CYSettingsSelectController(const ZString* key, const ZArray* values, const ZArray* titles, uint64_t selected,
                             bool applyStyle);

  const ZSmartPtr<ZString> m_key;
  const ZSmartPtr<ZArray> m_values;
  const ZSmartPtr<ZArray> m_titles;
  uint64_t m_selectedIndex;
  const bool m_applyStyle;
  UIWeakPtr<MCYSettingsSelectControllerDelegate> m_delegate;
};
