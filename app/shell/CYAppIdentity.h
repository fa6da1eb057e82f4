#pragma once
// The names the application is known by, to the system and to its own
// stored state: one place for the values the start-up, the connector and
// the scenes must agree on.

#include <string>

#include "foundation/ZSystemDirectories.h"

// The client identifier the cloud session announces.
inline constexpr char kCYClientIdentifier[] = "zo-diz";
// The user activity that opens a stored computer in a new window (its user
// info: "uid", "isSubsetting" and "options"), and the search-index items of
// stored computers, both named under the bundle identifier.
inline std::string cyOpenConnectionActivityType() { return std::string(kZBundleIdentifier) + ".openConnection"; }
inline std::string cyStoredComputerContentType() { return std::string(kZBundleIdentifier) + ".storedComputer"; }
inline constexpr char kCYActivityUIDKey[] = "uid";
inline constexpr char kCYActivityIsSubsettingKey[] = "isSubsetting";
inline constexpr char kCYActivityOptionsKey[] = "options";
// Quick actions on the icon: their type and the user-info key of the entry.
inline constexpr char kCYShortcutItemType[] = "cyserver";
inline constexpr char kCYShortcutItemUIDKey[] = "uid";
// The user-defaults key of the connect history, and the key older versions
// kept their computers under, removed at every launch.
inline constexpr char kCYConnectHistoryDefaultsKey[] = "connectHistory";
inline constexpr char kCYLegacyStoredServersKey[] = "storedServers";
// Posted after a successful passcode check.
inline constexpr char kCYNotificationMasterPasswordOK[] = "kNotificationMasterPasswordOK";
// The configuration every application scene gets, and its delegate class.
inline constexpr char kCYSceneConfigurationName[] = "bla";
inline constexpr char kCYSceneDelegateClassName[] = "CYScene13";
// The per-window scene of systems before scenes, created by this name.
inline constexpr char kCYSceneClassName[] = "CYScene";
// The page that tells what a version brings; the version is added as its
// "version" query value.
inline constexpr char kCYWhatsNewPage[] = "https://calyra.invalid/whatsnew";
// The user-defaults key of the bundle version whose What's New page was last
// closed.
inline constexpr char kCYWhatsNewVersionShownKey[] = "whatsNewVersionShown";
// Posted on the foundation's notification centre with the parameters of an
// accepted cloud login redirect.
inline constexpr char kCYGSGotAuthNotification[] = "kCYGSGotAuthNotification";
// The user activity of a search result, and its user-info key that names
// the stored computer's uid.
inline constexpr char kCYSearchableItemActionType[] = "com.apple.corespotlightitem";
inline constexpr char kCYSearchableItemActivityIdentifier[] = "kCSSearchableItemActivityIdentifier";
