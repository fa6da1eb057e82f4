#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include <cairo.h>
#include <vector>

#include "foundation/ZString.h"
#include "platform/UIKit/UIFormDriver.h"
#include "platform/UIKit/UISwitch.h"
#include "platform/UIKit/UITableViewController.h"
#include "platform/UIKit/UITextView.h"
#include "platform/UIKit/UIViewRenderer.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/UIDriver.h"

namespace {

ZSmartPtr<ZString> text(const std::string& utf8) { return ZString::createWithUTF8String(utf8.c_str()); }

// A small settings form: a name field, a secure password, a switch, a
// slider, a choice row, a note that grows, and enough choice rows below to
// scroll. It records what its controls send.
class Form final : public UITableViewController, public MUITextFieldDelegate {
 public:
  static constexpr char kClassName[] = "Form";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<Form, UITableViewController, MUITextFieldDelegate>(this, name);
  }

  Form() : UITableViewController(UITableViewStyle::kGrouped) {}

  int64_t numberOfSectionsInTableView(UITableView*) override { return 2; }
  int64_t numberOfRowsInSection(UITableView*, int64_t section) override { return section == 0 ? 6 : 30; }
  ZSmartPtr<ZString> titleForHeaderInSection(UITableView*, int64_t section) override {
    return text(section == 0 ? "Computer" : "Encodings");
  }
  ZSmartPtr<ZString> titleForFooterInSection(UITableView*, int64_t section) override {
    return section == 0 ? text("The name shows in the list.") : nullptr;
  }
  double heightForRowAtIndexPath(UITableView*, UIIndexPath path) override {
    return path == UIIndexPath{0, 5} ? kUITableViewAutomaticDimension : 44;
  }

  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, UIIndexPath path) override {
    if (path.section == 1) {
      ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier("cellId");
      if (!cell) cell = UITableViewCell::create(UITableViewCellStyle::kValue1, "cellId");
      cell->textLabel()->setText(text("Encoding " + std::to_string(path.row)).get());
      cell->detailTextLabel()->setText(text(path.row == 7 ? "on" : "").get());
      cell->setAccessoryType(path.row == 7 ? UITableViewCellAccessoryType::kCheckmark
                                           : UITableViewCellAccessoryType::kNone);
      return cell;
    }
    switch (path.row) {
      case 0:
      case 1: return editCell(table, path.row == 1);
      case 2: {
        ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier("cellSwitch");
        if (!cell) {
          cell = UITableViewCell::create(UITableViewCellStyle::kSubtitle, "cellSwitch");
          ZSmartPtr<UISwitch> toggle = UISwitch::create();
          toggle->addTarget(this, &Form::switched, "switchToggle:", kUIControlEventValueChanged);
          cell->setAccessoryView(toggle.get());
        }
        cell->textLabel()->setText(text("View only").get());
        cell->setSelectionStyle(UITableViewCellSelectionStyle::kNone);
        static_cast<UISwitch*>(cell->accessoryView())->setOn(m_viewOnly);
        return cell;
      }
      case 3: {
        ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier("sliderCell");
        if (!cell) {
          cell = UITableViewCell::create(UITableViewCellStyle::kValue1, "sliderCell");
          ZSmartPtr<UISlider> slider = UISlider::create({0, 0, 120, 20});
          slider->addTarget(this, &Form::slid, "sliderChanged:", kUIControlEventValueChanged);
          cell->setAccessoryView(slider.get());
          cell->setSelectionStyle(UITableViewCellSelectionStyle::kNone);
        }
        cell->textLabel()->setText(text("Quality").get());
        auto* slider = static_cast<UISlider*>(cell->accessoryView());
        slider->setMinimumValue(0);
        slider->setMaximumValue(9);
        slider->setValue(m_quality);
        return cell;
      }
      case 4: {
        ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier("cellId");
        if (!cell) cell = UITableViewCell::create(UITableViewCellStyle::kValue1, "cellId");
        cell->textLabel()->setText(text("Color depth").get());
        cell->detailTextLabel()->setText(text("Millions").get());
        cell->setAccessoryType(UITableViewCellAccessoryType::kDisclosureIndicator);
        return cell;
      }
      default: {
        ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier("cellTextView");
        if (!cell) {
          cell = UITableViewCell::create(UITableViewCellStyle::kSubtitle, "cellTextView");
          ZSmartPtr<UITextView> note = UITextView::create({0, 0, 100, 100});
          note->setScrollEnabled(false);
          cell->contentView()->addSubview(note.get());
          UIView* content = cell->contentView();
          NSLayoutConstraint::activateConstraints(
              {NSLayoutConstraint::edge(note.get(), NSLayoutAttribute::kLeft, content),
               NSLayoutConstraint::edge(note.get(), NSLayoutAttribute::kRight, content),
               NSLayoutConstraint::edge(note.get(), NSLayoutAttribute::kTop, content),
               NSLayoutConstraint::edge(note.get(), NSLayoutAttribute::kBottom, content),
               NSLayoutConstraint::heightAtLeast(note.get(), 88)});
        }
        return cell;
      }
    }
  }

  void didSelectRowAtIndexPath(UITableView*, UIIndexPath path) override { selected.push_back(path); }
  bool shouldChangeCharactersInRange(UITextField* field, ZRange range, const ZString* replacement) override {
    asked.push_back(std::to_string(field->tag()) + ":" + std::to_string(range.location) + "+" +
                    replacement->utf8String());
    return true;
  }
  void switched(UISwitch* toggle) { m_viewOnly = toggle->isOn(); }
  void slid(UISlider* slider) { m_quality = slider->value(); }
  void edited(UITextField* field) { edits.push_back(field->text()->utf8String()); }

  std::vector<UIIndexPath> selected;
  std::vector<std::string> asked;
  std::vector<std::string> edits;
  bool m_viewOnly = false;
  float m_quality = 6;

 private:
  ZSmartPtr<UITableViewCell> editCell(UITableView* table, bool password) {
    ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier("cellEdit");
    if (!cell) {
      cell = UITableViewCell::create(UITableViewCellStyle::kSubtitle, "cellEdit");
      ZSmartPtr<UITextField> field = UITextField::create({120, 2, 180, 40});
      field->setDelegate(this);
      field->addTarget(this, &Form::edited, "textFieldValueChanged:", kUIControlEventEditingChanged);
      cell->contentView()->addSubview(field.get());
      cell->setSelectionStyle(UITableViewCellSelectionStyle::kNone);
    }
    auto* field = static_cast<UITextField*>(cell->contentView()->subviews().back().get());
    cell->textLabel()->setText(text(password ? "Password" : "Name").get());
    field->setTag(password ? 2 : 1);
    field->setSecureTextEntry(password);
    field->setText(text(password ? "" : "Office").get());
    field->setPlaceholder(text(password ? "Ask every time" : "").get());
    field->setAutocapitalizationType(password ? UITextAutocapitalizationType::kNone
                                              : UITextAutocapitalizationType::kSentences);
    field->setClearButtonMode(UITextFieldViewMode::kWhileEditing);
    field->setTextAlignment(UITextAlignment::kRight);
    return cell;
  }
};

class UIFormDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UIHostSettings phone = UIHostSettings::phone();
    phone.screenBounds = {0, 0, 320, 480};
    m_driver.emplace(phone);
    m_driver->show(m_form.get());
  }
  void TearDown() override { m_driver.reset(); }
  UIFormDriver forms() { return UIFormDriver(m_form->tableView()); }

  ZSmartPtr<Form> m_form{new Form};
  std::optional<UIDriver> m_driver;
};

TEST_F(UIFormDriverTest, TheFormGivesSectionsTitlesAndEveryRowsCellFactsOffScreenOnesIncluded) {
  const std::vector<UIFormSection> form = forms().form();
  ASSERT_EQ(form.size(), 2u);
  EXPECT_EQ(form[0].header, "Computer");
  EXPECT_EQ(form[0].footer, "The name shows in the list.");
  EXPECT_EQ(form[1].footer, "");
  ASSERT_EQ(form[0].rows.size(), 6u);
  ASSERT_EQ(form[1].rows.size(), 30u);

  const UIFormRow& name = form[0].rows[0];
  EXPECT_EQ(name.reuseIdentifier, "cellEdit");
  EXPECT_EQ(name.title, "Name");
  EXPECT_EQ(name.control, UIFormControl::kTextField);
  EXPECT_EQ(name.text, "Office");
  EXPECT_EQ(name.capitalization, UITextAutocapitalizationType::kSentences);
  EXPECT_EQ(name.selectionStyle, UITableViewCellSelectionStyle::kNone);

  const UIFormRow& password = form[0].rows[1];
  EXPECT_TRUE(password.secure);
  EXPECT_EQ(password.placeholder, "Ask every time");
  EXPECT_EQ(password.controlTag, 2) << "a reused field carries the row's own tag";

  EXPECT_EQ(form[0].rows[2].control, UIFormControl::kSwitch);
  EXPECT_TRUE(form[0].rows[2].hasAccessoryView);
  EXPECT_FALSE(form[0].rows[2].switchOn);
  EXPECT_EQ(form[0].rows[3].control, UIFormControl::kSlider);
  EXPECT_EQ(form[0].rows[3].sliderValue, 6);
  EXPECT_EQ(form[0].rows[3].sliderMaximum, 9);
  EXPECT_EQ(form[0].rows[4].detail, "Millions");
  EXPECT_EQ(form[0].rows[4].accessory, UITableViewCellAccessoryType::kDisclosureIndicator);
  EXPECT_EQ(form[0].rows[5].control, UIFormControl::kTextView);

  // The check mark belongs to row 7 alone, wherever the reused cells were.
  for (const UIFormRow& row : form[1].rows) {
    EXPECT_EQ(row.title, "Encoding " + std::to_string(row.indexPath.row));
    EXPECT_EQ(row.accessory == UITableViewCellAccessoryType::kCheckmark, row.indexPath.row == 7) << row.title;
    EXPECT_EQ(row.detail, row.indexPath.row == 7 ? "on" : "") << row.title;
  }
  EXPECT_EQ(m_form->tableView()->contentOffset().y, 0) << "the form is read without moving what shows";
}

TEST_F(UIFormDriverTest, TypingAsksForEachCharacterAndSendsEditingChanged) {
  ASSERT_TRUE(forms().typeInto({0, 0}, " 2\xF0\x9F\x94\x91"));
  EXPECT_EQ(m_form->asked, (std::vector<std::string>{"1:6+ ", "1:7+2", "1:8+\xF0\x9F\x94\x91"}));
  EXPECT_EQ(m_form->edits, (std::vector<std::string>{"Office ", "Office 2", "Office 2\xF0\x9F\x94\x91"}));
  ASSERT_TRUE(forms().typeInto({0, 1}, "pw"));
  const UIFormRow password = forms().row({0, 1});
  EXPECT_EQ(password.shownText, "\xE2\x97\x8F\xE2\x97\x8F");
  EXPECT_TRUE(password.controlIsFirstResponder);
  EXPECT_FALSE(forms().row({0, 0}).controlIsFirstResponder) << "typing into the next row moved the focus";
  EXPECT_FALSE(forms().typeInto({0, 4}, "x")) << "a row without a field";
  EXPECT_FALSE(forms().typeInto({0, 9}, "x")) << "no such row";
}

TEST_F(UIFormDriverTest, SwitchesSlidersAndRowTapsReachTheScreen) {
  ASSERT_TRUE(forms().toggleSwitch({0, 2}));
  EXPECT_TRUE(m_form->m_viewOnly);
  EXPECT_TRUE(forms().row({0, 2}).switchOn);
  ASSERT_TRUE(forms().setSlider({0, 3}, 3));
  EXPECT_EQ(m_form->m_quality, 3);
  EXPECT_FALSE(forms().toggleSwitch({0, 3})) << "no switch in that row";
  ASSERT_TRUE(forms().tapRow({1, 25}));
  EXPECT_EQ(m_form->selected, (std::vector<UIIndexPath>{{1, 25}}));
  EXPECT_FALSE(forms().tapAccessory({1, 3})) << "no accessory";
}

TEST_F(UIFormDriverTest, TheNoteRowIsAtLeast88PointsHighAndGrowsWithItsText) {
  UITableView* table = m_form->tableView();
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 5}).height, 88);
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "line\n";
  ASSERT_TRUE(forms().typeInto({0, 5}, lines.c_str()));
  table->reloadRowsAtIndexPaths({{0, 5}});
  EXPECT_GT(table->rectForRowAtIndexPath({0, 5}).height, 200);
}

TEST_F(UIFormDriverTest, TheFormLooksAsItsGolden) {
  const ZSmartPtr<UIImage> picture = ui_renderer::render(m_form->tableView());
  ASSERT_TRUE(picture);
  cairo_surface_t* surface = picture->surface();
  golden::expectMatchesGolden("uikit/settings-form", cairo_image_surface_get_width(surface),
                              cairo_image_surface_get_height(surface), cairo_image_surface_get_data(surface),
                              cairo_image_surface_get_stride(surface), golden::PixelFormat::kBGRA8);
}

TEST_F(UIFormDriverTest, TheSnapshotIsAPNGOfTheTableAtTheScaleAsked) {
  const std::string file = ::testing::TempDir() + "calyra-form-snapshot.png";
  ASSERT_TRUE(forms().snapshot(file.c_str(), 2));
  cairo_surface_t* read = cairo_image_surface_create_from_png(file.c_str());
  EXPECT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(read), 640);
  EXPECT_EQ(cairo_image_surface_get_height(read), 960);
  cairo_surface_destroy(read);
  std::remove(file.c_str());
  EXPECT_FALSE(forms().snapshot("/nonexistent-folder/form.png")) << "a file that cannot be written";
}

}  // namespace
