#pragma once
// The X server's own picture of its screen, for comparing with what a VNC
// session received. Kept apart from the tests, since Xlib's macros clash with
// theirs.

#include <cstdint>
#include <string>
#include <vector>

namespace vnc_test {

// Paints coloured bands and a grey box on the root window of the display and
// answers its pixels as 0x00RRGGBB, row by row (empty when the display
// cannot be reached).
std::vector<uint32_t> paintAndReadRoot(const std::string& display, int width, int height);

}  // namespace vnc_test
