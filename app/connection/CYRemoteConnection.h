#pragma once
// The abstract remote session every protocol session derives from (VNC, RDP,
// VELA). It owns what every session shares (the mutex, a private copy of the
// computer's settings, the credentials, the cursor state, the transport
// connector, the renderer and thirteen event lists) and selects the
// connection class for a settings record through the class registry.
//
// The screens call every operation from the main thread except the session
// thread's own work; the session thread fires the event lists while it holds
// the mutex, and stop empties them under the same mutex, so nothing reaches
// a screen after a stop.
//
// Protocol-specific abilities are interfaces reached by castTo with their
// names; the base offers MCYRemoteConnectionInfo (the statistics
// dictionary).

#include <cstdint>

#include "app/connection/CYEventList.h"
#include "app/connection/CYKeymap.h"
#include "app/connection/CYRemoteConnector.h"
#include "app/screen/MCYPRenderer.h"
#include "app/settings/CYCommonCredential.h"
#include "app/settings/RDGServerSettings.h"
#include "app/settings/RFBServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZGeometry.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZResult.h"
#include "foundation/ZStream.h"
#include "foundation/ZString.h"
#include "graphics2d/ZBitmap.h"
#include "network/ZSocket.h"

// The statistics of a running session (connectionInfo); the connection's
// primary object is the connection itself.
class MCYRemoteConnectionInfo : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYRemoteConnectionInfo";
  using InterfaceParent = MObject;

  virtual ZSmartPtr<ZDictionary> connectionInfo() = 0;
};

// What setup takes. The bridge fills the settings, credential, SSH server,
// RD gateway and flags; options and extra object may stay empty.
class CYRemoteConnectionInitArgs : public ZObject {
 public:
  static constexpr char kClassName[] = "CYRemoteConnectionInitArgs";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYRemoteConnectionInitArgs, ZObject>(this, name); }

  static ZSmartPtr<CYRemoteConnectionInitArgs> create(RFBServerSettings* settings, CYCommonCredential* credential,
                                                      SSHServerSettings* sshServer, RDGServerSettings* gateway,
                                                      ZDictionary* options, uint32_t flags, ZObject* extra);

  RFBServerSettings* settings() const { return m_settings.get(); }
  CYCommonCredential* credential() const { return m_credential.get(); }
  SSHServerSettings* sshServer() const { return m_sshServer.get(); }
  RDGServerSettings* gateway() const { return m_gateway.get(); }
  ZDictionary* options() const { return m_options.get(); }
  uint32_t flags() const { return m_flags; }
  ZObject* extra() const { return m_extra.get(); }

 private:
  CYRemoteConnectionInitArgs() = default;

  ZSmartPtr<RFBServerSettings> m_settings;
  ZSmartPtr<CYCommonCredential> m_credential;
  ZSmartPtr<SSHServerSettings> m_sshServer;
  ZSmartPtr<RDGServerSettings> m_gateway;
  ZSmartPtr<ZDictionary> m_options;
  uint32_t m_flags = 0;
  ZSmartPtr<ZObject> m_extra;
};

class CYRemoteConnection : public ZObject, public MCYRemoteConnectionInfo {
 public:
  static constexpr char kClassName[] = "CYRemoteConnection";
  ZClassName className() const override { return kClassName; }
  // Itself for its own name; MCYRemoteConnectionInfo (and MObject) give the
  // info interface. Subclasses test their own name, then this, then their
  // interfaces.
  void* castTo(ZClassName name) override;

  // Bits of the flags word the base reads.
  static constexpr uint32_t kFlagClipboardAllowed = 1u << 0;
  static constexpr uint32_t kFlagBit1 = 1u << 1;
  static constexpr uint32_t kFlagFileTransferAllowed = 1u << 2;
  static constexpr uint32_t kFlagNoClipboardAutoSync = 1u << 7;
  static constexpr uint32_t kFlagBit9 = 1u << 9;
  static constexpr uint32_t kFlagNoConnectionInfo = 1u << 19;

  // The event lists' signatures: the firing connection first.
  using ResultEvent = CYEventList<CYRemoteConnection*, ZResultValue>;
  using PlainEvent = CYEventList<CYRemoteConnection*>;
  using ProgressEvent = CYEventList<CYRemoteConnection*, int32_t>;
  using SizeEvent = CYEventList<CYRemoteConnection*, ZIntSize>;
  using PointEvent = CYEventList<CYRemoteConnection*, ZIntPoint>;
  using CursorBitmapEvent = CYEventList<CYRemoteConnection*, ZBitmap*, ZIntPoint, double>;
  using BoolEvent = CYEventList<CYRemoteConnection*, bool>;
  using TextEvent = CYEventList<CYRemoteConnection*, ZString*>;

  // The first registered connection class that accepts the settings, set
  // up with the arguments; null when none does.
  static ZSmartPtr<CYRemoteConnection> createForSettings(CYRemoteConnectionInitArgs* args);
  // Implementation number index of "CYRemoteConnection", new; null past the
  // last.
  static ZSmartPtr<CYRemoteConnection> createImplementation(uint64_t index);

  // --- The operations, in the order of the contract.
  // Called once, before anything else: keeps a private copy of the settings
  // and the records, and creates the connector.
  virtual void setup(CYRemoteConnectionInitArgs* args);
  virtual bool usesPCKeyboard() { return true; }
  virtual int32_t sendKeyEvent(uint32_t keysym, bool down, int32_t keyboardType, int32_t keyCode) = 0;
  virtual bool isStopped() = 0;
  // Empties the thirteen lists; a subclass empties its interfaces' lists
  // first, then calls this.
  virtual void disconnectCallbacks();
  virtual bool canHandleSettings(RFBServerSettings* settings) = 0;
  // Idempotent: stops the connector, the thread and every list.
  virtual void stop() = 0;
  virtual void start() = 0;
  virtual void continueSession() = 0;
  virtual void pause() = 0;
  virtual int32_t resume() = 0;
  virtual void setRenderer(MCYPRenderer* renderer);
  virtual int32_t applySettings(RFBServerSettings* settings) = 0;
  virtual ZSmartPtr<RFBServerSettings> currentSettings() = 0;
  virtual int32_t sendPointerEvent(uint32_t buttonMask, int64_t x, int64_t y, bool isClick) = 0;
  virtual int32_t sendScroll(int64_t x, int64_t y, int32_t flags, float deltaX, float deltaY) = 0;
  virtual int32_t sendText(ZString* text, ZString* keyboardLayout) = 0;
  virtual int32_t typeKeysym(uint32_t keysym, ZString* characters, bool down, bool charactersHandled) = 0;
  virtual ZSmartPtr<ZString> errorMessage() = 0;
  virtual bool isObserving() = 0;
  virtual bool supportsHorizontalScroll() = 0;
  virtual bool supportsExtendedInput() = 0;
  // sendPointerEvent with isClick set.
  virtual int32_t click(uint32_t buttonMask, int64_t x, int64_t y);
  // The key map's sequence for a key name ("enter", "copy", "F5") in the
  // layout, pressed in order and released in reverse; -1 for an unknown name.
  virtual int32_t sendNamedKey(ZString* name, ZString* keyboardLayout);
  // An Android key code (0: the Linux scan code instead) typed through
  // typeKeysym; -1 for a key without a keysym.
  virtual int32_t sendAndroidKey(int32_t androidKeyCode, int32_t scanCode, ZString* characters, bool down);
  // The user's on-screen modifier buttons ("modifier_shift", "modifier_ctrl",
  // ...): the remote side is made to hold exactly the keys of the pressed
  // names; -1 for a name the key map does not know.
  virtual int32_t setModifierPressed(ZString* name, bool pressed);
  virtual int32_t setPressedModifiers(ZArray* names);
  // force: one caps-lock event in the direction down, the stored state left
  // alone (a hardware key). Otherwise a press-release pair when locked
  // differs from the stored state.
  virtual int32_t setCapsLock(bool down, bool locked, bool force);
  // Pointer moves that reveal the remote Dock or a hidden edge bar: 0 top,
  // 1 left, 3 bottom, anything else right.
  virtual int32_t movePointerToEdge(int32_t edge);
  virtual int32_t setRemoteScale(double scale) { return kZResultFail; }
  virtual int32_t reservedOperation() { return kZResultFail; }
  virtual ZSmartPtr<ZBitmap> cursorBitmap();
  virtual ZIntPoint cursorPosition();
  virtual ZIntPoint cursorHotspot();
  virtual bool hasActiveFileTransfer() { return false; }
  // Releases every key this connection holds down on the remote side and
  // forgets the pressed modifiers.
  virtual void releaseAllKeys();
  // A copy of the pressed modifier names, in the order they were pressed.
  virtual ZSmartPtr<ZArray> pressedModifiers();
  ZSmartPtr<ZDictionary> connectionInfo() override { return nullptr; }
  virtual ZSmartPtr<MCYPRenderer> renderer();

  double cursorScale();
  bool isClipboardAllowed();
  bool hasFlagBit1();
  bool isFileTransferAllowed();
  bool isClipboardAutoSyncAvailable();
  bool hasNoFlagBit9();
  uint32_t flags();

  // Keys that do not type a character (space, the editing, cursor and
  // function keys); a session types these as key events, never as text.
  static bool isSpecialKeysym(uint32_t keysym);

  // The caller holds the mutex for these four.
  // Presses the sequence's keysyms in order and releases them in reverse;
  // keysyms already held (a modifier the user holds) are neither pressed
  // nor released, and a nested sequence is typed whole in its place. -1 for
  // an empty sequence; otherwise the first failure, or 0.
  int32_t sendKeySequence(const ZArray* sequence);
  bool isModifierPressed(const ZString* name);
  // Any of Alt, Control, Windows or Command, left or right; Shift does not
  // count.
  bool isAnyModifierPressed();
  int32_t syncPressedModifiers();

  // Writes the peer's hardware address, when the ARP table knows it, into
  // the settings copy as "macAddress"; silent otherwise.
  void storePeerMacAddress(const ZSocketAddress* peer);
  // "TCP", "UDP" or "Relay" for a cloud link; null otherwise.
  ZSmartPtr<ZString> transportName();
  // The socket beneath a stream, through any layered streams; null when the
  // chain ends elsewhere.
  static ZSmartPtr<ZSocket> findSocketInputStream(ZInputStream* stream);

  ZSmartPtr<RFBServerSettings> settings();
  ZSmartPtr<CYRemoteConnector> connector();
  ZSmartPtr<ZObject> connectionInfoReporter();

  // --- The thirteen event lists, in member order.
  ResultEvent& error() { return m_error; }
  ResultEvent& authResult() { return m_authResult; }
  ProgressEvent& framebufferProgress() { return m_framebufferProgress; }
  PlainEvent& didValidateFramebuffer() { return m_didValidateFramebuffer; }
  SizeEvent& didChangeDisplayConfig() { return m_didChangeDisplayConfig; }
  PointEvent& didChangePointerPosition() { return m_didChangePointerPosition; }
  CursorBitmapEvent& didUpdateCursorBitmap() { return m_didUpdateCursorBitmap; }
  BoolEvent& cursorStateChanged() { return m_cursorStateChanged; }
  PlainEvent& settingsChanged() { return m_settingsChanged; }
  PlainEvent& didReceiveBell() { return m_didReceiveBell; }
  TextEvent& willReconnect() { return m_willReconnect; }
  PlainEvent& didReconnect() { return m_didReconnect; }
  PlainEvent& fileClientReady() { return m_fileClientReady; }

 protected:
  CYRemoteConnection();
  ~CYRemoteConnection() override = default;

  // Whether this connection holds the keysym down on the remote side; the
  // caller holds the mutex.
  bool isKeyPressed(uint32_t keysym) const;
  bool isAnyKeyPressed() const { return m_pressedKeys->count() > 0; }

  // Guards every member and the subclass's state.
  ZMutexInline m_mutex;
  ZSmartPtr<ZDictionary> m_options;
  ZSmartPtr<ZObject> m_extra;
  ZSmartPtr<RFBServerSettings> m_settings;
  ZSmartPtr<CYCommonCredential> m_credential;
  ZSmartPtr<SSHServerSettings> m_sshServer;
  ZSmartPtr<RDGServerSettings> m_gateway;
  // The modifier names the user holds (ZString, in the order pressed, each
  // once) and the keysyms held down on the remote side (ZNumber, each once).
  const ZSmartPtr<ZMutableArray> m_pressedModifiers;
  const ZSmartPtr<ZMutableArray> m_pressedKeys;
  const ZSmartPtr<CYKeymap> m_keymap;
  uint32_t m_flags = 0;
  ZIntPoint m_cursorPosition{-1, -1};
  ZSmartPtr<ZBitmap> m_cursorBitmap;
  ZIntPoint m_cursorHotspot{0, 0};
  double m_cursorScale = 1.0;
  // The last caps-lock state sent; the screens set it from the main thread
  // only.
  bool m_capsLock = false;
  ZSmartPtr<CYRemoteConnector> m_connector;
  ZSmartPtr<MCYPRenderer> m_renderer;
  // The optional connection-info reporter, created by name when a class
  // registers as "CYConnInfoGS" (none of this system does).
  ZSmartPtr<ZObject> m_connectionInfoReporter;

 private:
  bool hasFlag(uint32_t bit);
  // The keysym the key map holds for a modifier name on the remote keyboard,
  // or 0 when it has none.
  uint32_t modifierKeysym(const ZString* name);
  // Adds or removes one keysym of the pressed-key list.
  void markKeyPressed(uint32_t keysym, bool pressed);

  // Destroyed first, in reverse order, so their listeners go before the
  // members they might use.
  ResultEvent m_error;
  ResultEvent m_authResult;
  ProgressEvent m_framebufferProgress;
  PlainEvent m_didValidateFramebuffer;
  SizeEvent m_didChangeDisplayConfig;
  PointEvent m_didChangePointerPosition;
  CursorBitmapEvent m_didUpdateCursorBitmap;
  BoolEvent m_cursorStateChanged;
  PlainEvent m_settingsChanged;
  PlainEvent m_didReceiveBell;
  TextEvent m_willReconnect;
  PlainEvent m_didReconnect;
  PlainEvent m_fileClientReady;
};
