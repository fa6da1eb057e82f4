#include "app/shell/CYQCController.h"

#include "app/settings-ui/CYBoxView.h"
#include "app/settings-ui/CYContainerView.h"
#include "app/settings-ui/CYSettingsCells.h"
#include "foundation/ZNumber.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UILabel.h"

namespace {

ZSmartPtr<ZString> localized(const char* text) { return ZString::localized(text, ""); }

constexpr char kCellIdentifier[] = "te";

ZSmartPtr<UIButton> systemButton(const char* title) {
  ZSmartPtr<UIButton> button = UIButton::buttonWithType(UIButtonType::kSystem);
  button->setTitle(localized(title).get(), kUIControlStateNormal);
  button->sizeToFit();
  return button;
}

}  // namespace

ZSmartPtr<CYQCController> CYQCController::create(CYDispatcher* dispatcher) {
  const UIWeakPtr<CYDispatcher> weak(dispatcher);
  return create(dispatcher->serverList().get(), [weak](RFBServerSettings* settings, uint32_t options) {
    if (const ZSmartPtr<CYDispatcher> target = weak.lock()) target->connect(settings, options);
  });
}

ZSmartPtr<CYQCController> CYQCController::create(CYServerList* serverList, Connect connect) {
  return ZSmartPtr<CYQCController>(new CYQCController(serverList, std::move(connect)));
}

CYQCController::CYQCController(CYServerList* serverList, Connect connect)
    : UITableViewController(UITableViewStyle::kGrouped), m_serverList(serverList), m_connect(std::move(connect)) {
  setTitle(localized("Quick Connect").get());
}

void CYQCController::loadView() {
  UITableViewController::loadView();
  tableView()->setTableHeaderView(makeHeader().get());
  tableView()->setTableFooterView(makeFooter().get());
}

ZSmartPtr<UIView> CYQCController::makeHeader() const {
  const ZSmartPtr<UILabel> label = UILabel::create();
  label->setBackgroundColor(UIColor::clearColor().get());
  label->setText(localized("Enter Computer ID as displayed in Calyra Agent or Calyra QC on the target computer").get());
  label->setTextAlignment(UITextAlignment::kCenter);
  label->setFont(UIFont::systemFontOfSize(13).get());
  label->setNumberOfLines(0);
  label->sizeToFit();
  const ZSmartPtr<CYContainerView> header = CYContainerView::createWithSubview(label.get());
  header->setEdgeInsets({10, 10, 10, 10});
  header->setFrame({0, 0, 320, 100});
  header->sizeToFit();
  return header;
}

ZSmartPtr<UIView> CYQCController::makeFooter() {
  const ZSmartPtr<UIButton> remoteControl = systemButton("Remote Control");
  remoteControl->addTarget(this, &CYQCController::rcPressed, "rcPressed:", kUIControlEventTouchUpInside);
  const ZSmartPtr<UIButton> fileTransfer = systemButton("File Transfer");
  fileTransfer->addTarget(this, &CYQCController::ftPressed, "ftPressed:", kUIControlEventTouchUpInside);
  const ZSmartPtr<CYHBoxView> footer = CYHBoxView::create();
  footer->addFixedSpacer(10);
  footer->addSubview(remoteControl.get());
  footer->addFixedSpacer(30);
  footer->addSubview(fileTransfer.get());
  footer->addFixedSpacer(10);
  footer->sizeToFit();
  return footer;
}

ZSmartPtr<UITableViewCell> CYQCController::cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) {
  if (indexPath.section != 0 || indexPath.row != 0) return nullptr;
  ZSmartPtr<CYTextAndEditCell> cell =
      zCast<CYTextAndEditCell>(table->dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = CYTextAndEditCell::create(UITableViewCellStyle::kSubtitle, kCellIdentifier);
  cell->textLabel()->setText(localized("Computer ID").get());
  CYTextField* field = cell->textField();
  field->setPlaceholder(localized("enter computer id").get());
  field->setClearButtonMode(UITextFieldViewMode::kWhileEditing);
  field->setMySecureTextEntry(false);
  field->setKeyboardType(UIKeyboardType::kNumbersAndPunctuation);
  m_machineUIDTF.reset(field);
  return cell;
}

void CYQCController::rcPressed(UIButton*) { doConnect(kOptionsRemoteControl); }

void CYQCController::ftPressed(UIButton*) { doConnect(kOptionsFileTransfer); }

void CYQCController::doConnect(uint32_t options) {
  const ZSmartPtr<ZString> machineUID = m_machineUIDTF ? m_machineUIDTF->text() : nullptr;
  if (!machineUID || machineUID->length() == 0) {
    errorAlert(localized("Please enter Computer ID").get());
    return;
  }
  m_machineUIDTF->resignFirstResponder();
  // The name is the same in every language: it is no text a person reads
  // back from a list, but the record's mark of where it came from.
  const ZSmartPtr<RFBServerSettings> settings = RFBServerSettings::createForCloudComputer(
      zString("connectionTypeCYP").get(), zString("Quick Connect").get(), machineUID.get(),
      m_serverList ? m_serverList->scannerKeychain() : nullptr);
  if (!settings) return;
  settings->setObjectForKey(ZNumber::trueNumber().get(), zString("settings.doNotSaveSettings").get());
  m_connect(settings.get(), options);
}

void CYQCController::errorAlert(const ZString* message) {
  const ZSmartPtr<UIAlertController> alert =
      UIAlertController::create(localized("Error").get(), message, kUIAlertControllerStyleAlert);
  alert->addAction(UIAlertAction::create(localized("OK").get(), kUIAlertActionStyleDefault, nullptr).get());
  presentViewController(alert.get(), true, nullptr);
}
