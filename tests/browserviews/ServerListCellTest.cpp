// The computer list's cells: a stored, a found and a cloud computer's row
// with its accessory, thumbnail, badges and layout, computed from the
// artwork's sizes; the hosted-view and message rows; the clickable label.

#include <gtest/gtest.h>

#include <cairo.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/browser/CYServerListCell.h"
#include "app/settings-ui/CYClickableImageView.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIFont.h"
#include "tests/browserviews/BrowserArtwork.h"
#include "tests/settings/FakeCloudSettings.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/UIDriver.h"

namespace {

using browser_views_test::artworkSize;
using browser_views_test::BrowserArtworkScope;
using browser_views_test::hasFrame;
using browser_views_test::isArtwork;

// A server list of its own folders, initialised but never started, so no
// scanner runs; it gives the thumbnails' paths.
class ServerListScope {
 public:
  ServerListScope() {
    char pattern[] = "/tmp/calyra-browserviews-XXXXXX";
    m_root = mkdtemp(pattern);
    for (const char* name : {"servers", "screenshots", "sshKeys", "deviceProperties"})
      std::filesystem::create_directories(m_root + "/" + name);
    m_list = zCast<CYServerList>(ZClassFactory::shared()->createInstance(0, "CYServerList", 0));
    m_list->useKeychain(test_doubles::FakeKeychain::create().get());
    m_list->init(folder("servers").get(), nullptr, folder("screenshots").get(), folder("sshKeys").get(),
                 folder("deviceProperties").get(), nullptr, zString("com.calyra.Calyra").get(), zString("zo-diz").get(),
                 zString("1").get(), nullptr);
  }
  ~ServerListScope() {
    m_list.reset();
    std::filesystem::remove_all(m_root);
  }
  CYServerList* list() const { return m_list.get(); }

  void writeThumbnail(const ZString* uid, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    ASSERT_EQ(cairo_surface_write_to_png(surface, thumbnailPath(uid).c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
  }
  void writeGarbage(const ZString* uid) { std::ofstream(thumbnailPath(uid)) << "no picture"; }

 private:
  ZSmartPtr<ZString> folder(const char* name) const { return zString(m_root + "/" + name); }
  std::string thumbnailPath(const ZString* uid) const { return zUTF8(m_list->thumbnailPath(uid).get()); }

  std::string m_root;
  ZSmartPtr<CYServerList> m_list;
};

ZSmartPtr<RFBServerSettings> computer(const char* name, const char* address) {
  return RFBServerSettings::createWithType(zString(RFBServerSettings::kConnectionTypeVNC).get(), zString(name).get(),
                                           zString(address).get(), nullptr);
}

// A computer found on the network that answers VNC, optionally the twin of
// a stored one.
ZSmartPtr<RFBServerSettings> foundComputer(const char* name, const ZString* storedTwin) {
  ZSmartPtr<RFBServerSettings> record = computer(name, "10.0.0.7");
  ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(zString(name).get(), zString("10.0.0.7").get());
  info->addConnection(zString(RFBServerSettings::kConnectionTypeVNC).get(), 5900);
  ZSmartPtr<CYServerInfoConnection> connection =
      zNew<CYServerInfoConnection>(zString(RFBServerSettings::kConnectionTypeVNC).get(), 5900, 3, 8);
  if (storedTwin) connection->setStoredServerUid(storedTwin);
  record->setScannedServerInfo(info.get());
  record->setScannedServerInfoConnection(connection.get());
  return record;
}

class Recorder final : public UIObject, public MCYServerListItemDelegate {
 public:
  static constexpr char kClassName[] = "BrowserViewsItemRecorder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<Recorder, UIObject, MCYServerListItemDelegate>(this, name);
  }
  void serverListItemDisclosureClicked(MCYServerListItem* item) override { m_disclosures.push_back(item); }
  void serverListItemScreenClicked(MCYServerListItem* item) override { m_screens.push_back(item); }
  std::vector<MCYServerListItem*> m_disclosures;
  std::vector<MCYServerListItem*> m_screens;
};

// The host's idiom for one test.
class HostScope {
 public:
  explicit HostScope(const UIHostSettings& settings) { UIHostSettings::setCurrent(settings); }
  ~HostScope() { UIHostSettings::setCurrent(UIHostSettings::pad()); }
  HostScope(const HostScope&) = delete;
  HostScope& operator=(const HostScope&) = delete;
};

void tapControl(UIControl* control) {
  const ZRect box = control->bounds();
  ASSERT_TRUE(control->touchBegan({box.width / 2, box.height / 2}));
  control->touchEnded({box.width / 2, box.height / 2});
}

ZSmartPtr<CYServerListCell> laidOutCell(CYServerList* list, CYCommonSettings* record, bool stored, double width,
                                        double height) {
  ZSmartPtr<CYServerListCell> cell = CYServerListCell::create("server", list);
  cell->updateSettings(record, stored);
  cell->setFrame({0, 0, width, height});
  cell->layoutIfNeeded();
  return cell;
}

TEST(ServerListCell, AStoredComputerShowsItsGearAndTheIPhoneLayout) {
  BrowserArtworkScope artwork;
  HostScope phone(UIHostSettings::phone());
  ServerListScope servers;
  ZSmartPtr<RFBServerSettings> record = computer("Studio Mac", "studio.local");
  ZSmartPtr<CYServerListCell> cell = laidOutCell(servers.list(), record.get(), true, 375, 87);
  EXPECT_EQ(cell->settings().get(), static_cast<CYCommonSettings*>(record.get()));
  EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::kNone);
  auto* gear = zCastBorrowed<CYClickableImageView>(cell->accessoryView());
  ASSERT_TRUE(gear);
  EXPECT_TRUE(isArtwork(gear->currentImage().get(), "icon_gear_blue.png"));
  EXPECT_EQ(zUTF8(cell->nameLabel()->text().get()), "Studio Mac");
  EXPECT_EQ(zUTF8(cell->addressLabel()->text().get()), zUTF8(record->agentAddressText().get()));
  EXPECT_TRUE(cell->cloudBadge()->isHidden());
  EXPECT_FALSE(cell->thumbView()->showsThumbnail());
  // H 67, W 119: the 16:9 picture fills its box; the text starts at 149.
  EXPECT_TRUE(hasFrame(cell->thumbView(), {14, 10, 119, 67}));
  EXPECT_EQ(cell->nameLabel()->frame().x, 149);
  EXPECT_EQ(cell->nameLabel()->frame().y, 6);
  EXPECT_EQ(cell->nameLabel()->frame().width, 375 - 149);
  EXPECT_TRUE(hasFrame(cell->addressLabel(), {149, 30, 375 - 149 - 43, cell->addressLabel()->frame().height}));
  const double row = artworkSize("online_marker.png").height;
  EXPECT_TRUE(hasFrame(cell->protocolsView(), {149, 67 - row + 8, 375 - 149, row}));
  EXPECT_TRUE(cell->protocolsView()->rowViews().size() >= 1);
}

TEST(ServerListCell, OnThePadThePictureAndTextSitFurtherIn) {
  BrowserArtworkScope artwork;
  ZSmartPtr<RFBServerSettings> record = computer("Studio Mac", "studio.local");
  ZSmartPtr<CYServerListCell> cell = laidOutCell(nullptr, record.get(), true, 700, 100);
  // H 80, W 142.
  EXPECT_TRUE(hasFrame(cell->thumbView(), {20 + (142 - 142), 10, 142, 80}));
  EXPECT_EQ(cell->nameLabel()->frame().x, 182);
}

TEST(ServerListCell, AFoundComputerAlreadyStoredShowsTheStarAndTheTwinsThumbnail) {
  BrowserArtworkScope artwork;
  HostScope phone(UIHostSettings::phone());
  ServerListScope servers;
  ZSmartPtr<RFBServerSettings> twin = computer("Office PC", "office.local");
  servers.writeThumbnail(twin->serverUid().get(), 30, 40);
  ZSmartPtr<RFBServerSettings> found = foundComputer("Office PC", twin->serverUid().get());
  ZSmartPtr<CYServerListCell> cell = laidOutCell(servers.list(), found.get(), false, 375, 87);
  auto* star = zCastBorrowed<CYClickableImageView>(cell->accessoryView());
  ASSERT_TRUE(star);
  EXPECT_TRUE(isArtwork(star->currentImage().get(), "icon_star.png"));
  ASSERT_TRUE(cell->thumbView()->showsThumbnail());
  EXPECT_EQ(cell->thumbView()->thumbnail()->image()->size().width, 30);
  // A portrait picture keeps its proportions at the row's height, right-aligned.
  const double width = std::floor(30.0 * 67 / 40);
  EXPECT_TRUE(hasFrame(cell->thumbView(), {119 - width + 14, 10, width, 67}));
  // The found computer answered: the marker leads its badges.
  ASSERT_FALSE(cell->protocolsView()->rowViews().empty());
  EXPECT_FALSE(zCastBorrowed<CYProtocolLabelView>(cell->protocolsView()->rowViews()[0].get()));
}

TEST(ServerListCell, AnyOtherFoundComputerHasNoAccessory) {
  BrowserArtworkScope artwork;
  HostScope phone(UIHostSettings::phone());
  ServerListScope servers;
  ZSmartPtr<RFBServerSettings> found = foundComputer("Lab", nullptr);
  servers.writeThumbnail(found->serverUid().get(), 64, 36);
  ZSmartPtr<CYServerListCell> cell = laidOutCell(servers.list(), found.get(), false, 375, 87);
  EXPECT_EQ(cell->accessoryView(), nullptr);
  EXPECT_TRUE(cell->thumbView()->showsThumbnail());
  EXPECT_EQ(cell->addressLabel()->frame().width, 375 - 149 - 10);
  // A reused cell shown for a stored computer gets the gear back.
  cell->updateSettings(computer("Other", "other.local").get(), true);
  EXPECT_TRUE(zCastBorrowed<CYClickableImageView>(cell->accessoryView()));
  EXPECT_FALSE(cell->thumbView()->showsThumbnail());
}

TEST(ServerListCell, AMissingOrUnreadableThumbnailShowsTheLogo) {
  BrowserArtworkScope artwork;
  ServerListScope servers;
  ZSmartPtr<RFBServerSettings> missing = computer("A", "a.local");
  ZSmartPtr<RFBServerSettings> broken = computer("B", "b.local");
  servers.writeGarbage(broken->serverUid().get());
  for (RFBServerSettings* record : {missing.get(), broken.get()}) {
    ZSmartPtr<CYServerListCell> cell = laidOutCell(servers.list(), record, true, 375, 87);
    EXPECT_FALSE(cell->thumbView()->showsThumbnail());
    EXPECT_TRUE(isArtwork(cell->thumbView()->logo()->image(), CYPreviewView::logoForOS(record->osName().get())));
  }
}

TEST(ServerListCell, ACloudComputerShowsItsBadgeAfterTheAddress) {
  BrowserArtworkScope artwork;
  HostScope phone(UIHostSettings::phone());
  ZSmartPtr<settings_test::FakeCloudSettings> cloud =
      zNew<settings_test::FakeCloudSettings>("Home iMac", "123-456-789");
  cloud->addConnection(RFBServerSettings::kConnectionTypeVNC, 5900);
  ZSmartPtr<CYServerListCell> cell = laidOutCell(nullptr, cloud.get(), false, 375, 87);
  EXPECT_FALSE(cell->cloudBadge()->isHidden());
  const double addressWidth = 375 - 149 - 10 - 10;
  EXPECT_EQ(cell->addressLabel()->frame().width, addressWidth);
  const double text = cell->addressLabel()->sizeThatFits({}).width;
  const ZSize badge = artworkSize("list_cloud");
  EXPECT_TRUE(hasFrame(cell->cloudBadge(), {149 + 2 + std::min(addressWidth, text), 33, badge.width, badge.height}));
}

TEST(ServerListCell, ARecordWithoutANameGoesByItsAddressElseShowsAnEmptyNameLine) {
  BrowserArtworkScope artwork;
  ZSmartPtr<RFBServerSettings> record = computer("Gone", "gone.local");
  record->setName(nullptr);
  ZSmartPtr<CYServerListCell> cell = laidOutCell(nullptr, record.get(), true, 375, 87);
  EXPECT_EQ(zUTF8(cell->nameLabel()->text().get()), zUTF8(record->agentAddressText().get()));
  EXPECT_EQ(zUTF8(cell->addressLabel()->text().get()), zUTF8(record->agentAddressText().get()));
  ZSmartPtr<RFBServerSettings> bare = computer("", "");
  cell = laidOutCell(nullptr, bare.get(), true, 375, 87);
  EXPECT_EQ(zUTF8(cell->nameLabel()->text().get()), zUTF8(bare->agentAddressText().get()));
  EXPECT_TRUE(zUTF8(bare->agentAddressText().get()).empty());
}

TEST(ServerListCell, TapsReachTheDelegateWithTheCellAndNothingWithoutOne) {
  BrowserArtworkScope artwork;
  UIDriver driver(UIHostSettings::phone());
  ZSmartPtr<RFBServerSettings> record = computer("Studio Mac", "studio.local");
  ZSmartPtr<CYServerListCell> cell = laidOutCell(nullptr, record.get(), true, 375, 87);
  cell->setFrame({0, 100, 375, 87});
  driver.window()->addSubview(cell.get());
  driver.window()->makeKeyAndVisible();
  cell->layoutIfNeeded();
  const ZRect picture = cell->thumbView()->frame();
  const ZPoint onPicture = cell->convertPointToWindow({picture.x + picture.width / 2, picture.y + picture.height / 2});
  auto* gear = static_cast<UIControl*>(cell->accessoryView());
  driver.tap({onPicture});
  tapControl(gear);
  ZSmartPtr<Recorder> recorder = zNew<Recorder>();
  cell->setDelegate(recorder.get());
  driver.tap({onPicture});
  tapControl(gear);
  ASSERT_EQ(recorder->m_screens.size(), 1u);
  ASSERT_EQ(recorder->m_disclosures.size(), 1u);
  EXPECT_EQ(recorder->m_screens[0], static_cast<MCYServerListItem*>(cell.get()));
  EXPECT_EQ(recorder->m_disclosures[0], static_cast<MCYServerListItem*>(cell.get()));
  // A freed delegate gets nothing.
  recorder.reset();
  driver.tap({onPicture});
  tapControl(gear);
  cell->removeFromSuperview();
}

TEST(ServerListViewCell, TheViewFillsTheRowLessItsMargins) {
  ZSmartPtr<UIView> hosted = UIView::create();
  ZSmartPtr<CYServerListViewCell> cell = CYServerListViewCell::create("view", hosted.get());
  EXPECT_EQ(cell->theView(), hosted.get());
  cell->setFrame({0, 0, 320, 180});
  cell->layoutIfNeeded();
  EXPECT_TRUE(hasFrame(hosted.get(), {10, 5, 300, 170}));
  ZSmartPtr<CYServerListViewCell> empty = CYServerListViewCell::create("view", nullptr);
  empty->setFrame({0, 0, 320, 180});
  empty->layoutIfNeeded();
  EXPECT_EQ(empty->theView(), nullptr);
}

TEST(ServerListMessageCell, ShowsItsMessageCentredOnAnyNumberOfLines) {
  ZSmartPtr<CYServerListMessageCell> cell =
      CYServerListMessageCell::create("message", zString("No computers in this group yet").get());
  UILabel* label = cell->messageLabel();
  ASSERT_TRUE(label);
  EXPECT_EQ(zUTF8(label->text().get()), "No computers in this group yet");
  EXPECT_EQ(label->numberOfLines(), 0);
  EXPECT_EQ(label->textAlignment(), UITextAlignment::kCenter);
  EXPECT_EQ(label->font()->pointSize(), 16);
  cell->updateMessage(zString("Nothing matches").get());
  EXPECT_EQ(zUTF8(label->text().get()), "Nothing matches");
}

class TouchCounter final : public UIView {
 public:
  static ZSmartPtr<TouchCounter> create() { return ZSmartPtr<TouchCounter>(new TouchCounter()); }
  void touchesEnded(const UITouchSet&, UIEvent*) override { ++m_ended; }
  void tapped() { ++m_taps; }
  int m_ended = 0;
  int m_taps = 0;

 private:
  TouchCounter() : UIView({0, 0, 200, 200}) {}
};

TEST(ClickableLabel, ATouchCallsTheTargetAndStopsThere) {
  UIDriver driver(UIHostSettings::phone());
  ZSmartPtr<TouchCounter> holder = TouchCounter::create();
  ZSmartPtr<CYClickableLabel> label = CYClickableLabel::create();
  label->setFrame({10, 10, 100, 30});
  holder->addSubview(label.get());
  holder->setFrame({0, 100, 200, 200});
  driver.window()->addSubview(holder.get());
  driver.window()->makeKeyAndVisible();
  driver.tap({{50, 125}});
  label->setTarget(UITargetAction::make(holder.get(), &TouchCounter::tapped, "tapped"));
  driver.tap({{50, 125}});
  EXPECT_EQ(holder->m_taps, 1);
  EXPECT_EQ(holder->m_ended, 0);
  holder->removeFromSuperview();
}

}  // namespace
