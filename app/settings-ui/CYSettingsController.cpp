#include "app/settings-ui/CYSettingsController.h"

#include "app/settings-ui/CYAppearance.h"
#include "app/settings-ui/CYImages.h"
#include "app/settings-ui/CYSettingsCells.h"
#include "app/settings-ui/CYSettingsFooters.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIImageView.h"
#include "platform/UIKit/UIWeakCall.h"

namespace {

UITableViewCellStyle styleOf(CYCellStyle style) {
  switch (style) {
    case CYCellStyle::kDefault: return UITableViewCellStyle::kDefault;
    case CYCellStyle::kValue1: return UITableViewCellStyle::kValue1;
    case CYCellStyle::kSubtitle: return UITableViewCellStyle::kSubtitle;
  }
  return UITableViewCellStyle::kValue1;
}

UITableViewCellAccessoryType accessoryOf(CYCellAccessory accessory) {
  switch (accessory) {
    case CYCellAccessory::kNone: return UITableViewCellAccessoryType::kNone;
    case CYCellAccessory::kDisclosureIndicator: return UITableViewCellAccessoryType::kDisclosureIndicator;
    case CYCellAccessory::kCheckmark: return UITableViewCellAccessoryType::kCheckmark;
  }
  return UITableViewCellAccessoryType::kNone;
}

UITableViewCellSelectionStyle selectionOf(CYCellSelection selection) {
  switch (selection) {
    case CYCellSelection::kDefault: return UITableViewCellSelectionStyle::kDefault;
    case CYCellSelection::kNone: return UITableViewCellSelectionStyle::kNone;
    case CYCellSelection::kBlue: return UITableViewCellSelectionStyle::kBlue;
  }
  return UITableViewCellSelectionStyle::kDefault;
}

ZSmartPtr<ZString> orEmpty(const ZSmartPtr<ZString>& text) { return text ? text : zString(""); }

}  // namespace

CYSettingsController::CYSettingsController(CYSettingsModel* settings, const ZString* modelKind,
                                           const ZDictionary* modelOptions, CYServerList* serverList)
    : UITableViewController(UITableViewStyle::kGrouped),
      m_settings(settings),
      m_modelKind(modelKind ? zCopyAs<ZString>(modelKind) : nullptr),
      m_modelOptions(modelOptions ? zCopyAs<ZDictionary>(modelOptions) : nullptr),
      m_serverList(serverList) {}

ZSmartPtr<CYSettingsController> CYSettingsController::create(ZObject* settings, const ZString* modelKind,
                                                             const ZDictionary* modelOptions,
                                                             CYServerList* serverList) {
  ZSmartPtr<CYSettingsModel> copy = settings ? zCast<CYSettingsModel>(settings->copy()) : nullptr;
  if (!copy) return nullptr;
  ZSmartPtr<CYSettingsController> editor(new CYSettingsController(copy.get(), modelKind, modelOptions, serverList));
  editor->setHidesBottomBarWhenPushed(UIDevice::currentDevice()->userInterfaceIdiom() != kUIUserInterfaceIdiomPad);
  UINavigationItem* item = editor->navigationItem();
  item->setLeftBarButtonItem(
      UIBarButtonItem::createWithSystemItem(kUIBarButtonSystemItemCancel,
                                            UITargetAction::make(editor.get(), &CYSettingsController::back, "back:"))
          .get());
  item->setRightBarButtonItem(
      UIBarButtonItem::createWithSystemItem(kUIBarButtonSystemItemDone,
                                            UITargetAction::make(editor.get(), &CYSettingsController::done, "done:"))
          .get());
  editor->reloadModel(false);
  return editor;
}

void CYSettingsController::reloadModel(bool reload) {
  if (m_responderField) m_responderField->resignFirstResponder();
  m_sections.build(m_settings.get(), m_modelKind.get(), m_modelOptions.get());
  if (reload && isViewLoaded()) tableView()->reloadData();
}

void CYSettingsController::loadView() {
  UITableViewController::loadView();
  UITableView* table = tableView();
  table->setRowHeight(kUITableViewAutomaticDimension);
  table->setEstimatedRowHeight(44);
  if (m_showsDeleteButton) {
    const UITargetAction action = UITargetAction::make(this, &CYSettingsController::deleteClicked, "deleteClicked:");
    table->setTableFooterView(CYSettingsFooters::deleteButtonWithTitle(m_deleteButtonTitle.get(), &action).get());
  }
  if (m_footerText) table->setTableFooterView(CYSettingsFooters::footerText(m_footerText.get()).get());
}

void CYSettingsController::viewWillAppear(bool animated) {
  UITableViewController::viewWillAppear(animated);
  UITableView* table = tableView();
  if (table->indexPathForSelectedRow() != UIIndexPath::notFound()) {
    table->deselectRowAtIndexPath(table->indexPathForSelectedRow(), false);
  }
}

void CYSettingsController::viewDidAppear(bool animated) {
  UITableViewController::viewDidAppear(animated);
  if (m_isActivateResponderOnViewAppear) activateResponder();
}

int64_t CYSettingsController::numberOfRowsInSection(UITableView*, int64_t section) {
  return section < 0 ? 0 : static_cast<int64_t>(m_sections.rowCount(static_cast<uint64_t>(section)));
}

ZSmartPtr<ZString> CYSettingsController::titleForHeaderInSection(UITableView*, int64_t section) {
  return section < 0 ? nullptr : m_sections.titleAt(static_cast<uint64_t>(section));
}

ZSmartPtr<ZString> CYSettingsController::titleForFooterInSection(UITableView*, int64_t section) {
  return section < 0 ? nullptr : m_sections.footerAt(static_cast<uint64_t>(section));
}

ZSmartPtr<UITableViewCell> CYSettingsController::cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) {
  ZObject* row = m_sections.rowAt(static_cast<uint64_t>(indexPath.section), static_cast<uint64_t>(indexPath.row));
  const CYSettingsCellContent content = cySettingsCellContent(
      m_settings.get(), m_serverList.get(), row, indexPath.section, indexPath.row, CYAppearance::isDarkMode());
  ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier(content.reuseIdentifier);
  if (!cell) cell = makeCell(content);
  fillCell(cell.get(), content);
  return cell;
}

ZSmartPtr<UITableViewCell> CYSettingsController::makeCell(const CYSettingsCellContent& content) {
  const char* identifier = content.reuseIdentifier;
  const UITableViewCellStyle style = styleOf(content.style);
  switch (content.control) {
    case CYCellControl::kSwitch: {
      ZSmartPtr<CYSwitchCell> cell = CYSwitchCell::create(style, identifier);
      cell->theSwitch()->addTarget(this, &CYSettingsController::switchToggle,
                                   "switchToggle:", kUIControlEventValueChanged);
      return cell;
    }
    case CYCellControl::kTextField: {
      ZSmartPtr<CYTextAndEditCell> cell = CYTextAndEditCell::create(style, identifier);
      cell->textField()->addTarget(this, &CYSettingsController::textFieldValueChanged,
                                   "textFieldValueChanged:", kUIControlEventAllEditingEvents);
      return cell;
    }
    case CYCellControl::kTextView: {
      ZSmartPtr<CYTextViewCell> cell = CYTextViewCell::create(style, identifier);
      cell->textView()->setDelegate(this);
      cell->setNeedsUpdateConstraints();
      return cell;
    }
    case CYCellControl::kSlider: {
      ZSmartPtr<CYTransparentCell> cell = CYTransparentCell::create(style, identifier);
      ZSmartPtr<UISlider> slider = UISlider::create({0, 0, 120, 20});
      slider->addTarget(this, &CYSettingsController::sliderChanged, "sliderChanged:", kUIControlEventValueChanged);
      cell->setAccessoryView(slider.get());
      return cell;
    }
    case CYCellControl::kHostedView: return CYCellWithView::create(identifier);
    case CYCellControl::kNone: break;
  }
  return CYTransparentCell::create(style, identifier);
}

void CYSettingsController::fillCell(UITableViewCell* cell, const CYSettingsCellContent& content) {
  cell->textLabel()->setText(orEmpty(content.title).get());
  cell->textLabel()->setTextColor(content.titleIsDestructive ? UIColor::systemRedColor().get() : nullptr);
  if (UILabel* detail = cell->detailTextLabel()) detail->setText(orEmpty(content.detail).get());
  cell->imageView()->setImage(content.imageName ? CYImages::cyImageNamed(content.imageName.get()).get() : nullptr);
  cell->setAccessoryType(accessoryOf(content.accessory));
  cell->setSelectionStyle(selectionOf(content.selection));

  if (auto* toggle = zCastBorrowed<CYSwitchCell>(cell)) {
    toggle->theSwitch()->setOn(content.switchOn);
    toggle->theSwitch()->setEnabled(content.controlEnabled);
    toggle->theSwitch()->setTag(content.tag);
  } else if (auto* edit = zCastBorrowed<CYTextAndEditCell>(cell)) {
    CYTextField* field = edit->textField();
    field->setMySecureTextEntry(content.masked);
    if (content.masked) {
      field->setMyText(content.text.get());
    } else {
      // No real text of an earlier password row stays behind.
      field->setMyText(zString("").get());
      field->setText(content.text.get());
    }
    field->setEnabled(content.controlEnabled);
    field->setTag(content.tag);
    field->setAutocapitalizationType(content.capitalization == CYCellCapitalization::kSentences
                                         ? UITextAutocapitalizationType::kSentences
                                         : UITextAutocapitalizationType::kNone);
    field->setClearButtonMode(UITextFieldViewMode::kWhileEditing);
    field->setPlaceholder(orEmpty(content.placeholder).get());
    field->setKeyboardType(content.keyboard == CYCellKeyboard::kNumbersAndPunctuation
                               ? UIKeyboardType::kNumbersAndPunctuation
                               : UIKeyboardType::kDefault);
    if (content.isFirstResponder) m_responderField = ZSmartPtr<UIView>(field);
  } else if (auto* text = zCastBorrowed<CYTextViewCell>(cell)) {
    text->textView()->setText(orEmpty(content.text).get());
    text->textView()->setTag(content.tag);
    text->textView()->setAutocapitalizationType(content.capitalization == CYCellCapitalization::kSentences
                                                    ? UITextAutocapitalizationType::kSentences
                                                    : UITextAutocapitalizationType::kNone);
    if (content.isFirstResponder) m_responderField = ZSmartPtr<UIView>(text->textView());
  } else if (auto* hosting = zCastBorrowed<CYCellWithView>(cell)) {
    hosting->setView(CYSettingsImageController::generatePreview(content.preview.get()).get());
    hosting->setSelectedBackgroundView(nullptr);
  } else if (auto* slider = zCastBorrowed<UISlider>(cell->accessoryView())) {
    // A bound the row does not give is the one of a new slider.
    slider->setMinimumValue(content.sliderMinimum.value_or(0.0f));
    slider->setMaximumValue(content.sliderMaximum.value_or(1.0f));
    slider->setValue(content.sliderValue);
    slider->setTag(content.tag);
  }
}

ZObject* CYSettingsController::rowForTag(int64_t tag) const {
  int64_t row = 0;
  int64_t section = 0;
  if (!CYSettingsSections::decodeTag(tag, &row, &section)) return nullptr;
  return m_sections.rowAt(static_cast<uint64_t>(section), static_cast<uint64_t>(row));
}

bool CYSettingsController::store(int64_t tag, ZObject* value) {
  ZSmartPtr<ZString> key = keyID(rowForTag(tag));
  if (!key) return false;
  // The value is held while the rows, which may hold it, are built again.
  ZSmartPtr<ZObject> held(value);
  m_settings->setObjectForKey(held.get(), key.get());
  return true;
}

void CYSettingsController::switchToggle(UISwitch* control) {
  if (store(control->tag(), ZNumber::numberWithBool(control->isOn()).get())) finishOrReload();
}

void CYSettingsController::sliderChanged(UISlider* slider) {
  // A slider never ends the editing: it reports every step of a drag.
  if (store(slider->tag(), ZNumber::numberWithDouble(slider->value()).get())) reloadModel(true);
}

void CYSettingsController::textFieldValueChanged(UITextField* field) {
  m_responderField = ZSmartPtr<UIView>(field);
  auto* own = zCastBorrowed<CYTextField>(field);
  updateText(field->tag(), own && own->mySecureTextEntry() ? own->myText().get() : field->text().get());
}

void CYSettingsController::textViewDidChange(UITextView* view) {
  m_responderField = ZSmartPtr<UIView>(view);
  updateText(view->tag(), view->text().get());
  // The row's height follows the text once the edit is done.
  uiPerformOnMainThread(this, [](CYSettingsController* editor) {
    if (!editor->isViewLoaded()) return;
    editor->tableView()->beginUpdates();
    editor->tableView()->endUpdates();
  });
}

void CYSettingsController::updateText(int64_t tag, const ZString* text) {
  ZObject* row = rowForTag(tag);
  ZSmartPtr<ZString> key = keyID(row);
  if (!key) return;
  ZSmartPtr<ZString> type = keyType(row);
  ZSmartPtr<ZObject> value;
  if (zIsText(type.get(), "int")) {
    // Cleared, the key goes; otherwise the decimal reading (0 for no number).
    if (text && text->length() > 0) value = ZNumber::numberWithInt(text->intValue());
  } else if (zIsText(type.get(), "password")) {
    // A password is stored as typed: blanks at its ends are part of it.
    if (text) value = zCopyAs<ZString>(text);
  } else if (text) {
    value = text->stringByTrimmingWhitespace();
  }
  // Typing does not rebuild the rows, so the field keeps the keyboard.
  m_settings->setObjectForKey(value.get(), key.get());
}
