#pragma once
// Who is at the other end of a loopback connection: a local port meant for
// this user alone refuses connections from the machine's other users.

#include <sys/types.h>

#include <cstdint>

#include "network/ZSocket.h"

// The user owning the other end of a loopback TCP connection, as the
// kernel's socket diagnostics report it (a TCP socket has no peer
// credentials of its own): 0 with the user, or -1.
int32_t zSocketPeerUser(int descriptor, uid_t* user);

// Null when the connection comes from the user running this process; else
// "another user", or "an unknown user" when the owner cannot be told (who
// cannot be identified is refused too).
const char* zSocketStrangerKind(ZSocket* socket);
