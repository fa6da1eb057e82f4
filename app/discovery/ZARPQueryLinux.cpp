#include "app/discovery/ZARPQueryLinux.h"

#include <net/if_arp.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "foundation/ZClassFactory.h"
#include "foundation/ZResultCodes.h"

static ZClassRegistration<ZARPQueryLinux> s_registration(ZARPQuery::kClassName);

namespace {

// "aa:bb:cc:dd:ee:ff" into six bytes; false for anything else.
bool parseHardwareAddress(const std::string& text, std::array<uint8_t, 6>* bytes) {
  if (text.size() != 17) return false;
  for (size_t index = 0; index < 6; ++index) {
    if (index > 0 && text[index * 3 - 1] != ':') return false;
    unsigned value = 0;
    for (size_t digit = 0; digit < 2; ++digit) {
      const char c = text[index * 3 + digit];
      unsigned nibble = 0;
      if (c >= '0' && c <= '9') {
        nibble = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        nibble = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        nibble = static_cast<unsigned>(c - 'A' + 10);
      } else {
        return false;
      }
      value = value * 16 + nibble;
    }
    (*bytes)[index] = static_cast<uint8_t>(value);
  }
  return true;
}

}  // namespace

int32_t ZARPQueryLinux::lookupInTable(const std::string& table, const ZSocketAddress* peer,
                                      ZSmartPtr<ZData>* hardwareAddress) {
  if (!peer || peer->family() != kZSocketFamilyIPv4 || !hardwareAddress) return kZResultFail;
  const ZSmartPtr<ZString> wanted = peer->stringValue();
  if (!wanted) return kZResultFail;
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);  // the column names
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, type, flags, hardware;
    if (!(fields >> address >> type >> flags >> hardware)) continue;
    if (address != wanted->utf8String()) continue;
    unsigned long flagBits = 0;
    if (std::sscanf(flags.c_str(), "%lx", &flagBits) != 1 || !(flagBits & ATF_COM)) continue;
    std::array<uint8_t, 6> bytes{};
    if (!parseHardwareAddress(hardware, &bytes)) continue;
    if (bytes == std::array<uint8_t, 6>{}) continue;
    *hardwareAddress = ZData::createWithBytes(bytes.data(), bytes.size());
    return kZResultOK;
  }
  return kZResultFail;
}

int32_t ZARPQueryLinux::lookupMacAddress(const ZSocketAddress* peer, ZSmartPtr<ZData>* hardwareAddress) {
  std::ifstream file("/proc/net/arp");
  if (!file) return kZResultFail;
  const std::string table{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return lookupInTable(table, peer, hardwareAddress);
}
