// The computers of the cloud account as the cloud list reports them (the
// service, or whoever answers in its place, picks every machine id) and the
// ".cysubsettings" files that synchronisation brought in for them. The
// server list lists them, reads, validates, copies, saves, reloads and
// deletes every connection's settings. Besides running clean under the
// sanitizers: every cloud computer it holds has a machine id that can name a
// file, and nothing beside the data root is ever created, changed or
// removed.
//
// Input: one count byte of computers (at most 4), then for each a length
// byte, that many bytes of machine id (any bytes) and a byte of connection
// bits (VNC on 5900, VNC on 5901, RDP, VELA); then records of one byte of
// computer, connection and half (synced or device), two length bytes
// (little-endian) and that many bytes of file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzServerListFolders.h"
#include "app/serverlist/CYCloudComputer.h"
#include "app/serverlist/CYItemFileName.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/CYRecordDomains.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZArray.h"
#include "foundation/ZStringUTF8.h"

namespace {

using namespace fuzz_server_list;

struct Offer {
  const char* type;
  int64_t port;
  // The uid's tail in the file name.
  const char* tail;
};
constexpr Offer kOffers[] = {{RFBServerSettings::kConnectionTypeVNC, 5900, " VNC"},
                             {RFBServerSettings::kConnectionTypeVNC, 5901, " VNC 5901"},
                             {RFBServerSettings::kConnectionTypeRDP, 3389, " RDP"},
                             {RFBServerSettings::kConnectionTypeCYP, 0, " VELA"}};

struct Computer {
  std::string machineID;
  uint8_t offers = 0;
};

// Reads the computers off the front of the input.
std::vector<Computer> readComputers(const uint8_t*& data, size_t& size) {
  std::vector<Computer> computers;
  if (size == 0) return computers;
  const size_t count = data[0] % 5;
  ++data;
  --size;
  while (computers.size() < count && size >= 1) {
    size_t length = data[0];
    ++data;
    --size;
    if (length > size) length = size;
    Computer computer;
    computer.machineID.assign(reinterpret_cast<const char*>(data), length);
    data += length;
    size -= length;
    if (size >= 1) {
      computer.offers = data[0];
      ++data;
      --size;
    }
    computers.push_back(computer);
  }
  return computers;
}

ZSmartPtr<ZArray> cloudList(const std::vector<Computer>& computers) {
  ZSmartPtr<ZMutableArray> infos = ZMutableArray::create();
  for (const Computer& computer : computers) {
    ZSmartPtr<ZString> host = zString(computer.machineID + CYRecordDomains::kDefaultCloudDomainSuffix);
    if (!host) continue;
    ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(zString("Fuzzed").get(), host.get());
    for (size_t bit = 0; bit < std::size(kOffers); ++bit) {
      if (computer.offers & (1u << bit)) info->addConnection(zString(kOffers[bit].type).get(), kOffers[bit].port);
    }
    info->setHasCYP((computer.offers & 0x10) != 0);
    infos->addObject(info);
  }
  return infos;
}

// Every connection of the computer read, checked, copied, saved, reloaded
// and looked up by its uid.
void exercise(CYServerList* list, CYCloudComputer* computer) {
  if (!cy_item_files::isSafeMachineID(computer->agentMachineUID().get())) abort();
  computer->validate();
  computer->protocolBadges();
  computer->fullDictionary();
  ZSmartPtr<CYCloudComputer> copy = zCast<CYCloudComputer>(computer->copy());
  ZSmartPtr<ZMutableArray> settings = computer->allConnectionSettings();
  for (uint64_t index = 0; index < settings->count(); ++index) {
    ZSmartPtr<RFBServerSettings> record = settings->objectAtIndexAs<RFBServerSettings>(index);
    ZSmartPtr<ZString> uid = record->serverUid();
    list->saveServerSettings(record.get());
    list->serverMatchingAddress(uid.get());
    if (ZSmartPtr<ZString> name = uid ? uid->stringByAppendingString(zString(".cysubsettings").get()) : nullptr)
      list->loadFileNamed(name.get());
  }
  if (copy) list->saveServerSettings(copy.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  freshDataRoot();
  const std::string base = dataRoot();
  const std::vector<Computer> computers = readComputers(data, size);
  while (size >= 3 && !computers.empty()) {
    const Computer& computer = computers[data[0] % computers.size()];
    const Offer& offer = kOffers[(data[0] >> 3) % std::size(kOffers)];
    const char* folder = (data[0] & 0x80) ? "deviceProperties" : "servers";
    size_t length = data[1] | (size_t(data[2]) << 8);
    data += 3;
    size -= 3;
    if (length > size) length = size;
    // Files are planted only under names the harness itself can make safe.
    if (cy_item_files::isSafeMachineID(zString(computer.machineID).get()))
      writeFile(base + "/" + folder + "/" + computer.machineID + offer.tail + ".cysubsettings", data, length);
    data += length;
    size -= length;
  }
  ZSmartPtr<CYServerList> list = startedServerList();
  list->cloudComputersReceived(true, const_cast<ZArray*>(cloudList(computers).get()));
  ZSmartPtr<ZMutableArray> uids = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> servers = ZMutableArray::createWithArray(list->servers().get());
  for (uint64_t index = 0; index < servers->count(); ++index) {
    auto* computer = zCastBorrowed<CYCloudComputer>(servers->objectAtIndexNoRetain(index));
    if (!computer) continue;
    exercise(list.get(), computer);
    uids->addObject(computer->serverUid().get());
  }
  // Uids made of the raw ids, as links and the history bring them.
  for (const Computer& computer : computers) {
    ZSmartPtr<ZString> uid = zString(computer.machineID + " VNC");
    if (uid) list->reloadSubsettings(uid.get());
    list->forgetServerCredentials(uid.get());
  }
  list->deleteServers(uids.get(), true);
  list.reset();
  if (!onlyTheDataRootIsThere()) abort();
  return 0;
}
