// System tests and services of the tool units: the platform family tests, the one-message peek that keeps
// the program responsive during long work, and opening a registry key's access list from a fixed SDDL text.
#pragma once

#include <QString>

#include "os/Registry.h"

namespace SystemTools {

// The SDDL text that opens the product key: full access, inherited by subkeys, for Guests, Anonymous,
// Authenticated Users, Users, Local System and Administrators.
extern const QString kOpenKeySddl;

// This platform stands in for the NT family from version 6 (Vista) on: IsWinNT is true, IsWindowsNT6 is
// true when "at least" is asked and false for "exactly 6.0".
bool IsWinNT();
bool IsWindowsNT6(bool atLeast);

// Lets the window system repaint what changed without taking any input or timer event, so that long work
// on the user-interface thread stays visible; with allowYield the thread also yields its time slice.
void PeekOneMessage(bool allowYield);

// Replaces the key's access list by kOpenKeySddl. False when the text cannot be converted or the key
// refuses the list.
bool GrantRegistryKeyAccess(HKEY key);

}  // namespace SystemTools
