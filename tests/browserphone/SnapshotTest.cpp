// What a person sees of the phone's computer screens, as golden pictures
// from the toolkit's flat renderer: the list of All Computers with two
// stored computers, and the groups screen.

#include <gtest/gtest.h>

#include "app/browser/CYGroupViewController.h"
#include "app/browser/CYListViewController.h"
#include "tests/browserphone/PhoneWorld.h"
#include "tests/browserviews/BrowserArtwork.h"
#include "tests/support/ViewGolden.h"

namespace phone_test {
namespace {

TEST(PhoneSnapshot, TheListOfAllComputers) {
  browser_views_test::BrowserArtworkScope artwork;
  PhoneWorld world;
  world.store("DESK", "desk", "127.0.0.2");
  world.store("LAB", "lab server", "127.0.0.3");
  const ZSmartPtr<CYListViewController> list =
      CYListViewController::create(world.viewOf(world.group(0)), world.model());
  const ZSmartPtr<UINavigationController> navigation = UINavigationController::createWithRootViewController(list.get());
  world.driver().show(navigation.get());
  list->view()->layoutIfNeeded();
  golden::expectViewMatchesGolden(list->view(), "browserphone/phone-list");
}

TEST(PhoneSnapshot, TheGroupsScreen) {
  browser_views_test::BrowserArtworkScope artwork;
  PhoneWorld world;
  world.addGroup("WORK", "Work");
  world.addGroup("HOME", "Home");
  world.store("DESK", "desk", "127.0.0.2", {"WORK"});
  world.store("LAB", "lab", "127.0.0.3", {"WORK"});
  const ZSmartPtr<CYGroupViewController> groups = CYGroupViewController::create(world.model(), nullptr, nullptr);
  const ZSmartPtr<UINavigationController> navigation =
      UINavigationController::createWithRootViewController(groups.get());
  world.driver().show(navigation.get());
  groups->view()->layoutIfNeeded();
  golden::expectViewMatchesGolden(groups->view(), "browserphone/phone-groups");
}

}  // namespace
}  // namespace phone_test
