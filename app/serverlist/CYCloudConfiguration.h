#pragma once
// The cloud service this build talks to unless a setting names another
// (CYServerList::setCloudURL). One place for it, so a build for a real
// service changes this file alone; the domain here is a placeholder that
// resolves nowhere, and tests always hand in the loopback service's URL.

inline constexpr char kCYDefaultCloudURL[] = "https://cloud.calyra.invalid/api/";
