/*
 * Joins the request builder to the link: send turns its arguments into text and then into the
 * bytes that writeData frames, while takeCloudLink decides which screen receives the payloads that
 * come back.
 */
#include "core/cloud_request.h"

#include "core/cloud_link.h"

bool CloudRequestBuilder::send(SingelSocket& link, const fnd::Value& keyword,
                               const fnd::Value& active, const fnd::Value& direction,
                               const fnd::Value& msgData, std::function<void()> onDropped,
                               std::function<void(uint64_t)> onCarried) const {
  auto text = buildCloudRequest(keyword, active, direction, msgData, mac());
  if (!text) return false;
  // The callbacks are passed on only here, so a request that could not be written calls neither.
  return link.writeData(std::vector<uint8_t>(text->begin(), text->end()), -1, tag_, std::move(onDropped),
                        std::move(onCarried));
}

bool CloudRequestBuilder::send(const fnd::Value& keyword, const fnd::Value& active,
                               const fnd::Value& direction, const fnd::Value& msgData) const {
  return send(*SingelSocket::sharedInstance(), keyword, active, direction, msgData);
}

void takeCloudLink(std::shared_ptr<SingelSocket>& held,
                   const std::shared_ptr<singelSocketDelegate>& screen) {
  if (!held) held = SingelSocket::sharedInstance();
  // Another screen may have become the delegate since held was filled, so this is compared at each
  // call.
  if (held->delegate() != screen) held->setDelegate(screen);
}
