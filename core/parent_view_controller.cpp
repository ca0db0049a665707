/*
 * Base behaviour for screens that talk to the host over one shared link. A screen becomes the
 * link's delegate when it loads and claims it again at each appearance. Plain requests go straight
 * through the builder, while save requests also pass through a SaveConfirmation, whose answer
 * reaches saveAnswered only when the screen is on top. The second class adds a back button to
 * this.
 */
#include "core/parent_view_controller.h"

#include "platform/foundation/localization.h"
#include "platform/ui/alert.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"

void ParentViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  singelSocket = SingelSocket::sharedInstance();
  singelSocket->setDelegate(self<ParentViewController>());
}

void ParentViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  takeCloudLink(singelSocket, self<ParentViewController>());
}

void ParentViewController::viewDidAppear(bool animated) {
  ui::ViewController::viewDidAppear(animated);
  // Null until the first sendSaveRequest. An answer that came while the screen was covered is
  // delivered here.
  if (!lastSave_) return;
  if (auto reply = lastSave_->kept()) saveAnswered(*reply, true);
}

void ParentViewController::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
  ui::ViewController::touchesEnded(touches, event);
  view()->endEditing(true);
}

bool ParentViewController::sendDataWithKeyword(const fnd::Value& keyword, const fnd::Value& active,
                                               const fnd::Value& direction,
                                               const fnd::Value& msgData,
                                               std::function<void()> onDropped,
                                               std::function<void(uint64_t)> onCarried) {
  // Lets a request go out even before viewDidLoad has set the link.
  if (!singelSocket) singelSocket = SingelSocket::sharedInstance();
  return builder_.send(*singelSocket, keyword, active, direction, msgData, std::move(onDropped),
                       std::move(onCarried));
}

bool ParentViewController::sendSaveRequest(SaveConfirmation& save, int64_t keyword, int64_t active,
                                           const fnd::Value& direction, const fnd::Value& msgData) {
  if (!singelSocket) singelSocket = SingelSocket::sharedInstance();
  // Only the address is kept, so save must outlive every later appearance of this screen. A newer
  // save request replaces it, and viewDidAppear then looks at that one alone.
  lastSave_ = &save;
  return save.send(*singelSocket, keyword, active, msgData, builder_.mac(),
                   [&](std::function<void()> onDropped, std::function<void(ConnectionId)> onCarried) {
                     return builder_.send(*singelSocket, keyword, active, direction, msgData, std::move(onDropped),
                                          std::move(onCarried));
                   });
}

void ParentViewController::dataFromServer(const std::vector<uint8_t>&, int64_t) {}

// True means the reply belonged to the save, delivered or held; false leaves it to the caller.
bool ParentViewController::takeSaveAnswer(SaveConfirmation& save, const fnd::Value& reply) {
  if (!save.answering()) return false;
  // Covered: the answer stays in its place until this screen is on top again.
  if (!isOnTop()) return true;
  // Taken before the handler runs, which may itself start another save or leave the screen.
  save.take();
  saveAnswered(reply, false);
  return true;
}

// The flag is true for an answer delivered on reappearing, false for one delivered on arrival.
void ParentViewController::saveAnswered(const fnd::Value&, bool) {}

bool ParentViewController::isOnTop() const {
  auto* nav = navigationController();
  // A screen outside a navigation stack counts as on top, otherwise its answers would be held
  // back.
  return !nav || nav->topViewController().get() == this;
}

void ParentViewController::showAlertWith(const std::string& title, const std::string& message) {
  auto alert = std::make_shared<ui::AlertView>(title, message, std::weak_ptr<ui::AlertViewDelegate>(),
                                               fnd::localized("determine"));
  alert->show();
}

void SubOfParentViewController::viewDidLoad() {
  ParentViewController::viewDidLoad();
  // The button belongs to this screen's own navigation item, so a strong capture would keep the
  // screen alive through a cycle.
  std::weak_ptr<SubOfParentViewController> weak = self<SubOfParentViewController>();
  navigationItem().setLeftBarButtonItem(ui::BarButtonItem::initWithImage(
      ui::Image::imageNamed("title_left"), ui::BarButtonItem::Style::Plain, [weak](ui::Object*) {
        if (auto screen = weak.lock()) screen->backToFormerViewController();
      }));
}

void SubOfParentViewController::backToFormerViewController() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}
