#pragma once
// The list of the files of one folder, from which a user picks the file of
// an SSH private key: the Documents folder, which the user fills from
// outside. It follows the folder live (files that arrive or go show at once)
// and reports a tap with the file's full path; the delegate reads and checks
// the file and, refusing it, calls resetSelection so the refused file keeps
// no check mark. Every entry that is not a folder is listed, in the order
// the system lists them, hidden ones too. It never closes itself.

#include "foundation/ZArray.h"
#include "foundation/ZFSChangeNotificator.h"
#include "foundation/ZString.h"
#include "platform/UIKit/UITableViewController.h"

class CYSettingsFileController;

class MCYSettingsFileControllerDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYSettingsFileControllerDelegate";
  using InterfaceParent = MObject;

  virtual void fileControllerSelectedPath(CYSettingsFileController* controller, ZString* path) = 0;
};

class CYSettingsFileController final : public UITableViewController {
 public:
  static constexpr char kClassName[] = "CYSettingsFileController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYSettingsFileController, UITableViewController>(this, name);
  }

  // The file shown as chosen (a full path, or null) keeps its mark whatever
  // is tapped and refused.
  static ZSmartPtr<CYSettingsFileController> create(const ZString* title, const ZString* folder,
                                                    const ZString* selectedFile);
  ~CYSettingsFileController() override;

  ZSmartPtr<MCYSettingsFileControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MCYSettingsFileControllerDelegate* delegate) {
    m_delegate = UIWeakPtr<MCYSettingsFileControllerDelegate>(delegate);
  }
  // The full paths listed, in listing order; null when the folder cannot be
  // read.
  ZArray* files() const { return m_values.get(); }

  // Reads the folder again.
  void reloadDir();
  // Shows the marks of the selected row and of the chosen file's row as the
  // chosen file has them again.
  void resetSelection();

  void viewDidLoad() override;
  int64_t numberOfRowsInSection(UITableView*, int64_t section) override;
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
  void didSelectRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;

 private:
  CYSettingsFileController(const ZString* folder, const ZString* selectedFile);

  void watch();
  bool hasFiles() const { return m_values && m_values->count() > 0; }

  const ZSmartPtr<ZString> m_path;
  const ZSmartPtr<ZString> m_file;
  ZSmartPtr<ZMutableArray> m_values;
  ZSmartPtr<ZFSChangeNotificator> m_fsNotificator;
  UIWeakPtr<MCYSettingsFileControllerDelegate> m_delegate;
};
