/*
 * Turns the fields a screen supplies into request text, and received payloads back into message
 * objects. clientMacFor joins the account's texts into the Mac that buildCloudRequest puts in a
 * request and isFromThisPhone compares on the way back. Incoming bytes go through
 * parseCloudMessage first; the readers then pick fields from the object, and handToStore uses
 * resultOf to decide whether MsgManager takes the message.
 */
#include "core/cloud_message.h"

#include <cstdio>

#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "platform/foundation/files.h"

using fnd::Value;

std::string clientMacFor(std::string_view userId, std::string_view userName) {
  std::string vendor = fnd::vendorIdentifier();
  // A vendor text of 12 characters or fewer is used whole, since size() - 12 would wrap for a
  // shorter one. User id 7, name ann and a vendor text ending in 0123456789AB give
  // 7&ann&0123456789AB.
  std::string tail = vendor.size() > 12 ? vendor.substr(vendor.size() - 12) : vendor;
  std::string mac;
  mac.reserve(userId.size() + userName.size() + tail.size() + 2);
  mac.append(userId).append("&").append(userName).append("&").append(tail);
  return mac;
}

std::string ClientMac() {
  const auto& user = MsgManager::sharedInstance().userModel;
  if (!user) return clientMacFor("", "");
  return clientMacFor(fnd::asString(user->user_id()), fnd::asString(user->user_name()));
}

std::optional<std::string> buildCloudRequest(const Value& keyword, const Value& active,
                                             const Value& direction, const Value& msgData,
                                             std::string_view mac) {
  // Only null is refused here; a Keyword of 0 (KeywordFeedback) is a value and passes.
  if (keyword.is_null() || active.is_null() || direction.is_null() || msgData.is_null()) {
    std::fprintf(stderr, "cloud request not sent: Keyword, Active, Direction and MsgData are all needed\n");
    return std::nullopt;
  }
  Value request = Value::object();
  request["Keyword"] = keyword;
  request["Active"] = active;
  request["Direction"] = direction;
  request["MsgData"] = msgData;
  request["Mac"] = std::string(mac);
  auto text = fnd::serialise(request, fnd::Layout::Pretty);
  if (!text) {
    // A value that is not finite (or a text that is not UTF-8) would reach the host as something
    // it never meant: better no request than a wrong one.
    std::fprintf(stderr,
                 "cloud request not sent: Keyword %lld Active %lld holds a value JSON cannot carry\n",
                 static_cast<long long>(fnd::asInt64(keyword)),
                 static_cast<long long>(fnd::asInt64(active)));
  }
  return text;
}

std::optional<Value> parseCloudMessage(std::span<const uint8_t> payload) {
  auto v = fnd::parse(payload);
  if (!v || !v->is_object()) return std::nullopt;
  return v;
}

int64_t keywordOf(const Value& message) { return fnd::asInt64(fnd::lookup(message, "Keyword")); }
int64_t activeOf(const Value& message) { return fnd::asInt64(fnd::lookup(message, "Active")); }
int64_t resultOf(const Value& message) { return fnd::asInt64(fnd::lookup(message, "Result")); }

bool isFromThisPhone(const Value& message, std::string_view mac) {
  const Value& m = fnd::lookup(message, "Mac");
  // get_ref needs a value that holds a string, so the type is tested first.
  return m.is_string() && m.get_ref<const std::string&>() == mac;
}

bool isReplyTo(const Value& message, int64_t keyword, std::optional<int64_t> active) {
  const Value& k = fnd::lookup(message, "Keyword");
  // An absent Keyword must not be read as 0, which would match KeywordFeedback, so the type is
  // tested before the value.
  if (!k.is_number() || fnd::asInt64(k) != keyword) return false;
  return !active || activeOf(message) == *active;
}

bool handToStore(const Value& message, StoreRule rule, MsgManager& store) {
  if (!message.is_object()) return false;
  int64_t result = resultOf(message);
  bool admitted = false;
  switch (rule) {
    case StoreRule::EveryMessage: admitted = true; break;
    // An absent Result reads as 0, the same as ResultFailed, so this rule refuses it while it
    // admits -1, ResultWrongPassword.
    case StoreRule::NotFailed: admitted = result != ResultFailed; break;
    case StoreRule::OkOnly: admitted = result == ResultOk; break;
    case StoreRule::Never: admitted = false; break;
  }
  if (admitted) store.updateLocalMsgManagerDataByDictionary(message);
  return admitted;
}

bool handToStore(const Value& message, StoreRule rule) {
  return handToStore(message, rule, MsgManager::sharedInstance());
}
