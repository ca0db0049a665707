#pragma once

// Registers the shell's screens (menus, sign-in and accounts, settings) under their storyboard
// identifiers and its nibs under their names. The application and the tests call it once before
// any screen opens another.
void registerShellScreens();
