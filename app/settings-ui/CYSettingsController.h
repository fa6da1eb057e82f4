#pragma once
// The application's one form screen: any settings model shown as a grouped
// table and edited in place. It works on a copy of the model it is given;
// the opener takes the edited copy from settings(). The model describes its
// form as a flat item list (CYSettingsSections cuts it into sections), and
// each row gets the cell its item type asks for (CYSettingsCellContent),
// filled completely, so a reused cell keeps nothing of its last row.
// Main thread only.

#include <string>

#include "app/serverlist/CYServerList.h"
#include "app/settings-ui/CYSettingsCellContent.h"
#include "app/settings-ui/CYSettingsSections.h"
#include "platform/UIKit/UISwitch.h"
#include "platform/UIKit/UITableViewController.h"
#include "platform/UIKit/UITextField.h"
#include "platform/UIKit/UITextView.h"

class CYSettingsController final : public UITableViewController, public MUITextViewDelegate {
 public:
  static constexpr char kClassName[] = "CYSettingsController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYSettingsController, UITableViewController, MUITextViewDelegate>(this, name);
  }

  // Null when the object is no settings model; the object itself is never
  // changed, the editor works on a copy of it.
  static ZSmartPtr<CYSettingsController> create(ZObject* settings, const ZString* modelKind,
                                                const ZDictionary* modelOptions, CYServerList* serverList);

  // The working copy.
  ZSmartPtr<CYSettingsModel> settings() const { return m_settings; }
  // Takes effect at the next reloadModel.
  void setModelOptions(const ZDictionary* options) {
    m_modelOptions = options ? zCopyAs<ZDictionary>(options) : nullptr;
  }
  // Builds the rows again; with reload the table shows them.
  void reloadModel(bool reload);
  const CYSettingsSections& sections() const { return m_sections; }

  static ZSmartPtr<ZString> translateKey(const ZString* key) { return CYSettingsSections::translateKey(key); }
  static ZSmartPtr<ZString> keyID(ZObject* row) { return CYSettingsSections::keyID(row); }
  ZSmartPtr<ZString> keyType(ZObject* row) const { return CYSettingsSections::keyType(m_settings.get(), row); }

  // Read when the view loads: set them right after creating the editor.
  bool showsDeleteButton() const { return m_showsDeleteButton; }
  void setShowsDeleteButton(bool shows) { m_showsDeleteButton = shows; }
  ZSmartPtr<ZString> deleteButtonTitle() const { return m_deleteButtonTitle; }
  void setDeleteButtonTitle(const ZString* title) { m_deleteButtonTitle = copied(title); }
  ZSmartPtr<ZString> deleteConfirmMessage() const { return m_deleteConfirmMessage; }
  void setDeleteConfirmMessage(const ZString* message) { m_deleteConfirmMessage = copied(message); }
  ZSmartPtr<ZString> footerText() const { return m_footerText; }
  void setFooterText(const ZString* text) { m_footerText = copied(text); }
  bool immediateClose() const { return m_immediateClose; }
  void setImmediateClose(bool immediate) { m_immediateClose = immediate; }
  // The text field or text view that takes the keyboard first, later the
  // one last edited.
  UIView* responderField() const { return m_responderField.get(); }

  // --- The table
  void loadView() override;
  void viewWillAppear(bool animated) override;
  int64_t numberOfSectionsInTableView(UITableView*) override { return static_cast<int64_t>(m_sections.sectionCount()); }
  int64_t numberOfRowsInSection(UITableView*, int64_t section) override;
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
  ZSmartPtr<ZString> titleForHeaderInSection(UITableView*, int64_t section) override;
  ZSmartPtr<ZString> titleForFooterInSection(UITableView*, int64_t section) override;
  double heightForRowAtIndexPath(UITableView*, UIIndexPath) override { return kUITableViewAutomaticDimension; }

  // --- What the rows' controls report
  void switchToggle(UISwitch* control);
  void sliderChanged(UISlider* slider);
  void textFieldValueChanged(UITextField* field);
  void textViewDidChange(UITextView* view) override;

 private:
  CYSettingsController(CYSettingsModel* settings, const ZString* modelKind, const ZDictionary* modelOptions,
                       CYServerList* serverList);

  static ZSmartPtr<ZString> copied(const ZString* text) { return text ? zCopyAs<ZString>(text) : nullptr; }
  // A new cell of the kind the content asks for, its actions wired once.
  ZSmartPtr<UITableViewCell> makeCell(const CYSettingsCellContent& content);
  void fillCell(UITableViewCell* cell, const CYSettingsCellContent& content);
  // The row a control's tag names, null when there is none.
  ZObject* rowForTag(int64_t tag) const;
  // Stores the value under the row's key and shows the rows again.
  void store(int64_t tag, ZObject* value);
  // A typed text, as the row's type stores it.
  void updateText(int64_t tag, const ZString* text);

  const ZSmartPtr<CYSettingsModel> m_settings;
  const ZSmartPtr<const ZString> m_modelKind;
  ZSmartPtr<ZDictionary> m_modelOptions;
  const ZSmartPtr<CYServerList> m_serverList;
  CYSettingsSections m_sections;
  ZSmartPtr<UIView> m_responderField;
  bool m_showsDeleteButton = false;
  ZSmartPtr<ZString> m_deleteButtonTitle;
  ZSmartPtr<ZString> m_deleteConfirmMessage;
  ZSmartPtr<ZString> m_footerText;
  bool m_immediateClose = false;
};
