#include "tests/netscanner/ReferenceMerge.h"

#include <arpa/inet.h>

#include <algorithm>

namespace reference_merge {

std::optional<std::string> canonicalAddress(const std::string& text) {
  char out[INET6_ADDRSTRLEN] = {};
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return std::string(inet_ntop(AF_INET, &v4, out, sizeof out));
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return std::string(inet_ntop(AF_INET6, &v6, out, sizeof out));
  return std::nullopt;
}

namespace {

bool sameComputer(const Record& held, const Record& reported) {
  if (!held.addresses.empty() && !reported.addresses.empty()) {
    for (const std::string& address : held.addresses) {
      if (std::find(reported.addresses.begin(), reported.addresses.end(), address) != reported.addresses.end()) {
        return true;
      }
    }
  }
  return held.name && reported.name && *held.name == *reported.name;
}

void takeService(Record& held, const Service& service, bool bonjour) {
  auto same = std::find_if(held.services.begin(), held.services.end(), [&](const Service& existing) {
    return existing.type == service.type && existing.port == service.port;
  });
  if (same == held.services.end()) {
    held.services.push_back(service);
    return;
  }
  const bool unprobedVNC = same->type == 0 && same->major == 0;
  if (!bonjour && !unprobedVNC) return;
  held.services.erase(same);
  held.services.push_back(service);
}

}  // namespace

std::vector<Record> merge(const std::vector<Member>& members) {
  std::vector<Record> merged;
  for (const Member& member : members) {
    if (!member.last) continue;
    for (const Record& reported : *member.last) {
      auto held = std::find_if(merged.begin(), merged.end(),
                               [&](const Record& candidate) { return sameComputer(candidate, reported); });
      if (held != merged.end()) {
        if (reported.name && (member.bonjour || !held->name)) held->name = reported.name;
        if (!held->netbios) held->netbios = reported.netbios;
        for (const Service& service : reported.services) takeService(*held, service, member.bonjour);
        continue;
      }
      if (reported.services.empty()) continue;
      Record fresh = reported;
      if (fresh.addresses.empty() && fresh.name) {
        if (std::optional<std::string> address = canonicalAddress(*fresh.name)) {
          fresh.addresses = {*address};
          fresh.name.reset();
        }
      }
      merged.push_back(fresh);
    }
  }
  return merged;
}

}  // namespace reference_merge
