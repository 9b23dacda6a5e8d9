#pragma once

#include <string>

// The program folder as a GBK byte string ending with '/': the folder of the
// running executable. The programs themselves and the files shipped beside
// them are named by appending to it.
std::string GetAppDir();

// Tests point the program folder somewhere of their own (never at the test
// binary's folder). An empty text restores the real folder.
void SetAppDirOverride(const std::string& dir);

// True when the programs were installed into the system (a Debian package or
// `cmake --install`): the install leaves the marker file SYSTEM_INSTALL_MARKER
// beside them. Such programs are updated by the system's packages, never by
// our own upgrade programs.
bool IsSystemInstall();
inline const char* const SYSTEM_INSTALL_MARKER = "system-install";

// The folder for the user's own data (users/, Data/, downloaded upgrade
// files, stamps, logs), ending with '/'. The program folder while it is
// writable and not a system install, as the programs have always kept it;
// otherwise the XDG data folder ($XDG_DATA_HOME/tessary/, made with mode 0700).
std::string GetDataDir();

// The folder for saved settings ("Config.xml", "Registry.ini"): the program
// folder under the same rule, otherwise the XDG config folder
// ($XDG_CONFIG_HOME/tessary/, mode 0700).
std::string GetSettingsDir();

// Why the user's data or settings folder was not made (a folder above it
// lets another user put it elsewhere: LocalPeer::CheckParents), naming the
// folder in the way; empty when both are there or lie beside the programs.
std::string UserFolderProblem();

// The demo (`tessary --demo`) keeps its data and its settings in one folder
// of its own: from now on GetDataDir() and GetSettingsDir() name dir (ending
// with '/'), never the user's real folders. An empty text restores them.
void SetUserFolderOverride(const std::string& dir);
// True while that folder is set: the client then also leaves alone what the
// user's real client shares with no folder of ours (the print inbox, the
// desktop's autostart entry and keyring).
bool UsesOwnUserFolder();

// A read-only file shipped with the programs (the ring sound, templates), by
// its path relative to the program folder: beside the programs when it is
// there, otherwise in the shared data folder of the install
// (<prefix>/share/tessary/, the program folder being <prefix>/lib/tessary/);
// named beside the programs when neither holds it.
std::string GetShippedPath(const std::string& relative);
