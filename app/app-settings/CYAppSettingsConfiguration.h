#pragma once
// The application's own values that the settings model needs and no stored
// file or peer fixes: its keychain service, the marker stored in the passcode
// probe, and the built-in base URL of the cloud service.

#include <cstdint>

// The keychain service of the passcode probe and of the proxy password.
inline constexpr char kCYAppSettingsKeychainService[] = "com.calyra.Calyra";
// The probe's secret: 12 ASCII bytes, never read back.
inline constexpr char kCYPasscodeProbeMarker[] = "CalyraProbe1";
static_assert(sizeof(kCYPasscodeProbeMarker) - 1 == 12);
// The cloud service used unless the user set a URL of their own.
inline constexpr char kCYCloudServiceBaseURL[] = "https://gs.calyra.com/";
