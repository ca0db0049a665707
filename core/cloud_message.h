// CloudMessage: the JSON object inside every CloudFrame, and the rules every screen follows to
// build requests and to read replies.
//
// A request has exactly the five keys "Keyword", "Active", "Direction", "MsgData" and "Mac",
// written as pretty-printed UTF-8 JSON. "Mac" is the phone's ClientMac: the signed-in account's
// user_id and user_name and the last 12 characters of the vendor identifier, joined by "&". The
// server echoes it, and only the phone whose ClientMac comes back shows success texts.
//
// A reply or push is read as an object; a payload that does not parse, or is a top-level array or
// scalar, gives nothing and is ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

class MsgManager;

// "user_id&user_name&<last 12 characters of the vendor identifier>".
std::string clientMacFor(std::string_view userId, std::string_view userName);
// The ClientMac of the signed-in account (MsgManager's userModel), computed afresh at each call,
// since the account changes with every sign-in. Before anyone signed in, both names are empty.
std::string ClientMac();

// The request text, or nothing when it cannot be written: a missing (null) argument, or a value
// that JSON cannot carry (a number that is not finite, a text that is not UTF-8). Nothing is then
// sent, and the refusal is logged.
std::optional<std::string> buildCloudRequest(const fnd::Value& keyword, const fnd::Value& active,
                                             const fnd::Value& direction,
                                             const fnd::Value& msgData, std::string_view mac);

// A received payload as a message object, or nothing.
std::optional<fnd::Value> parseCloudMessage(std::span<const uint8_t> payload);

// The readings every screen makes of a reply.
int64_t keywordOf(const fnd::Value& message);
int64_t activeOf(const fnd::Value& message);
int64_t resultOf(const fnd::Value& message);  // 0 when absent
// True when "Mac" is the text mac.
bool isFromThisPhone(const fnd::Value& message, std::string_view mac);
// True when "Keyword" is keyword and, when given, "Active" is active.
bool isReplyTo(const fnd::Value& message, int64_t keyword, std::optional<int64_t> active = {});

// Which replies a screen hands to the store before it reacts to them.
enum class StoreRule {
  EveryMessage,  // home screen, light, curtain, sensor-pairing and panel screens, sign-up, ...
  NotFailed,     // the settings detail lists: Result not ResultFailed
  OkOnly,        // most screens: Result ResultOk only
  Never,         // the sign-in screen
};

// Hands the message to the store when the rule admits it; true when it did.
bool handToStore(const fnd::Value& message, StoreRule rule, MsgManager& store);
bool handToStore(const fnd::Value& message, StoreRule rule);
