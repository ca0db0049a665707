#pragma once
// The storyboard and nib registry. A screen opens another only by its identifier: the registry
// maps each (storyboard name, identifier) to a factory, and each nib name to a view factory (cells,
// headers, small views). An unknown name or identifier gives null and a message on standard error
// (also kept as lastError()), never a crash.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/view_controller.h"

namespace ui {

inline constexpr const char* kMainStoryboardName = "MainStoryboard_iPhone";

class Storyboard : public std::enable_shared_from_this<Storyboard> {
 public:
  using Factory = std::function<std::shared_ptr<ViewController>()>;

  static void registerViewController(const std::string& storyboardName, const std::string& identifier,
                                     Factory factory);
  static void registerInitialViewController(const std::string& storyboardName, Factory factory);
  // Null (with an error) for a storyboard that has no screens registered.
  static std::shared_ptr<Storyboard> storyboardWithName(const std::string& name);

  const std::string& name() const { return name_; }
  std::shared_ptr<ViewController> instantiateViewControllerWithIdentifier(const std::string& identifier);
  std::shared_ptr<ViewController> instantiateInitialViewController();

  // Forgets every registration (tests).
  static void resetRegistry();
  static std::string lastError();

  explicit Storyboard(std::string name) : name_(std::move(name)) {}

 private:
  std::shared_ptr<ViewController> make(const std::string& identifier, const Factory& f);
  std::string name_;
};

class Nib {
 public:
  using Factory = std::function<std::shared_ptr<View>()>;
  static void registerNib(const std::string& name, Factory factory);
  static bool exists(const std::string& name);
  // The first top-level view of the nib, or null (with an error) for an unknown nib.
  static std::shared_ptr<View> instantiate(const std::string& name);
  template <class T>
  static std::shared_ptr<T> instantiateAs(const std::string& name) {
    return std::dynamic_pointer_cast<T>(instantiate(name));
  }
  static void resetRegistry();
};

}  // namespace ui
