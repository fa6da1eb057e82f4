#pragma once
// What the connector must do for one list entry, worked out from the
// connector's description alone, with nothing of its code: the decision
// table the connector's own answers are compared with. An entry is
// described by plain values; an answer is a text:
//   "connect <type> <key> <options>"  a connection through the dispatcher;
//   "alert <title> | <message> | <action>=<answer>, ..."  an alert, each
//       action with what choosing it gives ("-" for nothing);
//   "window <key> <options>"  a new window;
//   a menu as "<title>{<element>; ...}", an inline one marked "~", a
//   destructive action "!", an action "<title>=<answer>".
// Keys: "SELF" the stored entry, "TWIN" its stored twin, "M1 <protocol>"
// the cloud computer's record of one connection, "new" a record made for
// a discovered connection.

#include <string>
#include <vector>

namespace connector_oracle {

enum class Kind { kStoredRecord, kStoredCloud, kDiscovered };
enum class Type { kVNC, kRDP, kSSH, kVELA, kUnknown };

struct Entry {
  Kind kind;
  // The record's own type (stored and discovered records).
  Type type;
  // The discovered computer's connections, in its order; absent when
  // hasInfo is false.
  bool hasInfo;
  std::vector<Type> connections;
  // The discovered computer offers VELA remote control / file transfer.
  bool remoteControl;
  bool fileTransfer;
  // A discovered entry whose stored twin (a VNC computer) exists.
  bool twin;
  bool pad;
};

std::string tap(const Entry& entry);
// localList: the list of the local network.
std::string contextMenu(const Entry& entry, bool localList);
// What the type alert shows and does for the entry.
std::string typeAlert(const Entry& entry);

const char* typeName(Type type);

}  // namespace connector_oracle
