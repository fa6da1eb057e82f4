#pragma once
// The app-settings stores over the user defaults (ZUserDefaults.h, on Linux
// the property-list file of ZUserDefaultsXDG).
//
// ZAppSettingsXDG, the shared store, keeps an in-memory copy of every value,
// taken from the user defaults when it is made, and writes every change
// through to them at once; reads are served from the copy. While its mirror is
// switched on and a cloud key-value store exists, it also writes to the cloud
// store, and values found there win on reading. Switching the mirror on
// neither copies nor merges: nothing in the application switches it on.
//
// ZAppSettingsLocalXDG reads and writes the user defaults directly.

#include "foundation/ZDictionary.h"
#include "http/ZAppSettings.h"

template <class T>
class ZClassRegistration;
class ZClassFactory;
class ZCloudKeyValueStore;
class ZNotification;
class ZUserDefaults;
class ZAppSettingsXDG;

// Carries the cloud store's change notices to the store it serves, for as
// long as it lives. The store owns it.
class ZAppSettingsXDGNotificationHandler : public ZObject {
 public:
  static constexpr char kClassName[] = "ZAppSettingsXDGNotificationHandler";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZAppSettingsXDGNotificationHandler, ZObject>(this, name); }

  // Observes the change notice of any cloud store from now on.
  static ZSmartPtr<ZAppSettingsXDGNotificationHandler> initWithAppSettings(ZAppSettingsXDG* settings);
  void didChangeExternally(ZNotification* notification);

 private:
  explicit ZAppSettingsXDGNotificationHandler(ZAppSettingsXDG* settings) : m_settings(settings) {}
  ~ZAppSettingsXDGNotificationHandler() override;

  // Not retained: the store owns the handler.
  ZAppSettingsXDG* const m_settings;
};

class ZAppSettingsXDG : public ZCloudAppSettings {
 public:
  static constexpr char kClassName[] = "ZAppSettingsXDG";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZAppSettingsXDG, ZCloudAppSettings>(this, name); }

  // Over those user defaults, finding the cloud store in that registry.
  static ZSmartPtr<ZAppSettingsXDG> create(ZUserDefaults* defaults, ZClassFactory* registry);

  ZSmartPtr<ZObject> objectForKey(const ZString* key) override;
  void setObjectForKey(ZObject* value, const ZString* key) override;
  void removeObjectForKey(const ZString* key) override;
  int32_t synchronize() override;

  bool isCloudAvailable() override;
  int32_t setCloudSyncEnabled(bool enabled) override;

 private:
  friend class ZClassRegistration<ZAppSettingsXDG>;
  friend class ZAppSettingsXDGNotificationHandler;

  // Over the shared user defaults and the shared registry.
  ZAppSettingsXDG();
  ZAppSettingsXDG(ZUserDefaults* defaults, ZClassFactory* registry);

  // The cloud store while mirroring, else null.
  ZCloudKeyValueStore* mirror() const { return m_cloudSyncEnabled ? m_cloudStore.get() : nullptr; }
  // Takes the cloud's value of a changed key into the copy and the defaults.
  void takeChangedKey(const ZString* key);

  const ZSmartPtr<ZUserDefaults> m_defaults;
  const ZSmartPtr<ZClassFactory> m_registry;
  ZSmartPtr<ZMutableDictionary> m_values;
  ZSmartPtr<ZCloudKeyValueStore> m_cloudStore;
  bool m_cloudSyncEnabled = false;
  ZSmartPtr<ZAppSettingsXDGNotificationHandler> m_handler;
};

class ZAppSettingsLocalXDG : public ZAppSettings {
 public:
  static constexpr char kClassName[] = "ZAppSettingsLocalXDG";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZAppSettingsLocalXDG, ZAppSettings>(this, name); }

  static ZSmartPtr<ZAppSettingsLocalXDG> create(ZUserDefaults* defaults);

  ZSmartPtr<ZObject> objectForKey(const ZString* key) override;
  void setObjectForKey(ZObject* value, const ZString* key) override;
  void removeObjectForKey(const ZString* key) override;
  int32_t synchronize() override;

 private:
  friend class ZClassRegistration<ZAppSettingsLocalXDG>;

  ZAppSettingsLocalXDG();
  explicit ZAppSettingsLocalXDG(ZUserDefaults* defaults) : m_defaults(defaults) {}

  const ZSmartPtr<ZUserDefaults> m_defaults;
};
