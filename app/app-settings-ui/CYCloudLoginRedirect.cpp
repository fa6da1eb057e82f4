#include "app/app-settings-ui/CYCloudLoginRedirect.h"

#include <cstdio>

#include "foundation/ZRandom.h"
#include "foundation/ZStringUTF8.h"

namespace {

std::string& pendingState() {
  static std::string s_state;
  return s_state;
}

// Compares every byte, so the time taken tells nothing of where they differ.
bool sameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

std::string CYCloudLoginRedirect::begin() {
  unsigned char bytes[16];
  // Without the kernel's generator there is no value nobody can guess: no
  // login is pending, so no redirect is taken.
  if (zRandomBytes(bytes, sizeof bytes) != 0) {
    cancel();
    return {};
  }
  std::string state;
  for (unsigned char byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    state += hex;
  }
  pendingState() = state;
  return state;
}

void CYCloudLoginRedirect::cancel() { pendingState().clear(); }

bool CYCloudLoginRedirect::isPending() { return !pendingState().empty(); }

bool CYCloudLoginRedirect::accept(const ZDictionary* parameters) {
  if (!isPending() || !parameters) return false;
  const ZSmartPtr<ZString> state = zCast<ZString>(parameters->objectForKey(zString(kStateKey).get()));
  if (!state || !sameText(zUTF8(state.get()), pendingState())) return false;
  pendingState().clear();
  return true;
}
