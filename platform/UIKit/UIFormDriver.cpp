#include "platform/UIKit/UIFormDriver.h"

#include "foundation/ZString.h"
#include "platform/UIKit/UISwitch.h"
#include "platform/UIKit/UITextView.h"
#include "platform/UIKit/UIViewRenderer.h"

namespace {

std::string utf8(const ZString* text) { return text && text->utf8String() ? text->utf8String() : ""; }

template <class T>
T* findView(UIView* view) {
  if (!view) return nullptr;
  if (auto* found = static_cast<T*>(view->castTo(T::kClassName))) return found;
  for (const ZSmartPtr<UIView>& subview : view->subviews())
    if (T* found = findView<T>(subview.get())) return found;
  return nullptr;
}

// A cell's own controls, in its content first, then its accessory view.
template <class T>
T* findInCell(UITableViewCell* cell) {
  if (T* found = findView<T>(cell->contentView())) return found;
  return findView<T>(cell->accessoryView());
}

std::string path(UIIndexPath indexPath) {
  return "row " + std::to_string(indexPath.row) + " of section " + std::to_string(indexPath.section);
}

void readControls(UITableViewCell* cell, UIFormRow& row) {
  auto control = [&](UIControl* found, UIFormControl kind) {
    row.control = kind;
    row.controlEnabled = found->isEnabled();
    row.controlIsFirstResponder = found->isFirstResponder();
    row.controlTag = found->tag();
  };
  if (UITextField* field = findInCell<UITextField>(cell)) {
    control(field, UIFormControl::kTextField);
    row.text = utf8(field->text().get());
    row.shownText = utf8(field->displayedText().get());
    row.placeholder = utf8(field->placeholder().get());
    row.secure = field->isSecureTextEntry();
    row.keyboardType = field->keyboardType();
    row.capitalization = field->autocapitalizationType();
    row.autocorrection = field->autocorrectionType();
    row.clearButtonMode = field->clearButtonMode();
  } else if (UITextView* view = findInCell<UITextView>(cell)) {
    row.control = UIFormControl::kTextView;
    row.controlEnabled = view->isEditable();
    row.controlIsFirstResponder = view->isFirstResponder();
    row.controlTag = view->tag();
    row.text = row.shownText = utf8(view->text().get());
    row.capitalization = view->autocapitalizationType();
  } else if (UISwitch* toggle = findInCell<UISwitch>(cell)) {
    control(toggle, UIFormControl::kSwitch);
    row.switchOn = toggle->isOn();
  } else if (UISlider* slider = findInCell<UISlider>(cell)) {
    control(slider, UIFormControl::kSlider);
    row.sliderValue = slider->value();
    row.sliderMinimum = slider->minimumValue();
    row.sliderMaximum = slider->maximumValue();
  }
}

}  // namespace

UITableViewCell* UIFormDriver::cellInSight(UIIndexPath indexPath) {
  if (indexPath.section < 0 || indexPath.section >= m_table->numberOfSections() || indexPath.row < 0 ||
      indexPath.row >= m_table->numberOfRowsInSection(indexPath.section))
    return nullptr;
  m_table->layoutIfNeeded();
  m_table->scrollToRowAtIndexPath(indexPath);
  return m_table->cellForRowAtIndexPath(indexPath);
}

UIFormRow UIFormDriver::row(UIIndexPath indexPath) {
  UIFormRow row;
  row.indexPath = indexPath;
  UITableViewCell* cell = cellInSight(indexPath);
  if (!cell) return row;
  row.cellClass = cell->className();
  row.reuseIdentifier = cell->reuseIdentifier();
  row.style = cell->style();
  row.title = utf8(cell->textLabel()->text().get());
  row.titleColor = cell->textLabel()->textColor()->components();
  if (cell->detailTextLabel()) row.detail = utf8(cell->detailTextLabel()->text().get());
  row.hasImage = cell->imageView()->image() != nullptr;
  row.accessory = cell->accessoryType();
  row.hasAccessoryView = cell->accessoryView() != nullptr;
  row.selectionStyle = cell->selectionStyle();
  row.showsReorderControl = cell->showsReorderControlNow();
  row.indentationLevel = cell->indentationLevel();
  readControls(cell, row);
  return row;
}

std::vector<UIFormSection> UIFormDriver::form() {
  m_table->layoutIfNeeded();
  const ZPoint offset = m_table->contentOffset();
  std::vector<UIFormSection> sections(static_cast<size_t>(m_table->numberOfSections()));
  for (int64_t s = 0; s < m_table->numberOfSections(); ++s) {
    UIFormSection& section = sections[s];
    if (UILabel* header = m_table->headerLabelForSection(s)) section.header = utf8(header->text().get());
    if (UILabel* footer = m_table->footerLabelForSection(s)) section.footer = utf8(footer->text().get());
    for (int64_t r = 0; r < m_table->numberOfRowsInSection(s); ++r) section.rows.push_back(row({s, r}));
  }
  m_table->setContentOffset(offset);
  return sections;
}

UIFormResult UIFormDriver::tapRow(UIIndexPath indexPath) {
  if (!cellInSight(indexPath)) return UIFormResult::failure("no " + path(indexPath));
  if (!m_table->tapRow(indexPath)) return UIFormResult::failure("the tap on " + path(indexPath) + " selected nothing");
  return {};
}

UIFormResult UIFormDriver::tapAccessory(UIIndexPath indexPath) {
  UITableViewCell* cell = cellInSight(indexPath);
  if (!cell) return UIFormResult::failure("no " + path(indexPath));
  if (!cell->hasAccessory()) return UIFormResult::failure(path(indexPath) + " shows no accessory");
  if (!m_table->tapAccessory(indexPath))
    return UIFormResult::failure("the accessory of " + path(indexPath) + " takes no tap");
  return {};
}

UIFormResult UIFormDriver::swipeDelete(UIIndexPath indexPath) {
  if (!cellInSight(indexPath)) return UIFormResult::failure("no " + path(indexPath));
  if (!m_table->swipeDelete(indexPath)) return UIFormResult::failure(path(indexPath) + " cannot be deleted");
  return {};
}

UIFormResult UIFormDriver::moveRow(UIIndexPath from, UIIndexPath to) {
  UITableViewCell* cell = cellInSight(from);
  if (!cell) return UIFormResult::failure("no " + path(from));
  if (!cell->showsReorderControlNow()) return UIFormResult::failure(path(from) + " shows no reorder control");
  if (!m_table->moveRow(from, to)) return UIFormResult::failure(path(from) + " cannot move to " + path(to));
  return {};
}

UIFormResult UIFormDriver::toggleSwitch(UIIndexPath indexPath) {
  UITableViewCell* cell = cellInSight(indexPath);
  if (!cell) return UIFormResult::failure("no " + path(indexPath));
  UISwitch* toggle = findInCell<UISwitch>(cell);
  if (!toggle) return UIFormResult::failure(path(indexPath) + " has no switch");
  if (!toggle->touchBegan({1, 1})) return UIFormResult::failure("the switch of " + path(indexPath) + " takes no touch");
  toggle->touchEnded({1, 1});
  return {};
}

UIFormResult UIFormDriver::setSlider(UIIndexPath indexPath, float value) {
  UITableViewCell* cell = cellInSight(indexPath);
  if (!cell) return UIFormResult::failure("no " + path(indexPath));
  UISlider* slider = findInCell<UISlider>(cell);
  if (!slider) return UIFormResult::failure(path(indexPath) + " has no slider");
  if (!slider->isEnabled() || slider->isHidden())
    return UIFormResult::failure("the slider of " + path(indexPath) + " is disabled");
  const ZSmartPtr<UISlider> held(slider);
  slider->setValue(value);
  slider->sendActionsForControlEvents(kUIControlEventValueChanged);
  return {};
}

UIFormResult UIFormDriver::typeInto(UIIndexPath indexPath, const char* text) {
  UITableViewCell* cell = cellInSight(indexPath);
  if (!cell) return UIFormResult::failure("no " + path(indexPath));
  const ZSmartPtr<ZString> typed = ZString::createWithUTF8String(text ? text : "");
  if (!typed) return UIFormResult::failure("the text to type is not UTF-8");
  UITextField* field = findInCell<UITextField>(cell);
  UITextView* view = field ? nullptr : findInCell<UITextView>(cell);
  if (!field && !view) return UIFormResult::failure(path(indexPath) + " has no text field or text view");
  const ZSmartPtr<UIResponder> held(field ? static_cast<UIResponder*>(field) : view);
  if (!(field ? field->becomeFirstResponder() : view->becomeFirstResponder()))
    return UIFormResult::failure("the text of " + path(indexPath) +
                                 " does not edit (disabled, refused or in no window)");
  for (int64_t i = 0; i < typed->length();) {
    const ZRange character = ui_text::wholeCharacters(typed.get(), {i, 1});
    const ZSmartPtr<ZString> key = typed->substringWithRange(character.location, character.length);
    if (!(field ? field->insertText(key.get()) : view->insertText(key.get())))
      return UIFormResult::failure("a key was refused at unit " + std::to_string(i) + " of " + path(indexPath));
    i = character.location + character.length;
  }
  return {};
}

UIFormResult UIFormDriver::snapshot(const char* file, double scale) {
  const ZSmartPtr<UIImage> image = ui_renderer::render(m_table, scale);
  if (!image) return UIFormResult::failure("the table has no size to draw");
  if (!ui_renderer::writePNG(image.get(), file)) return UIFormResult::failure("the picture could not be written");
  return {};
}
