#include "tests/listmodels/ReferenceOrder.h"

#include <cctype>
#include <vector>

namespace reference_order {

namespace {

std::string folded(const std::optional<std::string>& text) {
  std::string out = text.value_or("");
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int threeWay(const std::string& a, const std::string& b) {
  // Over the common length, then the shorter first.
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]);
    const unsigned char y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int caseless(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return threeWay(folded(a), folded(b));
}

int exact(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return threeWay(a.value_or(""), b.value_or(""));
}

// Four decimal parts of at most three digits, none above 255 and none with
// a leading zero.
std::optional<uint32_t> ipv4(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::vector<std::string> parts(1);
  for (char c : *text) {
    if (c == '.') {
      parts.emplace_back();
    } else if (c >= '0' && c <= '9') {
      parts.back() += c;
    } else {
      return std::nullopt;
    }
  }
  if (parts.size() != 4) return std::nullopt;
  uint32_t value = 0;
  for (const std::string& part : parts) {
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
    const int number = std::stoi(part);
    if (number > 255) return std::nullopt;
    value = value * 256 + static_cast<uint32_t>(number);
  }
  return value;
}

int addressClass(const Facts& record) {
  if (record.machineUID) return 5;
  if (record.isComputer && ipv4(record.address)) return 2;
  return 1;
}

int byAddress(const Facts& a, const Facts& b) {
  const int classA = addressClass(a);
  const int classB = addressClass(b);
  if (classA != classB) return classA < classB ? -1 : 1;
  if (a.machineUID && b.machineUID) return exact(a.machineUID, b.machineUID);
  const std::optional<uint32_t> valueA = ipv4(a.address);
  const std::optional<uint32_t> valueB = ipv4(b.address);
  if (valueA && valueB) return *valueA == *valueB ? 0 : (*valueA < *valueB ? -1 : 1);
  return caseless(a.address, b.address);
}

int byName(const Facts& a, const Facts& b) {
  const int order = caseless(a.name, b.name);
  return order != 0 ? order : byAddress(a, b);
}

int score(const Facts& record) {
  if (!record.hasInfo) return 0;
  return (record.reachable ? 5 : 0) + (record.listsConnection ? 1 : 0);
}

int byAvailability(const Facts& a, const Facts& b) {
  const int scoreA = score(a);
  const int scoreB = score(b);
  if (scoreA != scoreB) return scoreA > scoreB ? -1 : 1;
  return byName(a, b);
}

int ascending(const Facts& a, const Facts& b, int mode) {
  int order = 0;
  switch (mode) {
    case 0: return byName(a, b);
    case 1: order = byAddress(a, b); return order != 0 ? order : caseless(a.name, b.name);
    case 2: return byAvailability(a, b);
    case 3: order = exact(a.osText, b.osText); return order != 0 ? order : byAvailability(a, b);
    case 4: order = exact(a.protocolText, b.protocolText); return order != 0 ? order : byAvailability(a, b);
    default: return 0;
  }
}

bool contains(const std::optional<std::string>& text, const std::string& searched) {
  return text && folded(text).find(folded(searched)) != std::string::npos;
}

}  // namespace

int compare(const Facts& a, const Facts& b, int mode, bool descending) {
  if (a.identity == b.identity) return 0;
  const int flip = descending ? -1 : 1;
  if (mode != 5) return flip * ascending(a, b, mode);
  const bool userA = a.isComputer && a.loginUser;
  const bool userB = b.isComputer && b.loginUser;
  if (!userA && !userB) return flip * byName(a, b);
  if (!userA) return -1;
  if (!userB) return 1;
  const int order = exact(a.loginUser, b.loginUser);
  return flip * (order != 0 ? order : byName(a, b));
}

bool matches(const Facts& record, const std::optional<std::string>& searchText) {
  if (!searchText || searchText->empty()) return true;
  if (record.isComputer) {
    const std::optional<std::string>& type = record.connectionType;
    const bool known = type == "connectionTypeVNC" || type == "connectionTypeRDP" || type == "connectionTypeCYP";
    if (type && *type != "connectionTypeUnknown" && !known) return false;
    if (contains(record.address, *searchText)) return true;
  }
  if (contains(record.name, *searchText)) return true;
  return !record.isComputer && contains(record.machineUID, *searchText);
}

}  // namespace reference_order
