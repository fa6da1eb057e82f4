#pragma once
// The order and search rules of one computer list, written from their
// description alone over plain facts, with nothing of the client's records,
// strings or arrays: what the list's own comparator and filter are checked
// against.

#include <cstdint>
#include <optional>
#include <string>

namespace reference_order {

// What one record shows, as the test that made it knows it.
struct Facts {
  // Two facts with the same identity are the same record.
  int identity = 0;
  // A computer record (stored or discovered), as opposed to a cloud
  // account computer.
  bool isComputer = true;
  std::optional<std::string> name;
  std::optional<std::string> address;
  // The machine id it is reached by through the cloud, if any.
  std::optional<std::string> machineUID;
  // The connection type of a computer record, if it has one.
  std::optional<std::string> connectionType;
  // Discovered information: none, or whether it counts as reachable and
  // whether it lists a connection.
  bool hasInfo = false;
  bool reachable = false;
  bool listsConnection = false;
  std::string osText;
  std::string protocolText;
  std::optional<std::string> loginUser;
};

// -1, 0 or 1: negative puts a first.
int compare(const Facts& a, const Facts& b, int mode, bool descending);
// Whether the record stays under the search text.
bool matches(const Facts& record, const std::optional<std::string>& searchText);

}  // namespace reference_order
