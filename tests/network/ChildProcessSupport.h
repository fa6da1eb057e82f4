#pragma once
// Real peers (proxies, sshd) run by tests as child processes: stopping one by
// its own process id, and waiting until it listens on its port (the shared
// peer launcher's functions, with the loopback helpers beside them).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/network/SocketTestSupport.h"
#include "tests/support/PeerProcess.h"
