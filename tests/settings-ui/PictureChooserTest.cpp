#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings-ui/CYSettingsCells.h"
#include "app/settings-ui/CYSettingsImageController.h"
#include "app/settings-ui/CYTiledImageView.h"
#include "graphics2d/ZColor.h"
#include "platform/UIKit/UIFormDriver.h"
#include "tests/settings-ui/EditorDriving.h"
#include "tests/settings-ui/FolderResources.h"
#include "tests/uikit/RectCheck.h"

namespace settings_ui_test {
namespace {

// Pure blue at alpha 128: red in the lowest byte, alpha in the highest.
constexpr ZColorRGBA32 kBlueHalf = 0x80FF0000u;

ZSmartPtr<ZArray> choices() {
  return ZArray::createWithObjects(str("checkmark.png"), str("icon_calyra_blue.png"),
                                   ZColor::createWithWord(kBlueHalf));
}

class ChooserAnswers final : public UIObject, public MCYSettingsImageControllerDelegate {
 public:
  static ZSmartPtr<ChooserAnswers> create() { return ZSmartPtr<ChooserAnswers>(new ChooserAnswers()); }
  void imageControllerSelectedImage(CYSettingsImageController*, int32_t index) override {
    calls.push_back("selected " + std::to_string(index));
  }
  void imageControllerDidCancel(CYSettingsImageController*) override { calls.emplace_back("cancel"); }
  std::vector<std::string> calls;
};

TEST(PicturePreview, AColourGivesItsExactComponentsAndPixels) {
  const ZSmartPtr<UIView> preview = CYSettingsImageController::generatePreview(ZColor::createWithWord(kBlueHalf).get());
  EXPECT_TRUE(sameRect(preview->frame(), {0, 0, 320, 400}));
  ASSERT_TRUE(preview->backgroundColor());
  EXPECT_EQ(preview->backgroundColor()->components(), (UIColorComponents{0, 0, 1, 128.0 / 255}));
  const ZSmartPtr<UIImage> drawn = ui_renderer::render(preview.get());
  EXPECT_EQ(drawn->pixelRGBA(160, 200), 0x0000FF80u);
}

TEST(PicturePreview, ANameTilesThePictureAndAnythingElseStaysEmpty) {
  ArtworkScope artwork;
  const ZSmartPtr<UIView> namedPreview = CYSettingsImageController::generatePreview(str("checkmark.png").get());
  auto* named = static_cast<CYTiledImageView*>(namedPreview->castTo(CYTiledImageView::kClassName));
  ASSERT_TRUE(named);
  ASSERT_TRUE(named->image());
  EXPECT_FALSE(named->backgroundColor());
  const ZSize tile = named->image()->size();
  const ZSmartPtr<UIImage> drawn = ui_renderer::render(named);
  for (int x = 0; x < 3; ++x) {
    const auto at = static_cast<int64_t>(x * tile.width + tile.width / 2);
    EXPECT_EQ(drawn->pixelRGBA(at, static_cast<int64_t>(tile.height / 2)),
              named->image()->pixelRGBA(static_cast<int64_t>(tile.width / 2), static_cast<int64_t>(tile.height / 2)))
        << "tile " << x;
  }
  const ZSmartPtr<UIView> otherPreview = CYSettingsImageController::generatePreview(ZNumber::numberWithInt(3).get());
  auto* other = static_cast<CYTiledImageView*>(otherPreview->castTo(CYTiledImageView::kClassName));
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->image());
  EXPECT_FALSE(other->backgroundColor());
  EXPECT_TRUE(CYSettingsImageController::generatePreview(nullptr));
}

// The chooser on a small phone's screen inside a navigation controller.
class PictureChooser : public ::testing::Test {
 protected:
  void SetUp() override {
    UIHostSettings phone = UIHostSettings::phone();
    phone.screenBounds = {0, 0, 320, 480};
    m_driver.emplace(phone);
  }
  void TearDown() override {
    m_navigation = nullptr;
    m_driver.reset();
  }
  CYImageControllerView* open(int64_t selected) {
    m_chooser = CYSettingsImageController::create(choices().get(), selected);
    m_chooser->setDelegate(m_answers.get());
    m_navigation = UINavigationController::createWithRootViewController(m_chooser.get());
    m_driver->show(m_navigation.get());
    m_chooser->view()->layoutIfNeeded();
    return m_chooser->pagerView();
  }

  ArtworkScope m_artwork;
  std::optional<UIDriver> m_driver;
  ZSmartPtr<CYSettingsImageController> m_chooser;
  ZSmartPtr<UINavigationController> m_navigation;
  const ZSmartPtr<ChooserAnswers> m_answers = ChooserAnswers::create();
};

TEST_F(PictureChooser, ItOpensOnTheCurrentChoiceWithItsDotLit) {
  CYImageControllerView* pager = open(2);
  ASSERT_TRUE(pager);
  EXPECT_EQ(UIDriver::text(m_chooser->title()), "Background");
  EXPECT_TRUE(m_chooser->hidesBottomBarWhenPushed());
  EXPECT_TRUE(sameRect(pager->frame(), {0, 0, 320, 480})) << "sized to the screen";
  EXPECT_EQ(pager->currentPage(), 2);
  EXPECT_EQ(pager->pager()->currentPage(), 2);
  EXPECT_EQ(pager->container()->contentOffset().x, 640);
  EXPECT_EQ(pager->container()->contentSize().width, 960);
  EXPECT_TRUE(pager->container()->isPagingEnabled());
  EXPECT_FALSE(pager->container()->bounces());
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(sameRect(pager->pages()[i]->frame(), {320.0 * i, 0, 320, 480})) << i;
  const ZSize dots = UIPageControl::sizeForNumberOfPages(3);
  EXPECT_TRUE(
      sameRect(pager->pager()->frame(), {160 - (dots.width + 20) / 2, 480 - dots.height - 30, dots.width + 20, 30}));
  EXPECT_EQ(pager->pager()->backgroundColor()->components(), (UIColorComponents{0.2, 0.2, 0.2, 0.5}));
}

TEST_F(PictureChooser, AChoiceOutsideThePagesStartsOnTheFirst) { EXPECT_EQ(open(7)->currentPage(), 0); }

TEST_F(PictureChooser, DoneReportsThePageSwipedToAndCancelOnlyCancels) {
  CYImageControllerView* pager = open(2);
  ASSERT_TRUE(m_driver->drag(pager->container(), {200, 0}));
  m_driver->advance(1);
  EXPECT_EQ(pager->container()->contentOffset().x, 320) << "settled on the middle page";
  EXPECT_EQ(pager->pager()->currentPage(), 1);
  ASSERT_TRUE(m_driver->tapBarButton("Done"));
  ASSERT_TRUE(m_driver->tapBarButton("Cancel"));
  EXPECT_EQ(m_answers->calls, (std::vector<std::string>{"selected 1", "cancel"}));
}

TEST_F(PictureChooser, ATapOnTheDotsScrollsThereWithoutTheDotsFlickeringBack) {
  CYImageControllerView* pager = open(0);
  UIPageControl* dots = pager->pager();
  const ZRect f = dots->bounds();
  ASSERT_TRUE(dots->touchBegan({f.width - 2, f.height / 2}));
  dots->touchEnded({f.width - 2, f.height / 2});
  EXPECT_EQ(dots->currentPage(), 1);
  for (int step = 0; step < 20; ++step) {
    m_driver->advance(0.02);
    EXPECT_EQ(dots->currentPage(), 1) << "during the scroll, at " << pager->container()->contentOffset().x;
  }
  m_driver->advance(1);
  EXPECT_EQ(pager->container()->contentOffset().x, 320);
  EXPECT_EQ(pager->currentPage(), 1);
  // The page control's scroll is over: a swipe moves the dots again.
  ASSERT_TRUE(m_driver->drag(pager->container(), {-200, 0}));
  m_driver->advance(1);
  EXPECT_EQ(dots->currentPage(), 2);
}

TEST_F(PictureChooser, TheShownPageSurvivesARotation) {
  CYImageControllerView* pager = open(1);
  pager->setFrame({0, 0, 480, 320});
  pager->layoutIfNeeded();
  EXPECT_EQ(pager->container()->contentOffset().x, 480);
  EXPECT_EQ(pager->currentPage(), 1);
  EXPECT_TRUE(sameRect(pager->pages()[2]->frame(), {960, 0, 480, 320}));
  pager->setFrame({0, 0, 320, 480});
  pager->layoutIfNeeded();
  EXPECT_EQ(pager->currentPage(), 1);
  EXPECT_EQ(pager->pager()->currentPage(), 1);
}

TEST_F(PictureChooser, TheColourAndThePicturePagesLookAsGolden) {
  open(2);
  expectLooksAsGolden(m_chooser->view(), "settings-ui/picture_chooser");
  ASSERT_TRUE(m_driver->drag(m_chooser->pagerView()->container(), {640, 0}));
  m_driver->advance(1);
  expectLooksAsGolden(m_chooser->view(), "settings-ui/picture_chooser_tiled");
}

// The editor's picture row opens the chooser and stores its answer.
class PictureRow : public EditorOnScreen {
 protected:
  ZSmartPtr<FormModel> form() {
    ZSmartPtr<FormModel> model = FormModel::create([](ZMutableArray* items) {
      ZSmartPtr<ZMutableDictionary> header = ZMutableDictionary::create();
      header->setObjectForKey(str("sectionHeader"), str("type"));
      header->setObjectForKey(str("Look"), str("value"));
      items->addObject(header.get());
      ZSmartPtr<ZMutableDictionary> row = ZMutableDictionary::create();
      row->setObjectForKey(str("imageSelect"), str("type"));
      row->setObjectForKey(str("k.image"), str("id"));
      row->setObjectForKey(choices().get(), str("values"));
      items->addObject(row.get());
    });
    model->set("k.image", str("icon_calyra_blue.png").get());
    return model;
  }
  CYSettingsImageController* openChooser(FormModel* model) {
    m_editor = open(model);
    std::optional<UIFormRow> row = rowTitled(m_editor->tableView(), "Background");
    if (!row) return nullptr;
    EXPECT_TRUE(UIFormDriver(m_editor->tableView()).tapRow(row->indexPath));
    settle();
    auto* chooser = static_cast<CYSettingsImageController*>(top()->castTo(CYSettingsImageController::kClassName));
    if (chooser) chooser->view()->layoutIfNeeded();
    return chooser;
  }
  std::string stored(FormModel* model) {
    ZSmartPtr<ZObject> value = model->objectForKey(str("k.image").get());
    if (ZColor* color = zCastBorrowed<ZColor>(value.get())) return "colour " + std::to_string(color->rgba());
    return value ? textOf(zCastBorrowed<ZString>(value.get())) : "(none)";
  }

  ArtworkScope m_artwork;
  ZSmartPtr<CYSettingsController> m_editor;
};

TEST_F(PictureRow, ItShowsThePreviewOfItsValue) {
  m_editor = open(form().get());
  auto* cell = zCastBorrowed<CYCellWithView>(m_editor->tableView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(cell);
  auto* preview = static_cast<CYTiledImageView*>(cell->view()->castTo(CYTiledImageView::kClassName));
  ASSERT_TRUE(preview);
  EXPECT_TRUE(preview->image());
}

TEST_F(PictureRow, TheChosenPageIsStoredAndTheChooserCloses) {
  ZSmartPtr<FormModel> model = form();
  CYSettingsImageController* chooser = openChooser(model.get());
  ASSERT_TRUE(chooser);
  EXPECT_EQ(textOf(m_editor->activeSelectorKey()), "k.image");
  EXPECT_EQ(chooser->pagerView()->currentPage(), 1) << "the current value's page";
  ASSERT_TRUE(m_driver->drag(chooser->pagerView()->container(), {-200, 0}));
  settle();
  ASSERT_TRUE(m_driver->tapBarButton("Done"));
  settle();
  EXPECT_EQ(stored(model.get()), "colour " + std::to_string(kBlueHalf));
  EXPECT_EQ(top(), m_editor.get());
}

TEST_F(PictureRow, CancelClosesTheChooserAndKeepsTheValue) {
  ZSmartPtr<FormModel> model = form();
  ASSERT_TRUE(openChooser(model.get()));
  ASSERT_TRUE(m_driver->tapBarButton("Cancel"));
  settle();
  EXPECT_EQ(stored(model.get()), "icon_calyra_blue.png");
  EXPECT_EQ(top(), m_editor.get());
  EXPECT_TRUE(m_delegate->calls.empty());
}

TEST_F(PictureRow, AValueNotAmongTheChoicesOpensOnTheFirst) {
  ZSmartPtr<FormModel> model = form();
  model->set("k.image", str("gone.png").get());
  CYSettingsImageController* chooser = openChooser(model.get());
  ASSERT_TRUE(chooser);
  EXPECT_EQ(chooser->pagerView()->currentPage(), 0);
}

TEST_F(PictureRow, DoneOnAChooserWithoutChoicesStoresNothing) {
  ZSmartPtr<FormModel> model = FormModel::create([](ZMutableArray* items) {
    ZSmartPtr<ZMutableDictionary> header = ZMutableDictionary::create();
    header->setObjectForKey(str("sectionHeader"), str("type"));
    items->addObject(header.get());
    ZSmartPtr<ZMutableDictionary> row = ZMutableDictionary::create();
    row->setObjectForKey(str("imageSelect"), str("type"));
    row->setObjectForKey(str("k.image"), str("id"));
    items->addObject(row.get());
  });
  model->set("k.image", str("icon_calyra_blue.png").get());
  CYSettingsImageController* chooser = openChooser(model.get());
  ASSERT_TRUE(chooser);
  EXPECT_TRUE(chooser->pagerView()->pages().empty());
  ASSERT_TRUE(m_driver->tapBarButton("Done"));
  settle();
  EXPECT_EQ(stored(model.get()), "icon_calyra_blue.png");
  EXPECT_EQ(top(), chooser) << "nothing chosen: it stays for Cancel";
  ASSERT_TRUE(m_driver->tapBarButton("Cancel"));
  settle();
  EXPECT_EQ(top(), m_editor.get());
}

TEST_F(PictureRow, WithImmediateCloseTheChoiceEndsTheEditing) {
  ZSmartPtr<FormModel> model = form();
  m_editor = open(model.get(), nullptr, true);
  ASSERT_TRUE(UIFormDriver(m_editor->tableView()).tapRow({0, 0}));
  settle();
  ASSERT_TRUE(m_driver->tapBarButton("Done"));
  EXPECT_EQ(m_delegate->calls, std::vector<std::string>{"finish"});
  EXPECT_EQ(stored(model.get()), "icon_calyra_blue.png") << "Done on the page already shown";
}

}  // namespace
}  // namespace settings_ui_test
