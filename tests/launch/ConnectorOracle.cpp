// Written from the connector's description only: how a tap, the type alert
// and the context menu treat each kind of entry.

#include "tests/launch/ConnectorOracle.h"

namespace connector_oracle {
namespace {

constexpr unsigned kFileTransfer = 0x20000;

bool isCloud(const Entry& entry) { return entry.kind == Kind::kStoredCloud; }

const char* protocolWord(Type type) {
  switch (type) {
    case Type::kVNC: return "VNC";
    case Type::kRDP: return "RDP";
    case Type::kSSH: return "SSH";
    case Type::kVELA: return "VELA";
    default: return "?";
  }
}

// The connections a list offers: VNC, RDP and VELA, in the computer's order.
std::vector<Type> supported(const Entry& entry) {
  std::vector<Type> result;
  if (!entry.hasInfo) return result;
  for (Type type : entry.connections) {
    if (type == Type::kVNC || type == Type::kRDP || type == Type::kVELA) result.push_back(type);
  }
  return result;
}

// The key of the record a choice of that connection makes.
std::string keyFor(const Entry& entry, Type connection) {
  return isCloud(entry) ? std::string("M1 ") + protocolWord(connection) : "new";
}

std::string connect(Type type, const std::string& key, unsigned options) {
  return std::string("connect ") + typeName(type) + " " + key + " " + std::to_string(options);
}

std::string window(const std::string& key, unsigned options) { return "window " + key + " " + std::to_string(options); }

struct Choice {
  std::string title;
  Type connection;
  unsigned options;
};

std::vector<Choice> choices(const Entry& entry) {
  std::vector<Choice> result;
  for (Type type : supported(entry)) {
    if (type == Type::kVNC) result.push_back({"Remote Control (VNC)", type, 0});
    if (type == Type::kSSH) result.push_back({"SSH Terminal", type, 0});
    if (type == Type::kRDP) result.push_back({"Desktop Session (RDP)", type, 0});
    if (type == Type::kVELA) {
      if (!isCloud(entry) || entry.remoteControl) result.push_back({"Remote Control (VELA)", type, 0});
      if (!isCloud(entry) || entry.fileTransfer) result.push_back({"File Transfer (VELA)", type, kFileTransfer});
    }
  }
  return result;
}

const std::string kErrorAlert = "alert Error | No supported connection types. | OK=-";

std::string selectAlert(Type type, const std::string& key) {
  return "alert Select Action |  | Remote Control=" + connect(type, key, 0) +
         ", File Transfer=" + connect(type, key, kFileTransfer) + ", Cancel=-";
}

bool cloudOffersSeveral(const Entry& entry) {
  return supported(entry).size() > 1 || (entry.remoteControl && entry.fileTransfer);
}

std::string chooseAndConnect(const Entry& entry) {
  if (isCloud(entry)) {
    const std::vector<Type> connections = supported(entry);
    if (!entry.hasInfo || connections.empty()) return kErrorAlert;
    if (cloudOffersSeveral(entry)) return typeAlert(entry);
    return connect(connections[0], keyFor(entry, connections[0]), 0);
  }
  if (entry.type == Type::kVELA) return typeAlert(entry);
  if (entry.type == Type::kUnknown) return kErrorAlert;
  return connect(entry.type, entry.kind == Kind::kDiscovered ? "new" : "SELF", 0);
}

std::string singleTitle(Type type) {
  if (type == Type::kVNC) return "Remote Control (VNC)";
  if (type == Type::kSSH) return "SSH Terminal";
  if (type == Type::kRDP) return "Desktop Session (RDP)";
  return "";
}

std::string singleMenu(Type type, const std::string& key) {
  return "~Open in new window{" + singleTitle(type) + "=" + window(key, 0) + "}";
}

std::string multipleMenu(const Entry& entry) {
  std::string menu = "~Open in new window{";
  bool first = true;
  for (const Choice& choice : choices(entry)) {
    menu += (first ? "" : "; ") + choice.title + "=" + window(keyFor(entry, choice.connection), choice.options);
    first = false;
  }
  return menu + "}";
}

std::string menuWithConnectionType(const Entry& entry) {
  if (isCloud(entry)) {
    const std::vector<Type> connections = supported(entry);
    if (!entry.hasInfo || connections.empty()) return "";
    if (cloudOffersSeveral(entry)) return multipleMenu(entry);
    return singleMenu(connections[0], keyFor(entry, connections[0]));
  }
  if (entry.type == Type::kVELA) return multipleMenu(entry);
  if (entry.type == Type::kUnknown) return "";
  return singleMenu(entry.type, "new");
}

std::string connectMenu(const Entry& entry) {
  if (entry.kind == Kind::kDiscovered)
    return entry.twin ? singleMenu(Type::kVNC, "TWIN") : menuWithConnectionType(entry);
  if (entry.kind == Kind::kStoredCloud) return menuWithConnectionType(entry);
  if (entry.type == Type::kVELA) {
    return "~Open in new window{Remote Control=" + window("SELF", 0) +
           "; File Transfer=" + window("SELF", kFileTransfer) + "}";
  }
  return singleMenu(entry.type, "SELF");
}

}  // namespace

const char* typeName(Type type) {
  switch (type) {
    case Type::kVNC: return "connectionTypeVNC";
    case Type::kRDP: return "connectionTypeRDP";
    case Type::kSSH: return "connectionTypeSSH";
    case Type::kVELA: return "connectionTypeCYP";
    default: return "connectionTypeUnknown";
  }
}

std::string typeAlert(const Entry& entry) {
  std::string alert = "alert Select Action |  | ";
  for (const Choice& choice : choices(entry))
    alert += choice.title + "=" + connect(choice.connection, keyFor(entry, choice.connection), choice.options) + ", ";
  return alert + "Cancel=-";
}

std::string tap(const Entry& entry) {
  if (entry.kind == Kind::kDiscovered) return entry.twin ? connect(Type::kVNC, "TWIN", 0) : chooseAndConnect(entry);
  if (entry.kind == Kind::kStoredCloud) return chooseAndConnect(entry);
  if (entry.type == Type::kVELA) return selectAlert(entry.type, "SELF");
  return connect(entry.type, "SELF", 0);
}

std::string contextMenu(const Entry& entry, bool localList) {
  std::string menu = "Open in new window{";
  const std::string connect = connectMenu(entry);
  menu += connect;
  if (!localList) menu += std::string(connect.empty() ? "" : "; ") + "~{Edit=edit; !Delete=delete}";
  return menu + "}";
}

}  // namespace connector_oracle
