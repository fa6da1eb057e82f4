#include "tests/browserneighbours/NeighboursWorld.h"

#include <cstdlib>

#include "app/shell/CYAppIdentity.h"
#include "foundation/ZClassFactory.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/TestServerList.h"

namespace neighbours_test {

namespace {
ZObject* createPagesScanner() { return new PagesCloudScanner(); }
}  // namespace

void PagesCloudScanner::install() {
  static const bool once = [] {
    ZClassFactory::shared()->registerImplementation(kClassName, CYNetScannerInet::kClassName, &createPagesScanner, -1);
    return true;
  }();
  (void)once;
}

ZSmartPtr<ZString> PagesCloudScanner::startPageURL(const ZDictionary*) {
  if (s_startPage.empty()) return nullptr;
  return zString(s_startPage + "?page=" + std::to_string(++m_startPages));
}

ZSmartPtr<ZString> PagesCloudScanner::authorizeURL(const ZDictionary* extras) {
  if (s_loginPage.empty()) return nullptr;
  const ZSmartPtr<ZString> query = extras ? ZURL::queryStringFromDictionary(extras) : nullptr;
  return zString(s_loginPage + "?" + (query ? zUTF8(query.get()) : std::string()));
}

NeighboursWorld::NeighboursWorld(const UIHostSettings& host) : m_driver(host) {
  test_doubles::FakeLocalScanner::install();
  PagesCloudScanner::install();
  char pattern[] = "/tmp/calyra-neighbours-XXXXXX";
  m_root = mkdtemp(pattern);
  m_list = ZSmartPtr<CYServerList>(new CYServerList());
  test_doubles::initTestServerList(m_list.get(), m_root, "test", m_session.get());
}

NeighboursWorld::~NeighboursWorld() {
  m_driver.advance(1);
  m_list = nullptr;
  m_driver.advance(1);
  std::error_code ignored;
  std::filesystem::remove_all(m_root, ignored);
}

void NeighboursWorld::start() { m_list->start(); }

ZSmartPtr<RFBServerSettings> NeighboursWorld::storeRecord(const char* type, const char* uid, const char* name,
                                                          const char* address) {
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithType(
      zString(type).get(), zString(name).get(), zString(address).get(), m_list->scannerKeychain());
  record->setServerUid(zString(uid).get());
  m_list->addOrUpdateServer(record.get(), false, nullptr);
  return zCast<RFBServerSettings>(m_list->serverWithUID(zString(uid).get()));
}

}  // namespace neighbours_test
