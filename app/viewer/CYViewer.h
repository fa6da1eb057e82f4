#pragma once
// The screen of one running remote session. It shows the connection's
// renderer in a view with the bottom panel laid over it, binds itself to
// the connection's events and drives the renderer's overlays from them
// (cursor, reconnect and display-sleep screens, connection info, docks,
// bell), keeps the renderer's active area clear of the safe-area insets,
// the panel and the on-screen keyboard, and tells a connection that can
// resize its remote desktop how large that area is. The connection flow
// creates it once the login succeeded, pauses and resumes its drawing with
// the application, asks it for a thumbnail and stops it. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/connection/CYRemoteConnection.h"
#include "app/connection/CYRemoteConnectionInfo.h"
#include "app/settings-ui/CYSettingsControllerDelegate.h"
#include "app/settings/RFBServerSettings.h"
#include "app/viewer/CYExtKeyboardView.h"
#include "app/viewer/CYViewerClipboard.h"
#include "app/viewer/CYViewerContainerView.h"
#include "app/viewer/CYViewerPanel.h"
#include "app/viewer/CYViewerRendererMetalView.h"
#include "app/viewer/MCYBluetoothMouse.h"
#include "app/viewer/MCYPhysicalKeyboardDelegate.h"
#include "app/viewer/MCYSessionScreenOwner.h"
#include "foundation/ZData.h"
#include "foundation/ZGeometry.h"
#include "foundation/ZNotificationCenter.h"
#include "foundation/ZResourceLoader.h"
#include "foundation/ZTimer.h"
#include "graphics2d/ZBitmap.h"
#include "platform/UIKit/UIDrawsContent.h"
#include "platform/UIKit/UITextField.h"
#include "platform/UIKit/UITransitionCoordinator.h"
#include "platform/UIKit/UIViewController.h"

class CYGLRenderer;
class MCYTabletEvents;
class MCYViewResize;

class CYViewer final : public UIViewController,
                       public MUIContentContainer,
                       public MCYViewerRendererViewDelegate,
                       public MCYBluetoothMouseManagerDelegate,
                       public MCYBluetoothMouseDelegate,
                       public MCYPhysicalKeyboardDelegate,
                       public MUITextFieldDelegate,
                       public MCYExtKeyboardViewDelegate,
                       public MCYSettingsControllerDelegate {
 public:
  static constexpr char kClassName[] = "CYViewer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYViewer, UIViewController, MUIContentContainer, MCYViewerRendererViewDelegate,
                      MCYBluetoothMouseManagerDelegate, MCYBluetoothMouseDelegate, MCYPhysicalKeyboardDelegate,
                      MUITextFieldDelegate, MCYExtKeyboardViewDelegate, MCYSettingsControllerDelegate>(this, name);
  }

  // The scene's root controller gives the sizes; it may be null (the main
  // screen's then).
  static ZSmartPtr<CYViewer> create(CYRemoteConnection* connection, CYRemoteConnectionInfo* info,
                                    UIViewController* sceneRoot);
  ~CYViewer() override;

  // --- Sizes, for the flow too before a viewer exists.
  static constexpr int64_t viewerPanelHeightNoIphoneX() { return 40; }
  // 60 on a device with a home indicator.
  static int64_t viewerPanelHeight();
  // (a, b) fitted into (c, d) with integer sides; 0 for a zero divisor.
  static ZIntSize fitInto(ZIntSize size, ZIntSize box);
  // The frame buffer fitted into the scene's area above the panel, in pixels
  // on a retina screen.
  static ZIntSize initialSizeForFramebufferSize(ZIntSize frameBufferSize, UIViewController* sceneRoot);
  // The scene's area in points, less the insets and the panel.
  static ZIntSize viewerSizeWithSettings(RFBServerSettings* settings, UIViewController* sceneRoot);
  // Orientation 1 and 2 portrait, others landscape; points on a tablet,
  // pixels elsewhere.
  static ZIntSize fullscreenSizeForOrientation(int64_t orientation, RFBServerSettings* settings);
  static ZSize deviceSizeInOrientation(int64_t orientation);
  static ZIntSize deviceSizeInOrientationRetina(int64_t orientation);
  static bool isPortrait(int64_t orientation) { return orientation == 1 || orientation == 2; }

  // --- The flow.
  // Held weakly: the owner holds the screen.
  void setDispatcher(MCYSessionScreenOwner* owner) { m_owner = UIWeakPtr<MCYSessionScreenOwner>(owner); }
  ZSmartPtr<CYRemoteConnection> connection() const { return m_connection; }
  ZSmartPtr<CYRemoteConnectionInfo> info() const { return m_connectionInfo; }
  // The user closes the session: the owner is asked to stop.
  void close();
  // Cancels the timers and delayed calls; the completion runs once the
  // keyboard is down. Neither disconnects nor releases the renderer.
  void stop(std::function<void()> completion);
  bool isStopped() const { return m_stopped; }
  void pauseRender();
  void resumeRender();
  bool isRenderPaused() const { return !m_view->isRenderingEnabled(); }
  // The remote picture fitted into the size (0 × 0: at the on-screen
  // resolution), as PNG; null without a picture or when encoding fails.
  ZSmartPtr<ZData> generateThumbnail(ZIntSize size);
  // The viewer on screen, or null.
  static ZSmartPtr<CYViewer> currentViewer();

  // --- Overlays and resources.
  void showTooltip(ZString* text, bool autohide = true);
  void hideTooltip(bool animated = true);
  void updateCursorState();
  void toggleConnInfo();
  void updateConnectionInfo();
  bool isConnInfoShown() const { return m_connectionInfoTimer != nullptr; }
  void takeScreenshot();
  void disableControls();
  void enableControls();
  void updateDockImages(const ZString* hostOS);
  // Where resources come from: the registry's resource loader until one is
  // set (null: back to it).
  static void setResources(ZResourceLoader* loader);
  // The name with "@2x" before its extension on a retina screen, or "@ipad"
  // on a tablet below that, when such a file exists; else the plain name;
  // null when neither does.
  static ZSmartPtr<ZString> pathToResourceForName(const char* name);
  static ZSmartPtr<ZBitmap> loadImageWithName(const char* name);
  bool isReconnecting() const { return m_isReconnect; }
  bool isAppleScreenLocked() const { return m_isAppleScreenLocked; }
  bool isCursorHidden() const { return m_isCursorHidden; }
  uint32_t bellSoundID() const { return m_bellSoundID; }
  // The dock pictures last chosen: left, right, down and the fourth.
  const std::array<std::string, 4>& dockImageNames() const { return m_dockNames; }

  // --- Layout.
  void loadView() override;
  void adjustSizeAnimated(bool animated, bool keepPosition, bool rotate);
  void adjustSize(ZSize size, bool animated, bool keepPosition, bool rotate);
  void updateSize();
  void enterFullscreen();
  void exitFullScreen();
  void viewWillTransitionToSize(const ZSize& size, UIViewControllerTransitionCoordinator* coordinator) override;
  // The Metal view laid out at a new size: the area is placed again.
  void rendererViewLayoutChanged(CYViewerRendererMetalView* view, const ZRect& bounds) override;
  // Where the desktop is drawn, in the container's points.
  const ZRect& activeArea() const { return m_activeArea; }
  CYViewerPanel* bottomPanel() const { return m_toolbar.get(); }
  // The panel above the system keyboard.
  CYViewerPanel* keyboardPanel() const { return m_keyboardToolbar.get(); }
  CYViewerRendererMetalView* rendererView() const { return m_view.get(); }
  UITextField* textField() const { return m_textField.get(); }
  bool isToolbarHidden() const { return m_isToolbarHidden; }
  bool isRotating() const { return m_isRotating; }
  bool isKeyboardFrameActive() const { return m_isKeybFrameActive; }

  // --- The panels.
  // A bottom panel, or with noSafeArea the one above the keyboard: with the
  // settings button when the session has live settings to show.
  ZSmartPtr<CYViewerPanel> newPanel(bool noSafeArea);
  // The panel's presses go to panelKeyEvent.
  void reassignActions(CYViewerPanel* panel);

  // --- The in-session settings sheet and actions.
  // The sheet over the paused session, as a popover on the settings button.
  void showSettings();
  // The actions the sheet offers now, each key mapped to true; the sheet
  // always offers "disconnect" besides.
  ZSmartPtr<ZDictionary> settingsActionModel();
  void settingsControllerDidFinish(CYSettingsController* editor) override;
  void settingsControllerDidCancel(CYSettingsController* editor) override;
  void settingsControllerButton(CYSettingsController* editor, ZString* key) override;
  // A tap outside the popover closed it: the edits are dropped.
  void settingsControllerDidDismiss();

  // --- Pointer, touch, scroll, pencil and mouse input.
  // Right/middle mode values (the Metal view's).
  static constexpr int32_t kRightMiddleNormal = CYViewerRendererMetalView::kRightMiddleNormal;
  static constexpr int32_t kRightMiddleRight = CYViewerRendererMetalView::kRightMiddleRight;
  static constexpr int32_t kRightMiddleMiddle = CYViewerRendererMetalView::kRightMiddleMiddle;
  // The panel's "rightmiddle" item: normal, right, middle, normal again.
  void rightMiddleClickItem();
  void resetRightMiddle();
  int32_t rightMiddleMode() const { return m_rightMiddleMode; }
  bool isRightMiddleSelected() const { return m_rightMiddleMode != kRightMiddleNormal; }
  // The panel's "touchpad_mode" item: toggles and stores the mode.
  void touchpadModeItem();
  void updateTouchpadMode();
  bool isTouchpadModePressed() const { return m_isTouchpadModePressed; }
  uint8_t buttonState() const { return m_buttonState; }
  bool isVisualizingClicks() const { return m_isVisualizingClicks; }
  void setVisualizingClicks(bool on) { m_isVisualizingClicks = on; }
  // A hardware wheel from the application object: accelerated and
  // non-accelerated deltas.
  void didReceiveScrollEvent(ZPoint accelerated, ZPoint nonAccelerated) override;
  MCYBluetoothMouseManager* mouseManager() const { return m_mouseManager.get(); }
  MCYBluetoothMouse* mouse() const { return m_mouse.get(); }

  // --- The clipboard: kept in step with the pasteboard, sent and fetched
  // by the user's keys and actions.
  CYViewerClipboard* clipboard() const { return m_clipboard.get(); }

  void rendererViewLeftClick(CYViewerRendererMetalView*, ZIntPoint point) override;
  void rendererViewRightClick(CYViewerRendererMetalView*, ZIntPoint point, bool usingToolbar) override;
  void rendererViewMiddleClick(CYViewerRendererMetalView*, ZIntPoint point, bool usingToolbar) override;
  void rendererViewScrollUp(CYViewerRendererMetalView*, ZIntPoint point, int64_t times) override;
  void rendererViewScrollDown(CYViewerRendererMetalView*, ZIntPoint point, int64_t times) override;
  void rendererViewScrollLeft(CYViewerRendererMetalView*, ZIntPoint point, int64_t times) override;
  void rendererViewScrollRight(CYViewerRendererMetalView*, ZIntPoint point, int64_t times) override;
  void rendererViewDockBounce(CYViewerRendererMetalView*, int32_t edge) override;
  void rendererViewScaleChange(CYViewerRendererMetalView*, double scale) override;
  void rendererViewMoveCursor(CYViewerRendererMetalView*, ZIntPoint point) override;
  void rendererViewMouseButton(CYViewerRendererMetalView*, int32_t button, ZIntPoint point, bool pressed,
                               bool physicalMouse) override;
  void rendererViewPenEvent(CYViewerRendererMetalView*, int32_t phase, ZIntPoint point, double force, double altitude,
                            double azimuth) override;

  void bluetoothManagerStateChanged(MCYBluetoothMouseManager* manager) override;
  void bluetoothManagerDiscovered(MCYBluetoothMouseManager* manager, MCYBluetoothMouse* mouse) override;
  void bluetoothManagerConnected(MCYBluetoothMouseManager* manager, MCYBluetoothMouse* mouse) override;
  void bluetoothManagerFailedToConnect(MCYBluetoothMouseManager* manager, MCYBluetoothMouse* mouse) override;
  void bluetoothManagerLost(MCYBluetoothMouseManager* manager, MCYBluetoothMouse* mouse) override;
  void bluetoothMouseMoved(MCYBluetoothMouse* mouse, int32_t dx, int32_t dy) override;
  void bluetoothMouseButton(MCYBluetoothMouse* mouse, int32_t button, bool pressed) override;
  void bluetoothMouseWheel(MCYBluetoothMouse* mouse, int32_t amount) override;
  void bluetoothMouseTouchBegan(MCYBluetoothMouse* mouse, ZPoint point) override;
  void bluetoothMouseTouchMoved(MCYBluetoothMouse* mouse, ZPoint point) override;
  void bluetoothMouseTouchEnded(MCYBluetoothMouse*, ZPoint) override {}
  void bluetoothMouseTouchCancelled(MCYBluetoothMouse*) override {}

  // --- Keyboard input: the hidden field's changes typed as BackSpaces and
  // text, the panels' and the extended keyboard's named keys, the modifier
  // latches and the hardware keyboard's keys as keysyms with their repeat.
  // Nothing is typed while the connection reconnects.
  // The field's editing-changed action.
  void textFieldValueChanged(UITextField* field);
  bool textFieldShouldReturn(UITextField* field) override;
  void textFieldDidBeginEditing(UITextField* field) override;
  void textFieldDidEndEditing(UITextField* field) override;
  // The field back to its one space, with nothing sent.
  void resetTextField();
  // The text typed in the current input mode's language; the result code.
  int32_t sendUnicodeString(ZString* text);
  void showKeySendFailedTooltip();
  const ZSmartPtr<ZString>& previousText() const { return m_previousText; }
  bool isIgnoringEntry() const { return m_isIgnoringEntry; }

  // The field is the first responder: a keyboard types into it.
  bool isKeyboardActive() const;
  // The system keyboard, the extended one, or none.
  void toggleKeyboard();
  void toggleExtKeyboard();
  bool isSystemKeyboardChosen() const { return m_isKeyboard; }
  bool isExtKeyboardChosen() const { return m_isExtKeyboard; }
  // Made on first use, in the frame for the orientation.
  CYExtKeyboardView* extKeyboard();
  // The main screen's width across (its height in landscape), 250 points
  // high on a tablet and 150 on a phone.
  static ZRect extKeybFrame(int64_t orientation);
  // Puts the keyboard away: 0 when none was up, 1 the system one, 2 the
  // extended one; restoreKeyboard brings that one back.
  int32_t hideKeyboard();
  void restoreKeyboard(int32_t keyboard);
  void activateTextField();
  void deactivateTextField();
  bool disablesAutomaticKeyboardDismissal() const { return false; }

  // The modifier latches, each mirrored to the connection by name.
  enum class Modifier : int32_t {
    kShift,
    kShiftRight,
    kAlt,
    kAltRight,
    kCtrl,
    kCtrlRight,
    kCmd,
    kCmdRight,
    kWin,
    kWinRight
  };
  static constexpr size_t kModifierCount = 10;
  // Toggles the latch; with the flag a tooltip tells a latch that is now set.
  void toggleModifier(Modifier modifier, bool showTooltip);
  bool isModifierLatched(Modifier modifier) const { return m_latches[static_cast<size_t>(modifier)]; }
  // Unlatches the left-hand latches that are set; the right-hand ones stay.
  void releaseModifiers();
  // Selects, or not, the panel button of the tag.
  void setItemState(bool selected, const ZString* tag);

  // A key of a panel: a keyboard switch, a mode, a modifier or a key name.
  void panelKeyEvent(const ZString* tag);
  void extKeyboardViewKeyPressed(CYExtKeyboardView* view, const ZString* key) override;

  // A hardware key from the application object; always false, so the
  // toolkit handles the key as well.
  bool didReceivePhysicalKeyboardEvent(bool keyDown, uint32_t keyCode, uint32_t flags,
                                       const ZString* charsWithModifiers, const ZString* charsWithoutModifiers,
                                       const ZString* charsWithShift) override;
  // One key going down or up as its keysym.
  void handleHWKeyEvent(uint32_t keyCode, bool down, ZString* chars);
  // The held key up and down again, then again after the repeat interval.
  void hwKeyRepeat();
  void cancelHWKeysRepeat();
  void turnOnInput();

  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  bool prefersStatusBarHidden() const { return true; }

 private:
  CYViewer(CYRemoteConnection* connection, CYRemoteConnectionInfo* info, UIViewController* sceneRoot);

  void attachRenderer();
  template <class List, class Handler>
  void bind(List& list, Handler handler);
  void bindEvents();
  void observeKeyboard();
  void cursorBitmapUpdated(ZBitmap* bitmap, ZIntPoint hotSpot, double scale);
  void settingsChanged();
  void bell();
  void willReconnect(ZString* reason);
  void didReconnect();
  void displaySleepChanged(bool sleeping);
  void appSettingChanged(ZNotification* notification);
  void rdpPrinterJobData(ZNotification* notification);
  void applyCursorScale();
  // Runs the sheet's action once it has gone.
  void performSettingsAction(const ZString* key);
  void setScreenLocked(bool locked);
  void closeSettings(bool save, CYSettingsController* editor);

  // Pointer input.
  void createMouseManager();
  void detachMouse();
  void restartMouseDiscovery();
  void handleMouseButton(int32_t button, ZIntPoint point, bool pressed, bool animate);
  void updateScale(double scale);
  void pencilEmulateMouse(int32_t phase, ZIntPoint point);
  void sendVerticalScroll(ZIntPoint point, int64_t amount);

  // Keyboard input.
  void setUpTextField();
  void updateKeyboardButtons();
  void makeFieldWindowKey();
  bool isMacHost();
  void toggleHardwareModifier(Modifier modifier, bool down);

  void keyboardWillShow(ZNotification* notification);
  void keyboardWillHide(ZNotification* notification);
  void keyboardDidHide(ZNotification* notification);
  void hideToolbarAnimated();
  void showToolbarAnimated();
  UIEdgeInsets safeAreaInsets() const;
  void setPanelHidden(bool hidden);

  ZSmartPtr<CYRemoteConnection> m_connection;
  ZSmartPtr<CYRemoteConnectionInfo> m_connectionInfo;
  MCYViewResize* m_viewResize = nullptr;
  MCYTabletEvents* m_tabletEvents = nullptr;
  ZSmartPtr<MCYBluetoothMouseManager> m_mouseManager;
  ZSmartPtr<MCYBluetoothMouse> m_mouse;
  ZPoint m_mouseTouchBegan{0, 0};
  double m_mouseZoomInitial = 1;
  uint8_t m_buttonState = 0;
  int32_t m_rightMiddleMode = kRightMiddleNormal;
  bool m_isTouchpadModePressed = true;
  bool m_isVisualizingClicks = true;
  bool m_isObserving = false;
  UIWeakPtr<UIViewController> m_sceneRoot;
  UIWeakPtr<MCYSessionScreenOwner> m_owner;
  ZSmartPtr<CYGLRenderer> m_renderer;
  ZSmartPtr<CYViewerRendererMetalView> m_view;
  ZSmartPtr<CYViewerContainerView> m_container;
  ZSmartPtr<CYViewerPanel> m_toolbar;
  ZSmartPtr<CYViewerPanel> m_keyboardToolbar;
  ZSmartPtr<UITextField> m_textField;
  ZSmartPtr<ZBitmap> m_tooltipBackground;
  uint32_t m_bellSoundID = 0;
  ZSmartPtr<ZTimer> m_connectionInfoTimer;
  ZSmartPtr<CYViewerClipboard> m_clipboard;
  std::function<void()> m_disconnectCompletion;
  ZSmartPtr<ZObject> m_notificationObserver;
  std::array<std::string, 4> m_dockNames;
  ZRect m_keybFrame;
  ZRect m_activeArea;
  int64_t m_currentOrientation = 1;
  bool m_isCursorHidden = false;
  bool m_isAppleCursorHidden = false;
  bool m_isAppleScreenLocked = false;
  bool m_isReconnect = false;
  // Which keyboard the settings sheet took down (hideKeyboard).
  int32_t m_savedKeybState = 0;
  bool m_isKeybFrameActive = false;
  bool m_isToolbarHidden = false;
  bool m_needsAdjustSize = false;
  bool m_isRotating = false;
  bool m_stopped = false;

  // Keyboard input.
  ZSmartPtr<ZString> m_previousText;
  ZSmartPtr<CYExtKeyboardView> m_extKeyboard;
  std::array<bool, kModifierCount> m_latches{};
  int32_t m_hwKeyKeycode = 0;
  ZSmartPtr<ZString> m_hwKeyChars;
  bool m_isIgnoringEntry = false;
  bool m_isKeyboard = false;
  bool m_isExtKeyboard = false;
  bool m_isKeybToggleState = false;
  bool m_isKeybActive = false;
  bool m_isKeybInBecomeFR = false;
  bool m_isKeybInResignFR = false;
};
