#pragma once
// A desktop keyring of the test's own: a private session bus (no service is
// started on demand, so nothing but what the test starts answers) and GNOME
// Keyring's daemon on it with its login keyring unlocked, both in a temporary
// home. Starting points this process's session-bus address, HOME,
// XDG_DATA_HOME and XDG_RUNTIME_DIR at them; the destructor ends both
// daemons and removes the home.

#include <sys/types.h>

#include <string>

namespace keyring_test {

class KeyringSession {
 public:
  KeyringSession() = default;
  ~KeyringSession();
  KeyringSession(const KeyringSession&) = delete;
  KeyringSession& operator=(const KeyringSession&) = delete;

  // Empty once both answer; else what failed.
  std::string start();
  // Ends the keyring's daemon alone: the bus stays with nothing answering.
  void stopKeyring();
  // A new daemon over the same keyring files, unlocked again: empty, or
  // what failed.
  std::string restartKeyring();
  // Locks the login keyring as the desktop does when the user locks it.
  bool lockKeyring() const;

  const std::string& home() const { return m_home; }
  const std::string& busAddress() const { return m_busAddress; }

 private:
  std::string startBus();
  std::string startKeyring();
  bool secretsAnswer() const;

  std::string m_home;
  std::string m_busAddress;
  pid_t m_bus = -1;
  pid_t m_keyring = -1;
};

}  // namespace keyring_test
