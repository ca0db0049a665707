// The request builder every screen that talks to the cloud uses: ParentViewController inherits it,
// and the screens that are not ParentViewControllers (the home screen with write tag 14, the music
// screens with 20, the curtain screen with 21, sign-in and sign-up with their own "Mac") hold one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/cloud_message.h"

class SingelSocket;

// The write tags of the screens that carry their own builder. No reply handler reads a tag.
inline constexpr int64_t kHomeScreenWriteTag = 14;
inline constexpr int64_t kMusicScreenWriteTag = 20;
inline constexpr int64_t kCurtainScreenWriteTag = 21;

class singelSocketDelegate;

class CloudRequestBuilder {
 public:
  explicit CloudRequestBuilder(int64_t tag = 0) : tag_(tag) {}

  int64_t tag() const { return tag_; }
  void setTag(int64_t tag) { tag_ = tag; }
  // Sign-in and sign-up put the typed host identifier and user name in "Mac" instead of the
  // signed-in account's (the text they then compare replies with).
  void setMacOverride(std::optional<std::string> mac) { macOverride_ = std::move(mac); }
  // The "Mac" requests carry and own replies echo, computed afresh at each call.
  std::string mac() const { return macOverride_ ? *macOverride_ : ClientMac(); }

  // Builds the request and writes it on the link (no time-out, this builder's tag). False, with
  // nothing sent, when the request cannot be written (see buildCloudRequest) or the link drops it
  // at once; onDropped is called when the link keeps it for a connect under way and drops it
  // later, onCarried with the connection that carried it (SingelSocket::writeData).
  bool send(SingelSocket& link, const fnd::Value& keyword, const fnd::Value& active,
            const fnd::Value& direction, const fnd::Value& msgData,
            std::function<void()> onDropped = {},
            std::function<void(uint64_t)> onCarried = {}) const;
  // The same on the process's link.
  bool send(const fnd::Value& keyword, const fnd::Value& active, const fnd::Value& direction,
            const fnd::Value& msgData) const;

 private:
  int64_t tag_;
  std::optional<std::string> macOverride_;
};

// Takes the link for a screen: fills `held` with the shared link when empty, and makes `screen`
// the link's delegate unless it already is.
void takeCloudLink(std::shared_ptr<SingelSocket>& held,
                   const std::shared_ptr<singelSocketDelegate>& screen);
