#pragma once
// A second, independent statement of how the union merges its members'
// lists, over plain values, for the property test to compare the union
// with. It shares no code with the union or the scanner records: addresses
// are canonical texts (inet_pton, inet_ntop), services are numbered.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace reference_merge {

struct Service {
  int id;
  uint32_t type;
  int64_t port;
  uint32_t major;
};

struct Record {
  std::optional<std::string> name;
  std::optional<std::string> netbios;
  std::vector<std::string> addresses;
  std::vector<Service> services;
};

struct Member {
  bool bonjour = false;
  // Absent until the member reported.
  std::optional<std::vector<Record>> last;
};

// The canonical text of a numeric IPv4 or IPv6 address, or nothing.
std::optional<std::string> canonicalAddress(const std::string& text);

std::vector<Record> merge(const std::vector<Member>& members);

}  // namespace reference_merge
