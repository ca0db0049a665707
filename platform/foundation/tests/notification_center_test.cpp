#include "platform/foundation/notification_center.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using fnd::Notification;
using fnd::NotificationCenter;

namespace {

TEST(NotificationCenter, DeliversSynchronouslyByNameAndSender) {
  NotificationCenter nc;
  std::vector<std::string> log;
  int sender = 0, other = 0;
  auto a = nc.addObserver("TCP ConnectStatu", [&](const Notification& n) {
    log.push_back("a:" + n.userInfo["isConnect"].get<std::string>());
  });
  auto b = nc.addObserver("TCP ConnectStatu", [&](const Notification&) { log.push_back("b"); }, &sender);
  auto all = nc.addObserver("", [&](const Notification& n) { log.push_back("all:" + n.name); });
  nc.post("TCP ConnectStatu", &other, {{"isConnect", "NO"}});
  EXPECT_EQ(log, (std::vector<std::string>{"a:NO", "all:TCP ConnectStatu"}));
  log.clear();
  nc.post("TCP ConnectStatu", &sender, {{"isConnect", "NO"}});
  EXPECT_EQ(log, (std::vector<std::string>{"a:NO", "b", "all:TCP ConnectStatu"}));
}

TEST(NotificationCenter, ObserverIsNeverCalledAfterRemovalOrRelease) {
  NotificationCenter nc;
  int first = 0, second = 0;
  std::optional<fnd::ObserverToken> t2;
  auto t1 = nc.addObserver("change", [&](const Notification&) {
    ++first;
    t2.reset();  // removed by an earlier observer during the same post
  });
  t2 = nc.addObserver("change", [&](const Notification&) { ++second; });
  nc.post("change");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  t1.remove();
  nc.post("change");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(nc.observerCount(), 0u);
}

}  // namespace
