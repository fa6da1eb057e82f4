#pragma once
// What the shared-credentials list and the SSH server and RD gateway chooser
// have in common: a choice among one kind of record of the server list, with
// the records managed in the same place.
//
//   row 0       "No": the choice of none; a check mark when nothing is chosen
//   rows 1..N   the records in the server list's order, a check mark on the
//               chosen one, a detail button that opens the record's form
//   row N + 1   the row that adds a record through a new, empty form
//
// Every tap on a choice is reported to the delegate at once and the list
// stays on screen. A record is deleted by swiping its row (never "No" or the
// last row); deleting the chosen one reports none. The list asks the server
// list for its records every time and reloads whenever the server list
// reports a change of that kind, also one that arrived through the storage
// from another device. It never keeps the records themselves, and its forms
// edit copies, saved through the server list on Done.

#include "app/serverlist/CYServerList.h"
#include "app/settings-ui/CYSettingsControllerDelegate.h"
#include "app/settings/CYSettingsModel.h"
#include "platform/UIKit/UITableViewController.h"

class CYStoredItemChooser : public UITableViewController, public MCYSettingsControllerDelegate {
 public:
  static constexpr char kClassName[] = "CYStoredItemChooser";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYStoredItemChooser, UITableViewController, MCYSettingsControllerDelegate>(this, name);
  }

  // The uid of the chosen record, null for none.
  ZSmartPtr<ZString> chosenUID() const { return m_uid; }
  CYServerList* serverList() const { return m_serverList.get(); }

  // --- The table
  int64_t numberOfRowsInSection(UITableView*, int64_t section) override;
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
  void didSelectRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
  void accessoryButtonTappedForRowWithIndexPath(UITableView* table, UIIndexPath indexPath) override;
  using MCYSettingsControllerDelegate::responds;
  bool responds(MUITableViewDataSource::Optional method) const override {
    return method == MUITableViewDataSource::Optional::commitEditingStyle;
  }
  bool canEditRowAtIndexPath(UITableView*, UIIndexPath indexPath) override { return isRecordRow(indexPath); }
  UITableViewCellEditingStyle editingStyleForRowAtIndexPath(UITableView*, UIIndexPath indexPath) override {
    return isRecordRow(indexPath) ? UITableViewCellEditingStyle::kDelete : UITableViewCellEditingStyle::kNone;
  }
  void commitEditingStyle(UITableView* table, UITableViewCellEditingStyle style, UIIndexPath indexPath) override;

  // --- The forms of the records
  void settingsControllerDidFinish(CYSettingsController* editor) override;
  void settingsControllerDidCancel(CYSettingsController* editor) override;
  void settingsControllerDidDelete(CYSettingsController* editor) override;

 protected:
  // The localized texts of the last row and of the new record's form title.
  CYStoredItemChooser(const ZString* uid, CYServerList* serverList, ZCallback<CYServerList*>& changes,
                      const char* addRowText, const char* addFormTitle);
  ~CYStoredItemChooser() override;

  // Starts following the server list's reports; once the chooser is held.
  void listen();

  // The records of the list now, in the server list's order.
  virtual ZSmartPtr<ZArray> records() const = 0;
  virtual ZSmartPtr<ZString> uidOf(ZObject* record) const = 0;
  virtual ZSmartPtr<ZString> titleOf(ZObject* record) const = 0;
  // A new, empty record bound to the server list's keychain.
  virtual ZSmartPtr<CYSettingsModel> newRecord() const = 0;
  // Adds or replaces the record by uid and writes it; a model that is no
  // record of this list is left alone.
  virtual void save(CYSettingsModel* record) = 0;
  virtual void remove(const ZString* uid) = 0;
  // Tells the delegate of the choice (null: none).
  virtual void reportChoice(ZString* uid) = 0;

 private:
  bool isRecordRow(UIIndexPath indexPath) const;
  // Deletes the record; the chosen one becomes none, reported.
  void deleteRecord(const ZString* uid);
  void pushForm(CYSettingsModel* record, const char* title);
  void popForm();

  ZSmartPtr<ZString> m_uid;
  const ZSmartPtr<CYServerList> m_serverList;
  ZCallback<CYServerList*>& m_changes;
  const char* const m_addRowText;
  const char* const m_addFormTitle;
};
