#pragma once
// The application's one form screen: any settings model shown as a grouped
// table and edited in place. It works on a copy of the model it is given;
// the opener takes the edited copy from settings(). The model describes its
// form as a flat item list (CYSettingsSections cuts it into sections), and
// each row gets the cell its item type asks for (CYSettingsCellContent),
// filled completely, so a reused cell keeps nothing of its last row.
//
// A tap on a row opens the chooser its type asks for, or applies an in-place
// choice, asks where an SSH key is imported from, opens a nested editor or
// hands a button to the delegate; each answer is written into the copy and
// the rows are built again. The single and multiple choice lists and the key
// file list close after their answer, and so does the picture chooser; the groups, SSH server, RD gateway and
// credential lists stay for more changes. An editor with immediateClose ends
// at the first switch, in-place choice or answer of a closing list. Typed
// text is stored as the row's type says, without rebuilding the rows; Done
// shows the first validation error, or tells the delegate; Cancel tells it
// too. Main thread only.

#include <string>

#include "app/serverlist/CYServerList.h"
#include "app/settings-ui/CYCommonCredController.h"
#include "app/settings-ui/CYGatewaySelectController.h"
#include "app/settings-ui/CYSettingsCellContent.h"
#include "app/settings-ui/CYSettingsControllerDelegate.h"
#include "app/settings-ui/CYSettingsFileController.h"
#include "app/settings-ui/CYSettingsGroupsController.h"
#include "app/settings-ui/CYSettingsImageController.h"
#include "app/settings-ui/CYSettingsMultiSelectController.h"
#include "app/settings-ui/CYSettingsSections.h"
#include "app/settings-ui/CYSettingsSelectController.h"
#include "platform/UIKit/UIBarButtonItem.h"
#include "platform/UIKit/UISwitch.h"
#include "platform/UIKit/UITableViewController.h"
#include "platform/UIKit/UITextField.h"
#include "platform/UIKit/UITextView.h"

class CYSettingsController final : public UITableViewController,
                                   public MUITextViewDelegate,
                                   public MCYSettingsControllerDelegate,
                                   public MCYSettingsSelectControllerDelegate,
                                   public MCYSettingsMultiSelectControllerDelegate,
                                   public MCYSettingsGroupsControllerDelegate,
                                   public MCYGatewaySelectControllerDelegate,
                                   public MCYCommonCredControllerDelegate,
                                   public MCYSettingsFileControllerDelegate,
                                   public MCYSettingsImageControllerDelegate {
 public:
  static constexpr char kClassName[] = "CYSettingsController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYSettingsController, UITableViewController, MUITextViewDelegate, MCYSettingsControllerDelegate,
                      MCYSettingsSelectControllerDelegate, MCYSettingsMultiSelectControllerDelegate,
                      MCYSettingsGroupsControllerDelegate, MCYGatewaySelectControllerDelegate,
                      MCYCommonCredControllerDelegate, MCYSettingsFileControllerDelegate,
                      MCYSettingsImageControllerDelegate>(this, name);
  }
  using MUITableViewDataSource::responds;

  // A key file larger than this is no key.
  static constexpr int64_t kMaxKeyFileSize = 1 << 20;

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
  ZSmartPtr<MCYSettingsControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MCYSettingsControllerDelegate* delegate) {
    m_delegate = UIWeakPtr<MCYSettingsControllerDelegate>(delegate);
  }
  // The key of the row whose sub-screen was opened last.
  ZSmartPtr<ZString> activeSelectorKey() const { return m_activeSelectorKey; }

  // Gives the keyboard to the field that asks for it, the first time only.
  void activateResponder();
  // Whether the editor does so itself once it has appeared.
  void setActivateResponderOnViewAppear(bool activate) { m_isActivateResponderOnViewAppear = activate; }
  // The first text field or text view that has the keyboard gives it up.
  void resignResponder();

  // --- The buttons
  // Done: the first validation error in an alert, or the delegate told.
  void done(UIBarButtonItem* sender);
  // Cancel: the delegate told.
  void back(UIBarButtonItem* sender);
  // The delete button under the form: the delegate confirms, or the
  // editor's own alert asks before the delegate is told.
  void deleteClicked(UIControl* sender);
  // An "Error" alert with the message and "Cancel".
  void showErrorAlert(const ZString* message);

  // --- SSH key import into the row whose sub-screen was opened last
  // The text of the pasteboard's plain-text entries, when it is a key.
  void importKeyFromPasteboard();
  // The key file list on the Documents folder.
  void importKeyFromFile();

  // --- The table
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void didSelectRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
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

  // --- What the sub-screens answer
  void selectControllerSelectedValue(CYSettingsSelectController* list, ZObject* value) override;
  void selectControllerDidFinish(CYSettingsMultiSelectController* list, ZArray* values) override;
  void groupsControllerSelectedGroups(CYSettingsGroupsController* list, ZArray* groups) override;
  void gatewaySelectControllerSelectedValue(CYGatewaySelectController* list, ZString* uid) override;
  void commonCredControllerSelectedValue(CYCommonCredController* list, ZString* uid) override;
  void fileControllerSelectedPath(CYSettingsFileController* list, ZString* path) override;
  // The picture chooser's choice by its place among the row's values.
  void imageControllerSelectedImage(CYSettingsImageController* chooser, int32_t index) override;
  void imageControllerDidCancel(CYSettingsImageController* chooser) override;
  // A nested editor's Done and Cancel.
  void settingsControllerDidFinish(CYSettingsController* nested) override;
  void settingsControllerDidCancel(CYSettingsController* nested) override;

 private:
  CYSettingsController(CYSettingsModel* settings, const ZString* modelKind, const ZDictionary* modelOptions,
                       CYServerList* serverList);

  static ZSmartPtr<ZString> copied(const ZString* text) { return text ? zCopyAs<ZString>(text) : nullptr; }
  // A new cell of the kind the content asks for, its actions wired once.
  ZSmartPtr<UITableViewCell> makeCell(const CYSettingsCellContent& content);
  void fillCell(UITableViewCell* cell, const CYSettingsCellContent& content);
  // The row a control's tag names, null when there is none.
  ZObject* rowForTag(int64_t tag) const;
  // Stores the value under the key of the row the tag names; false when
  // there is none.
  bool store(int64_t tag, ZObject* value);
  // A typed text, as the row's type stores it.
  void updateText(int64_t tag, const ZString* text);
  // Stores the value under the key of the row opened last.
  void storeActive(ZObject* value);
  // The end of a change that closes its list: the delegate told with
  // immediateClose, else the rows shown again and the list closed.
  void updateOrClose();
  // With immediateClose the delegate is told, else the rows are shown again.
  void finishOrReload();
  void push(UIViewController* screen);
  void popTop();
  void present(UIViewController* alert);
  // The taps that open something, by the row's type.
  void openChoice(const CYSettingsRowFacts& facts);
  void openGroupChoice(const CYSettingsRowFacts& facts);
  void openStoredItemChooser(const CYSettingsRowFacts& facts);
  void openNestedEditor(const CYSettingsRowFacts& facts);
  void openPictureChooser(const CYSettingsRowFacts& facts);
  void askKeySource(const CYSettingsRowFacts& facts);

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
  ZSmartPtr<ZString> m_activeSelectorKey;
  bool m_isResponderActivated = false;
  bool m_isActivateResponderOnViewAppear = false;
  UIWeakPtr<MCYSettingsControllerDelegate> m_delegate;
};
