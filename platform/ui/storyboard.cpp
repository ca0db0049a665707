/*
 * Keeps process-wide tables of factories for screens, initial screens and nibs, and makes objects
 * from them on request. Callers register a factory under a name first; a later lookup copies that
 * factory out, runs it and returns the result. One mutex guards the tables and the last error
 * text. Failures go through one helper that prints and stores the message, and the caller gets
 * null.
 */
#include "platform/ui/storyboard.h"

#include <iostream>
#include <map>
#include <mutex>

namespace ui {
namespace {

std::mutex registryMutex;
std::map<std::pair<std::string, std::string>, Storyboard::Factory> screens;
std::map<std::string, Storyboard::Factory> initials;
std::map<std::string, Nib::Factory> nibs;
std::string lastErrorText;

// Takes registryMutex itself, and a std::mutex must not be locked twice by one thread, so callers
// leave their own locked block before calling this.
void fail(std::string text) {
  std::cerr << "ui: " << text << "\n";
  std::lock_guard lock(registryMutex);
  lastErrorText = std::move(text);
}

}  // namespace

void Storyboard::registerViewController(const std::string& sb, const std::string& id, Factory f) {
  std::lock_guard lock(registryMutex);
  screens[{sb, id}] = std::move(f);
}

void Storyboard::registerInitialViewController(const std::string& sb, Factory f) {
  std::lock_guard lock(registryMutex);
  initials[sb] = std::move(f);
}

std::shared_ptr<Storyboard> Storyboard::storyboardWithName(const std::string& name) {
  {
    std::lock_guard lock(registryMutex);
    if (initials.count(name)) return std::make_shared<Storyboard>(name);
    for (auto& [key, f] : screens) {
      if (key.first == name) return std::make_shared<Storyboard>(name);
    }
  }
  fail("no storyboard named \"" + name + "\"");
  return nullptr;
}

std::shared_ptr<ViewController> Storyboard::make(const std::string& identifier, const Factory& f) {
  auto vc = f ? f() : nullptr;
  if (!vc) {
    fail("storyboard \"" + name_ + "\": the factory of \"" + identifier + "\" made nothing");
    return nullptr;
  }
  // shared_from_this needs this Storyboard to be owned by a shared_ptr, as those from
  // storyboardWithName are.
  vc->storyboard_ = shared_from_this();
  vc->storyboardIdentifier_ = identifier;
  return vc;
}

std::shared_ptr<ViewController> Storyboard::instantiateViewControllerWithIdentifier(const std::string& identifier) {
  Factory f;
  {
    std::lock_guard lock(registryMutex);
    auto it = screens.find({name_, identifier});
    // The factory is copied and run after the lock is released, so it may itself register or
    // instantiate screens without deadlock.
    if (it != screens.end()) f = it->second;
  }
  if (!f) {
    fail("storyboard \"" + name_ + "\" has no screen \"" + identifier + "\"");
    return nullptr;
  }
  return make(identifier, f);
}

std::shared_ptr<ViewController> Storyboard::instantiateInitialViewController() {
  Factory f;
  {
    std::lock_guard lock(registryMutex);
    auto it = initials.find(name_);
    if (it != initials.end()) f = it->second;
  }
  if (!f) {
    fail("storyboard \"" + name_ + "\" has no initial screen");
    return nullptr;
  }
  return make({}, f);
}

// Nib registrations stay; Nib::resetRegistry clears those.
void Storyboard::resetRegistry() {
  std::lock_guard lock(registryMutex);
  screens.clear();
  initials.clear();
  lastErrorText.clear();
}

std::string Storyboard::lastError() {
  std::lock_guard lock(registryMutex);
  return lastErrorText;
}

void Nib::registerNib(const std::string& name, Factory f) {
  std::lock_guard lock(registryMutex);
  nibs[name] = std::move(f);
}

bool Nib::exists(const std::string& name) {
  std::lock_guard lock(registryMutex);
  return nibs.count(name) > 0;
}

std::shared_ptr<View> Nib::instantiate(const std::string& name) {
  Factory f;
  {
    std::lock_guard lock(registryMutex);
    auto it = nibs.find(name);
    if (it != nibs.end()) f = it->second;
  }
  auto v = f ? f() : nullptr;
  // An unknown name and a factory that returned null both end here with the same message.
  if (!v) fail("no nib named \"" + name + "\"");
  return v;
}

void Nib::resetRegistry() {
  std::lock_guard lock(registryMutex);
  nibs.clear();
}

}  // namespace ui
