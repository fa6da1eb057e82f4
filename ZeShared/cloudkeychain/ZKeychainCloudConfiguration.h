#pragma once
// The cloud keychain's own value that no other file fixes: the known
// plaintext inside the info file's secret. Every device that shares a cloud
// keychain must use the same 13 bytes, so changing them makes every existing
// cloud keychain unreadable.

inline constexpr char kZKeychainCloudPasswordCheck[] = "CalyraSyncChk";
static_assert(sizeof(kZKeychainCloudPasswordCheck) - 1 == 13);
