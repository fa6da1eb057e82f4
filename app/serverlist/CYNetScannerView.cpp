#include "app/serverlist/CYNetScannerView.h"

#include <arpa/inet.h>

#include "app/settings/CYCloudSettings.h"
#include "app/settings/CYCommonSettings.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/CYSharedKeys.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketAddress.h"

namespace {

constexpr char kAddressKey[] = "address";
// A record of this type is listed whatever the search; any other type the
// lists cannot open is hidden by a search.
constexpr char kConnectionTypeUnknown[] = "connectionTypeUnknown";

// -1, 0 or 1 for any sign.
int64_t sign(int64_t value) { return (value > 0) - (value < 0); }

// A missing text counts as the empty one.
const ZString* orEmpty(const ZString* text) {
  static const ZSmartPtr<ZString> empty = zString("");
  return text ? text : empty.get();
}

int64_t compareTexts(const ZString* a, const ZString* b, ZStringOptions options) {
  return sign(orEmpty(a)->compareWithOptions(orEmpty(b), options));
}

bool containsText(const ZString* text, const ZString* searched) {
  return text && text->rangeOfString(searched, kZStringCaseInsensitive).found();
}

// The machine id a record is reached by through the cloud; null when none.
ZSmartPtr<ZString> machineUID(ZObject* object) {
  auto* record = zCastBorrowed<CYCommonSettings>(object);
  ZSmartPtr<ZString> uid = record ? record->agentMachineUID() : nullptr;
  return uid && uid->length() > 0 ? uid : nullptr;
}

ZSmartPtr<ZString> addressText(ZObject* object) {
  if (auto* computer = zCastBorrowed<RFBServerSettings>(object)) return computer->address();
  auto* record = zCastBorrowed<CYCommonSettings>(object);
  return record ? zCast<ZString>(record->objectForKey(cySharedKey<kAddressKey>())) : nullptr;
}

// The address in host order when the text is a dotted IPv4 literal.
bool parsedIPv4(const ZString* text, uint32_t* address) {
  uint32_t network = 0;
  if (ZSocketAddress::parseIPv4(text, &network) != 0) return false;
  *address = ntohl(network);
  return true;
}

ZSmartPtr<ZString> recordName(ZObject* object) {
  auto* record = zCastBorrowed<CYCommonSettings>(object);
  return record ? record->name() : nullptr;
}

// A blank user name logs in as no one.
ZSmartPtr<ZString> loginUser(ZObject* object) {
  auto* computer = zCastBorrowed<RFBServerSettings>(object);
  ZSmartPtr<ZString> user = computer ? computer->loginUser() : nullptr;
  return user && user->length() > 0 ? user : nullptr;
}

ZSmartPtr<ZString> osText(ZObject* object) {
  auto* record = zCastBorrowed<CYCommonSettings>(object);
  return record ? ZSmartPtr<ZString>(record->osDisplayName()) : nullptr;
}

ZSmartPtr<ZString> protocolText(ZObject* object) {
  auto* record = zCastBorrowed<CYCommonSettings>(object);
  return record ? ZSmartPtr<ZString>(record->protocolSummaryText()) : nullptr;
}

}  // namespace

CYNetScannerView::CYNetScannerView()
    : m_servers(ZMutableArray::create()),
      m_searchText(zString("")),
      m_comparator(ZComparator::create(this, &CYNetScannerView::compareServers)),
      m_filter(ZPredicate::create(this, &CYNetScannerView::matchesSearchText)) {}

void CYNetScannerView::setScanner(CYNetScanner* scanner) {
  m_scanner = ZSmartPtr<CYNetScanner>(scanner);
  reload();
}

void CYNetScannerView::setSearchText(const ZString* text) {
  m_searchText = ZSmartPtr<ZString>(const_cast<ZString*>(text));
  reload();
}

bool CYNetScannerView::setSortMode(int32_t mode, bool descending) {
  m_sortMode = mode;
  m_descending = descending;
  if (m_servers->isSorted(m_comparator.get())) return false;
  m_servers->sortUsingComparator(m_comparator.get());
  return true;
}

void CYNetScannerView::reload() {
  m_servers->removeAllObjects();
  if (!m_scanner) return;
  const ZSmartPtr<ZArray> records = m_scanner->servers();
  // Kept elements are appended rather than the others removed one by one,
  // so a long list is filtered in one pass.
  ZSmartPtr<ZMutableArray> shown = ZMutableArray::create();
  for (uint64_t index = 0; records && index < records->count(); ++index) {
    ZObject* record = records->objectAtIndexNoRetain(index);
    if (m_filter->invoke(record)) shown->addObject(record);
  }
  shown->sortUsingComparator(m_comparator.get());
  m_servers = shown;
}

// --- Filter

bool CYNetScannerView::matchesSearchText(ZObject* object) {
  const ZString* searched = m_searchText.get();
  if (!searched || searched->length() == 0) return true;
  if (auto* computer = zCastBorrowed<RFBServerSettings>(object)) {
    ZSmartPtr<ZString> type = computer->connectionType();
    if (type && !zIsText(type.get(), kConnectionTypeUnknown) && !computer->isKnownConnectionType()) return false;
    if (containsText(computer->address().get(), searched)) return true;
  }
  if (containsText(recordName(object).get(), searched)) return true;
  return zCastBorrowed<CYCloudSettings>(object) && containsText(machineUID(object).get(), searched);
}

// --- Order

int64_t CYNetScannerView::compareServers(ZObject* a, ZObject* b) {
  if (a == b) return 0;
  if (m_sortMode != kSortByUserName) return directed(compareInMode(a, b));
  ZSmartPtr<ZString> userA = loginUser(a);
  ZSmartPtr<ZString> userB = loginUser(b);
  // Records without a user name come first in both directions.
  if (!userA && !userB) return directed(compareByName(a, b));
  if (!userA) return -1;
  if (!userB) return 1;
  const int64_t order = compareTexts(userA.get(), userB.get(), 0);
  return directed(order != 0 ? order : compareByName(a, b));
}

int64_t CYNetScannerView::compareInMode(ZObject* a, ZObject* b) const {
  switch (m_sortMode) {
    case kSortByName: return compareByName(a, b);
    case kSortByAddress: {
      const int64_t order = compareByAddress(a, b);
      return order != 0 ? order : compareTexts(recordName(a).get(), recordName(b).get(), kZStringCaseInsensitive);
    }
    case kSortByAvailability: return compareByAvailability(a, b);
    case kSortByOS: {
      const int64_t order = compareTexts(osText(a).get(), osText(b).get(), 0);
      return order != 0 ? order : compareByAvailability(a, b);
    }
    case kSortByProtocols: {
      const int64_t order = compareTexts(protocolText(a).get(), protocolText(b).get(), 0);
      return order != 0 ? order : compareByAvailability(a, b);
    }
    default: return 0;
  }
}

int64_t CYNetScannerView::compareByName(ZObject* a, ZObject* b) {
  const int64_t order = compareTexts(recordName(a).get(), recordName(b).get(), kZStringCaseInsensitive);
  return order != 0 ? order : compareByAddress(a, b);
}

int32_t CYNetScannerView::addressClass(ZObject* record) {
  if (machineUID(record)) return kAddressClassCloud;
  auto* computer = zCastBorrowed<RFBServerSettings>(record);
  uint32_t address = 0;
  if (computer && parsedIPv4(computer->address().get(), &address)) return kAddressClassIPv4;
  return kAddressClassName;
}

int64_t CYNetScannerView::compareByAddress(ZObject* a, ZObject* b) {
  const int32_t classA = addressClass(a);
  const int32_t classB = addressClass(b);
  if (classA != classB) return classA < classB ? -1 : 1;
  if (classA == kAddressClassCloud) return compareTexts(machineUID(a).get(), machineUID(b).get(), 0);
  ZSmartPtr<ZString> addressA = addressText(a);
  ZSmartPtr<ZString> addressB = addressText(b);
  // Values only within the IPv4 class, where every address parses: mixing
  // values and texts in one class would make the order circular, which a
  // quicksort does not survive.
  uint32_t valueA = 0;
  uint32_t valueB = 0;
  if (classA == kAddressClassIPv4 && parsedIPv4(addressA.get(), &valueA) && parsedIPv4(addressB.get(), &valueB)) {
    return valueA == valueB ? 0 : (valueA < valueB ? -1 : 1);
  }
  return compareTexts(addressA.get(), addressB.get(), kZStringCaseInsensitive);
}

int32_t CYNetScannerView::availabilityScore(ZObject* object) {
  auto* record = zCastBorrowed<CYCommonSettings>(object);
  ZSmartPtr<CYServerInfo> info = record ? record->scannedServerInfo() : nullptr;
  if (!info) return 0;
  ZSmartPtr<ZMutableArray> connections = info->connections();
  return (info->isReachable() ? 5 : 0) + (connections && connections->count() > 0 ? 1 : 0);
}

int64_t CYNetScannerView::compareByAvailability(ZObject* a, ZObject* b) {
  const int32_t scoreA = availabilityScore(a);
  const int32_t scoreB = availabilityScore(b);
  if (scoreA != scoreB) return scoreA > scoreB ? -1 : 1;
  return compareByName(a, b);
}
