// What main does as the phone platform around the application: the key window with the slide
// navigation controller, the application delegate's launch, the end on a signal, and (`make run`)
// the SMS and push service peers.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/app_delegate.h"
#include "platform/ui/window.h"

using AppLog = std::function<void(const std::string&)>;

// The key window, its initial controller a slide navigation controller whose root is the screen
// registered as "LoginViewController" (an empty stack while none is registered), set up as the
// menus want it.
std::shared_ptr<ui::Window> makeKeyWindow(const AppLog& log);

// Makes the application delegate (the caller owns it; the application holds it weakly), gives it
// the camera SDK's initialiser when the camera client is built, and runs its launch.
std::shared_ptr<AppDelegate> launchApplication(const AppLog& log);

// Tells the application it terminates, then calls stop once the push requests that started have
// ended, or after 2 s at the latest.
void terminateApplication(const AppLog& log, std::function<void()> stop);

// `make run`: the SMS and push service peers on the ports of the build's service URLs, each only
// when its URL is a loopback address (a port already taken is logged). Destroying the result
// stops them.
std::shared_ptr<void> startServicePeers(const AppLog& log);
