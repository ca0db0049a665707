/*
 * Fetches one of two text logs over the cloud link and lays the answer out as a scrollable label.
 * loadView builds the view tree and keeps weak references to its parts, so the tree owns them and
 * the accessors can yield null. loadData then takes the link and reads the title; a tap on the top
 * button sends the query for that title, and dataFromServer later puts the text into the label.
 * updateConstraints turns the measured text height into constraint constants and the scroll range.
 */
#include "automation/RemoteViewController.h"

#include "core/cloud_message.h"
#include "core/cloud_protocol.h"
#include "platform/foundation/localization.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace {

// A view's constraints on one attribute.
template <class F>
void forEachConstraint(ui::View& view, ui::LayoutAttribute attribute, F f) {
  // Null entries are skipped and f runs on each match, so a second constraint on the same
  // attribute would get the same constant.
  for (const auto& c : view.constraints()) {
    if (c && c->firstAttribute() == attribute) f(*c);
  }
}

}  // namespace

void RemoteViewController::loadView() {
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  const double w = screen.size.width;
  auto root = std::make_shared<ui::View>(screen);
  root->setBackgroundColor(ui::Color::colorWithWhite(0.15));

  auto button = std::make_shared<ui::Button>(ui::Rect(15, 74, w - 30, 40));
  button->setBackgroundColor(ui::Color::colorWithWhite(0.3));
  root->addSubview(button);
  topButton_ = button;

  auto scroll = std::make_shared<ui::ScrollView>(ui::Rect(0, 124, w, screen.size.height - 124));
  root->addSubview(scroll);
  textScrollView_ = scroll;

  auto content = std::make_shared<ui::View>(ui::Rect(0, 0, w, 10));
  scroll->addSubview(content);
  contentView_ = content;
  // updateConstraints finds these two constraints, and the label's height constraint below, by
  // their attribute and only changes their constants; a part built without one would keep its
  // first size.
  content->addConstraint(std::make_shared<ui::LayoutConstraint>(content, ui::LayoutAttribute::Width, w));
  content->addConstraint(std::make_shared<ui::LayoutConstraint>(content, ui::LayoutAttribute::Height, 10));

  auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, w, 0));
  label->setNumberOfLines(0);
  label->setFont(ui::Font::systemFontOfSize(kStoryboardFontSize));
  label->setTextColor(ui::Color::whiteColor());
  content->addSubview(label);
  explainLab_ = label;
  label->addConstraint(std::make_shared<ui::LayoutConstraint>(label, ui::LayoutAttribute::Height, 0));
  setView(root);
}

void RemoteViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  if (auto scroll = textScrollView()) scroll->setBounces(false);
  if (auto button = topButton()) button->addTarget(self<RemoteViewController>(), &RemoteViewController::buttonClick, ui::ControlEventTouchUpInside);
  loadData();
}

void RemoteViewController::loadData() {
  // The link's delegate role is taken here only: once another screen takes it, replies reach this
  // screen again only when it is opened anew.
  takeCloudLink(singelSocket_, self<RemoteViewController>());
  // The title has to be set before the view loads for tag_ to be right. buttonClick compares the
  // title again at the tap and passes its own tag, so tag_ does not steer the query.
  if (title() == fnd::localized("log_query")) {
    tag_ = kOperationLogTag;
  } else if (title() == fnd::localized("defand_log_query")) {
    tag_ = kAlarmLogTag;
  } else {
    tag_ = 0;
  }
  // A height of exactly 600 counts as short: 568 gives font size 13, 667 keeps 15. The font is
  // settled before a log arrives because heightOfLabel measures with it.
  if (view()->frame().size.height <= kShortScreenHeight) {
    if (auto label = explainLab()) label->setFont(ui::Font::systemFontOfSize(kShortScreenFontSize));
  }
  if (auto button = topButton()) button->setTitle(fnd::localized("query_recent_log"), ui::ControlStateNormal);
  if (auto label = explainLab()) label->setText("");
  // The handler lives in the screen's own navigation item; a strong pointer in it would keep the
  // screen alive for good.
  std::weak_ptr<RemoteViewController> weak = self<RemoteViewController>();
  navigationItem().setLeftBarButtonItem(ui::BarButtonItem::initWithImage(
      ui::Image::imageNamed("title_left"), ui::BarButtonItem::Style::Plain, [weak](ui::Object*) {
        if (auto screen = weak.lock()) screen->backToFormerViewController();
      }));
}

void RemoteViewController::backToFormerViewController() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void RemoteViewController::query(int64_t keyword, int64_t tag) {
  if (!singelSocket_) return;
  CloudRequestBuilder(tag).send(*singelSocket_, keyword, ActiveList, kDirectionRequest, fnd::Value::array());
}

void RemoteViewController::buttonClick(ui::Button*) {
  // A title that matches neither log sends nothing.
  if (title() == fnd::localized("log_query")) query(KeywordOperationLog, kOperationLogTag);
  if (title() == fnd::localized("defand_log_query")) query(KeywordAlarmLog, kAlarmLogTag);
}

void RemoteViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto reply = parseCloudMessage(data);
  if (!reply || resultOf(*reply) != ResultOk) return;
  // The store gets the message before the sender is checked, so answers caused by another phone
  // reach it too; the checks below only decide what this label shows.
  handToStore(*reply, StoreRule::OkOnly);
  if (!isFromThisPhone(*reply, ClientMac())) return;
  if (!isReplyTo(*reply, KeywordOperationLog) && !isReplyTo(*reply, KeywordAlarmLog)) return;
  const fnd::Value& log = fnd::lookup(*reply, "MsgData");
  if (!log.is_string()) return;  // no text: the label keeps what it shows
  if (auto label = explainLab()) label->setText(log.get<std::string>());
  updateConstraints();
}

void RemoteViewController::updateViewConstraints() {
  ui::ViewController::updateViewConstraints();
  updateConstraints();
}

double RemoteViewController::heightOfLabel(const ui::Label& label) {
  // The whole text's height: a long log is scrolled through, never cut off.
  return ui::sizeOfText(label.text(), label.font(), view()->frame().size.width).height;
}

void RemoteViewController::updateConstraints() {
  auto label = explainLab();
  auto content = contentView();
  if (!label || !content) return;
  // Each level adds 10 points: text 200 high gives a label of 210 and a content view of 220, which
  // becomes the scroll range.
  const double labelHeight = heightOfLabel(*label) + 10;
  forEachConstraint(*label, ui::LayoutAttribute::Height, [&](ui::LayoutConstraint& c) { c.setConstant(labelHeight); });
  forEachConstraint(*content, ui::LayoutAttribute::Width, [&](ui::LayoutConstraint& c) { c.setConstant(view()->frame().size.width); });
  forEachConstraint(*content, ui::LayoutAttribute::Height, [&](ui::LayoutConstraint& c) { c.setConstant(labelHeight + 10); });
  // The content view lays itself out at once; the scroll view scrolls over all of it.
  if (auto scroll = textScrollView()) scroll->setContentSize(content->frame().size);
}
