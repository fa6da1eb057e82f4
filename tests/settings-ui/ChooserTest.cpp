// The choosers the editor opens for a computer's shared credential, SSH
// server, RD gateway and groups: what they list, what a tap reports, how
// records are added, edited and swiped away, and that the lists follow the
// server list, also when a record arrives through the storage.

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/discovery/CYNetScannerStored.h"
#include "app/settings-ui/CYCommonCredController.h"
#include "app/settings-ui/CYGatewaySelectController.h"
#include "app/settings-ui/CYSettingsGroupsController.h"
#include "tests/settings-ui/EditorDriving.h"
#include "tests/settings-ui/FolderResources.h"

namespace settings_ui_test {
namespace {

// Whether the row's image is the check mark, not its clear stand-in.
bool marked(UITableView* table, UIIndexPath path) {
  UIFormDriver(table).row(path);
  UITableViewCell* cell = table->cellForRowAtIndexPath(path);
  UIImage* image = cell ? cell->imageView()->image() : nullptr;
  if (!image) return false;
  cairo_surface_t* surface = image->surface();
  cairo_surface_flush(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
    for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) {
      if (pixels[y * stride + x * 4 + 3] != 0) return true;
    }
  }
  return false;
}

// The titles of the rows, "*" before a checked one.
std::vector<std::string> listed(UITableView* table) {
  std::vector<std::string> rows;
  for (const UIFormSection& section : UIFormDriver(table).form()) {
    for (const UIFormRow& row : section.rows) rows.push_back((marked(table, row.indexPath) ? "*" : "") + row.title);
  }
  return rows;
}

ZSmartPtr<ZDictionary> item(const char* type, const char* id) {
  ZSmartPtr<ZMutableDictionary> made = ZMutableDictionary::create();
  made->setObjectForKey(str(type), str("type"));
  if (id) made->setObjectForKey(str(id), str("id"));
  return made;
}

// A form of one row of the type, for the key.
ZSmartPtr<FormModel> oneRowForm(const char* type, const char* key) {
  return FormModel::create([type, key](ZMutableArray* items) {
    items->addObject(item("sectionHeader", nullptr));
    items->addObject(item(type, key));
  });
}

class Choosers : public EditorOnScreen {
 protected:
  void SetUp() override {
    EditorOnScreen::SetUp();
    m_artwork.emplace();
    // The list of all computers comes first, as a started server list has it.
    m_list->groups()->insertObjectAtIndex(
        CYNetScannerStored::create(m_list.get(), str(CYServerList::kAllServersUID).get(), str("All Computers").get())
            .get(),
        0);
  }
  // Another server list over the same folders and keychain, as a second
  // device has it, without groups.
  ZSmartPtr<CYServerList> secondList() {
    ZSmartPtr<CYServerList> other(new CYServerList());
    other->useKeychain(m_keychain.get());
    other->init(str(m_folder.path("servers")).get(), nullptr, str(m_folder.path("screenshots")).get(),
                str(m_folder.path("sshKeys")).get(), str(m_folder.path("deviceProperties")).get(), nullptr,
                str("com.calyra.Calyra").get(), str("zo-diz").get(), str("1").get(), nullptr);
    other->setCloudStorageType(0);
    return other;
  }
  void TearDown() override {
    m_artwork.reset();
    EditorOnScreen::TearDown();
  }

  // An editor of one row of the type, and the chooser its tap opened.
  template <class Chooser>
  Chooser* openChooser(FormModel* model) {
    m_editor = open(model);
    EXPECT_TRUE(UIFormDriver(m_editor->tableView()).tapRow({0, 0}));
    settle();
    return zCastBorrowed<Chooser>(top());
  }

  std::optional<ArtworkScope> m_artwork;
  ZSmartPtr<CYSettingsController> m_editor;
};

TEST_F(Choosers, TheCredentialListShowsNoneTheCredentialsAndTheAddRow) {
  ZSmartPtr<FormModel> model = oneRowForm("commonCredentialUID", "commonCredentialUID");
  auto* list = openChooser<CYCommonCredController>(model.get());
  ASSERT_TRUE(list);
  EXPECT_EQ(textOf(list->title()), "Select credentials");
  UITableView* table = list->tableView();
  EXPECT_EQ(listed(table), (std::vector<std::string>{"*No", "Admin login", "Add new credential"}));
  const std::vector<UIFormSection> rows = UIFormDriver(table).form();
  EXPECT_EQ(rows[0].rows[0].reuseIdentifier, "nocell");
  EXPECT_EQ(rows[0].rows[0].accessory, UITableViewCellAccessoryType::kNone);
  EXPECT_EQ(rows[0].rows[1].reuseIdentifier, "cell");
  EXPECT_EQ(rows[0].rows[1].accessory, UITableViewCellAccessoryType::kDetailDisclosureButton);
  EXPECT_EQ(rows[0].rows[2].reuseIdentifier, "newcell");
  EXPECT_EQ(rows[0].rows[2].accessory, UITableViewCellAccessoryType::kDisclosureIndicator);
  for (const UIFormRow& row : rows[0].rows) EXPECT_TRUE(row.hasImage) << row.title << ": every title lines up";

  // A uid that names nothing checks no row at all.
  model->set("commonCredentialUID", str("gone").get());
  auto* stale = openChooser<CYCommonCredController>(model.get());
  ASSERT_TRUE(stale);
  EXPECT_EQ(listed(stale->tableView()), (std::vector<std::string>{"No", "Admin login", "Add new credential"}));
}

TEST_F(Choosers, EveryChoiceIsStoredAtOnceAndTheListStays) {
  ZSmartPtr<FormModel> model = oneRowForm("commonCredentialUID", "commonCredentialUID");
  auto* list = openChooser<CYCommonCredController>(model.get());
  ASSERT_TRUE(list);
  ASSERT_TRUE(UIFormDriver(list->tableView()).tapRow({0, 1}));
  settle();
  EXPECT_EQ(textOf(zCast<ZString>(model->objectForKey(str("commonCredentialUID").get()))), textOf(m_credential->uid()));
  EXPECT_EQ(top(), static_cast<UIViewController*>(list)) << "the list stays for more changes";
  EXPECT_EQ(listed(list->tableView()), (std::vector<std::string>{"No", "*Admin login", "Add new credential"}));
  EXPECT_EQ(UIFormDriver(m_editor->tableView()).row({0, 0}).detail, "Admin login");

  ASSERT_TRUE(UIFormDriver(list->tableView()).tapRow({0, 0}));
  EXPECT_FALSE(model->objectForKey(str("commonCredentialUID").get())) << "none removes the key";
  EXPECT_EQ(UIFormDriver(m_editor->tableView()).row({0, 0}).detail, "None");
  EXPECT_TRUE(m_delegate->calls.empty()) << "the editor goes on";
}

TEST_F(Choosers, ACredentialArrivingThroughTheStorageAppearsInTheOpenList) {
  ZSmartPtr<FormModel> model = oneRowForm("commonCredentialUID", "commonCredentialUID");
  auto* list = openChooser<CYCommonCredController>(model.get());
  ASSERT_TRUE(list);
  // Another device's server list writes its file into the synced folder.
  ZSmartPtr<CYServerList> other = secondList();
  ZSmartPtr<CYCommonCredential> arriving = CYCommonCredential::create(m_keychain.get());
  arriving->setObjectForKey(str("Backup login").get(), str("name").get());
  ASSERT_EQ(other->storeCommonCredential(arriving.get()), 0);
  const std::string file = textOf(arriving->uid()) + ".commoncred";
  ASSERT_TRUE(std::filesystem::exists(m_folder.path("servers") + "/" + file));
  m_list->storage()->m_fileAddedListeners.fire(m_list->storage().get(), str(file).get());
  EXPECT_EQ(listed(list->tableView()),
            (std::vector<std::string>{"*No", "Admin login", "Backup login", "Add new credential"}))
      << "without any input";
}

TEST_F(Choosers, SwipingTheChosenCredentialAwayReportsNone) {
  ZSmartPtr<FormModel> model = oneRowForm("commonCredentialUID", "commonCredentialUID");
  model->set("commonCredentialUID", m_credential->uid().get());
  auto* list = openChooser<CYCommonCredController>(model.get());
  ASSERT_TRUE(list);
  UIFormDriver rows(list->tableView());
  EXPECT_FALSE(rows.swipeDelete({0, 0})) << "\"No\" cannot be deleted";
  EXPECT_FALSE(rows.swipeDelete({0, 2})) << "nor the add row";
  ASSERT_TRUE(rows.swipeDelete({0, 1}));
  EXPECT_FALSE(model->objectForKey(str("commonCredentialUID").get()));
  EXPECT_EQ(m_list->commonCredentials()->count(), 0u);
  EXPECT_EQ(listed(list->tableView()), (std::vector<std::string>{"*No", "Add new credential"}));
  EXPECT_FALSE(rows.swipeDelete({0, 1})) << "the add row, now second, cannot be deleted";
}

TEST_F(Choosers, ANewCredentialIsSavedAndListedButNotChosen) {
  ZSmartPtr<FormModel> model = oneRowForm("commonCredentialUID", "commonCredentialUID");
  auto* list = openChooser<CYCommonCredController>(model.get());
  ASSERT_TRUE(list);
  ASSERT_TRUE(UIFormDriver(list->tableView()).tapRow({0, 2}));
  settle();
  auto* form = zCastBorrowed<CYSettingsController>(top());
  ASSERT_TRUE(form);
  EXPECT_EQ(textOf(form->title()), "Add credential");
  UITableView* fields = form->tableView();
  ASSERT_TRUE(UIFormDriver(fields).typeInto(rowTitled(fields, "Display Name")->indexPath, "Another"));
  ASSERT_TRUE(UIFormDriver(fields).typeInto(rowTitled(fields, "Password")->indexPath, "pw"));
  ASSERT_TRUE(m_driver->tapBarButton("Done"));
  settle();
  EXPECT_EQ(top(), static_cast<UIViewController*>(list));
  EXPECT_EQ(listed(list->tableView()),
            (std::vector<std::string>{"*No", "Admin login", "Another", "Add new credential"}));
  EXPECT_FALSE(model->objectForKey(str("commonCredentialUID").get()));
}

TEST_F(Choosers, TheDetailButtonEditsACopySavedOnlyOnDone) {
  ZSmartPtr<FormModel> model = oneRowForm("commonCredentialUID", "commonCredentialUID");
  auto* list = openChooser<CYCommonCredController>(model.get());
  ASSERT_TRUE(list);
  for (const char* button : {"Cancel", "Done"}) {
    SCOPED_TRACE(button);
    ASSERT_TRUE(UIFormDriver(list->tableView()).tapAccessory({0, 1}));
    settle();
    auto* form = zCastBorrowed<CYSettingsController>(top());
    ASSERT_TRUE(form);
    EXPECT_EQ(textOf(form->title()), "Edit");
    EXPECT_FALSE(form->showsDeleteButton());
    UITableView* fields = form->tableView();
    ASSERT_TRUE(UIFormDriver(fields).typeInto(rowTitled(fields, "Display Name")->indexPath, " 2"));
    // The credential has no password yet, which Done asks for.
    ASSERT_TRUE(UIFormDriver(fields).typeInto(rowTitled(fields, "Password")->indexPath, "pw"));
    ASSERT_TRUE(m_driver->tapBarButton(button));
    settle();
    EXPECT_EQ(top(), static_cast<UIViewController*>(list));
  }
  EXPECT_EQ(listed(list->tableView()), (std::vector<std::string>{"*No", "Admin login 2", "Add new credential"}))
      << "the cancelled edit changed nothing";
}

TEST_F(Choosers, SSHServersAndGatewaysShowTheirTitles) {
  ZSmartPtr<SSHServerSettings> hostless = SSHServerSettings::create(m_keychain.get());
  hostless->setObjectForKey(str("root").get(), str("ssh.tunnelUsername").get());
  m_list->storeSSHServer(hostless.get(), false);
  ZSmartPtr<RDGServerSettings> empty = RDGServerSettings::create(m_keychain.get());
  m_list->storeRDGateway(empty.get(), false);

  ZSmartPtr<FormModel> ssh = oneRowForm("sshServer", "ssh.tunnelUID");
  auto* servers = openChooser<CYGatewaySelectController>(ssh.get());
  ASSERT_TRUE(servers);
  EXPECT_TRUE(servers->isSSH());
  EXPECT_EQ(textOf(servers->title()), "Select SSH Server");
  EXPECT_EQ(listed(servers->tableView()),
            (std::vector<std::string>{"*No", "ops@jump.example", "root@<empty host>", "Add new SSH Server"}));

  ZSmartPtr<FormModel> rdp = oneRowForm("rdGatewayUID", "rdpTsg.UID");
  auto* gateways = openChooser<CYGatewaySelectController>(rdp.get());
  ASSERT_TRUE(gateways);
  EXPECT_FALSE(gateways->isSSH());
  EXPECT_EQ(textOf(gateways->title()), "Select RD Gateway");
  EXPECT_EQ(listed(gateways->tableView()), (std::vector<std::string>{"*No", "gw.example", "", "Add new RD Gateway"}));
}

TEST_F(Choosers, AListFollowsOnlyItsOwnKindOfRecord) {
  ZSmartPtr<FormModel> ssh = oneRowForm("sshServer", "ssh.tunnelUID");
  auto* servers = openChooser<CYGatewaySelectController>(ssh.get());
  ASSERT_TRUE(servers);
  // A change made in memory shows only when the list reloads.
  m_sshServer->setObjectForKey(str("moved.example").get(), str("ssh.tunnelHost").get());
  m_list->storeRDGateway(m_gateway.get(), true);
  EXPECT_EQ(listed(servers->tableView())[1], "ops@jump.example") << "a gateway change does not reload it";
  m_list->storeSSHServer(m_sshServer.get(), true);
  EXPECT_EQ(listed(servers->tableView())[1], "ops@moved.example");
}

TEST_F(Choosers, SwipingTheChosenGatewayAwayReportsNoneAndComputersLoseIt) {
  ZSmartPtr<RFBServerSettings> computer =
      record("connectionTypeRDP", {{"rdpTsg.UID", m_gateway->uid()}, {"rdp.tsgEnabled", settings_test::yes()}});
  m_list->saveServerSettings(computer.get());
  ZSmartPtr<FormModel> rdp = oneRowForm("rdGatewayUID", "rdpTsg.UID");
  rdp->set("rdpTsg.UID", m_gateway->uid().get());
  auto* gateways = openChooser<CYGatewaySelectController>(rdp.get());
  ASSERT_TRUE(gateways);
  EXPECT_EQ(listed(gateways->tableView()), (std::vector<std::string>{"No", "*gw.example", "Add new RD Gateway"}));
  ASSERT_TRUE(UIFormDriver(gateways->tableView()).swipeDelete({0, 1}));
  EXPECT_FALSE(rdp->objectForKey(str("rdpTsg.UID").get()));
  EXPECT_EQ(listed(gateways->tableView()), (std::vector<std::string>{"*No", "Add new RD Gateway"}));
  ZSmartPtr<CYCommonSettings> stored = m_list->serverWithUID(computer->stringForKey(str("serverUid").get()).get());
  ASSERT_TRUE(stored);
  EXPECT_FALSE(zCast<RFBServerSettings>(stored)->stringForKey(str("rdpTsg.UID").get()));
}

TEST_F(Choosers, ANewSSHServerIsAddedFromItsForm) {
  ZSmartPtr<FormModel> ssh = oneRowForm("sshServer", "ssh.tunnelUID");
  auto* servers = openChooser<CYGatewaySelectController>(ssh.get());
  ASSERT_TRUE(servers);
  ASSERT_TRUE(UIFormDriver(servers->tableView()).tapRow({0, 2}));
  settle();
  auto* form = zCastBorrowed<CYSettingsController>(top());
  ASSERT_TRUE(form);
  EXPECT_EQ(textOf(form->title()), "Add SSH Server");
  EXPECT_TRUE(zCast<SSHServerSettings>(form->settings()));
  ASSERT_TRUE(m_driver->tapBarButton("Cancel"));
  settle();
  EXPECT_EQ(top(), static_cast<UIViewController*>(servers));
  EXPECT_EQ(m_list->sshServers()->count(), 1u) << "a cancelled form adds nothing";
}

TEST_F(Choosers, GroupsToggleOneAtATimeInTheServerListsOrder) {
  ZSmartPtr<FormModel> model = oneRowForm("serverListCategories", "categories");
  model->set("categories", ZArray::createWithObjects(str("gone"), str(kGroupB)).get());
  auto* groups = openChooser<CYSettingsGroupsController>(model.get());
  ASSERT_TRUE(groups);
  EXPECT_EQ(textOf(groups->title()), "Select Groups");
  const std::vector<UIFormSection> shown = UIFormDriver(groups->tableView()).form();
  ASSERT_EQ(shown[0].rows.size(), 2u);
  EXPECT_EQ(shown[0].rows[0].title, "Office");
  EXPECT_EQ(shown[0].rows[0].accessory, UITableViewCellAccessoryType::kNone);
  EXPECT_EQ(shown[0].rows[1].title, "Lab");
  EXPECT_EQ(shown[0].rows[1].accessory, UITableViewCellAccessoryType::kCheckmark);
  EXPECT_EQ(shown[0].rows[1].selectionStyle, UITableViewCellSelectionStyle::kNone);

  auto chosen = [&] {
    std::vector<std::string> uids;
    ZArrayIterator values(zCast<ZArray>(model->objectForKey(str("categories").get())).get());
    while (ZSmartPtr<ZString> uid = values.nextAs<ZString>()) uids.push_back(textOf(uid));
    return uids;
  };
  ASSERT_TRUE(UIFormDriver(groups->tableView()).tapRow({0, 0}));
  EXPECT_EQ(chosen(), (std::vector<std::string>{kGroupA, kGroupB})) << "in order, the lost group gone";
  ASSERT_TRUE(UIFormDriver(groups->tableView()).tapRow({0, 1}));
  EXPECT_EQ(chosen(), std::vector<std::string>{kGroupA});
  ASSERT_TRUE(UIFormDriver(groups->tableView()).tapRow({0, 1}));
  EXPECT_EQ(chosen(), (std::vector<std::string>{kGroupA, kGroupB}));
  EXPECT_EQ(top(), static_cast<UIViewController*>(groups));
  EXPECT_EQ(UIFormDriver(m_editor->tableView()).row({0, 0}).detail, "Office, Lab");
}

TEST_F(Choosers, WithoutGroupsTheGroupListIsEmpty) {
  ZSmartPtr<CYServerList> bare = secondList();
  ZSmartPtr<CYSettingsGroupsController> groups = CYSettingsGroupsController::create(nullptr, bare.get());
  m_navigation = UINavigationController::createWithRootViewController(groups.get());
  m_driver->show(m_navigation.get());
  EXPECT_EQ(groups->tableView()->numberOfRowsInSection(0), 0);
}

TEST_F(Choosers, AClosedListHearsNothingMore) {
  const uint64_t credentials = m_list->m_commonCredentialsChanged.count();
  const uint64_t servers = m_list->m_sshServersChanged.count();
  {
    ZSmartPtr<CYCommonCredController> list = CYCommonCredController::create(nullptr, m_list.get());
    ZSmartPtr<CYGatewaySelectController> ssh = CYGatewaySelectController::create(nullptr, m_list.get(), true);
    EXPECT_EQ(m_list->m_commonCredentialsChanged.count(), credentials + 1);
    EXPECT_EQ(m_list->m_sshServersChanged.count(), servers + 1);
  }
  EXPECT_EQ(m_list->m_commonCredentialsChanged.count(), credentials);
  EXPECT_EQ(m_list->m_sshServersChanged.count(), servers);
  m_list->storeCommonCredential(m_credential.get());
  m_list->storeSSHServer(m_sshServer.get(), true);
}

TEST_F(Choosers, TheCredentialListLooksAsItsGolden) {
  ZSmartPtr<FormModel> model = oneRowForm("commonCredentialUID", "commonCredentialUID");
  model->set("commonCredentialUID", m_credential->uid().get());
  auto* list = openChooser<CYCommonCredController>(model.get());
  ASSERT_TRUE(list);
  expectLooksAsGolden(list->tableView(), "settings-ui/credential-list");
}

}  // namespace
}  // namespace settings_ui_test
