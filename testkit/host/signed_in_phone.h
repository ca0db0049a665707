#pragma once
// Phone A for screen tests (header only: the tests that use it link core): the application's own cloud link aimed at the home-host simulator,
// signed in with an account of the fixture through the envelope (as the sign-in screen does) and
// synced into the process's store (as the home screen does). The destructor puts the link and
// the store back.
#include <memory>
#include <string>

#include "core/account_records.h"
#include "core/cloud_link.h"
#include "core/cloud_message.h"
#include "core/cloud_protocol.h"
#include "core/cloud_request.h"
#include "core/msg_manager.h"
#include "platform/foundation/main_queue.h"
#include "testkit/host/host_simulator.h"

class SignedInPhone : public singelSocketDelegate, public std::enable_shared_from_this<SignedInPhone> {
 public:
  static std::shared_ptr<SignedInPhone> signIn(testkit::HostSimulator& host, const std::string& user = "13800000001",
                                               const std::string& password = "123456",
                                               const std::string& hostId = "HOST0001") {
    SingelSocket::useServer({"127.0.0.1", host.port(), nullptr});
    auto phone = std::shared_ptr<SignedInPhone>(new SignedInPhone);
    auto link = SingelSocket::sharedInstance();
    link->setDelegate(phone);
    CloudRequestBuilder login;
    login.setMacOverride(clientMacFor(hostId, user));
    phone->loginMac_ = login.mac();
    login.send(*link, KeywordUser, ActiveLogin, 0,
               fnd::Value{{"user_id", hostId}, {"user_name", user}, {"user_pwd", password}, {"user_type", 0}});
    if (!fnd::MainQueue::main().runUntil([&] { return phone->signedIn_; })) return nullptr;
    CloudRequestBuilder(kHomeScreenWriteTag).send(*link, KeywordSync, ActiveList, 0, 0);
    if (!fnd::MainQueue::main().runUntil([&] { return phone->syncReplies_ >= 6; })) return nullptr;
    return phone;
  }

  ~SignedInPhone() override {
    SingelSocket::destroySharedInstance();
    SingelSocket::useServer(SingelSocket::defaultServer());
    auto& store = MsgManager::sharedInstance();
    store.emptyHomeLists();
    store.userModel.reset();
  }

  void dataFromServer(const std::vector<uint8_t>& data, int64_t) override {
    auto m = parseCloudMessage(data);
    if (!m) return;
    auto& store = MsgManager::sharedInstance();
    if (!signedIn_) {
      if (!isReplyTo(*m, KeywordUser, ActiveLogin) || !isFromThisPhone(*m, loginMac_) || resultOf(*m) != ResultOk) return;
      store.emptyHomeLists();
      auto account = std::make_shared<UserInfoModel>();
      account->setValuesForKeysWithDictionary((*m)["MsgData"]);
      store.userModel = account;
      LoginUserModel::sharedInstance()->setValuesForKeysWithDictionary((*m)["MsgData"]);
      signedIn_ = true;
      return;
    }
    if (isReplyTo(*m, KeywordSync) && isFromThisPhone(*m, ClientMac())) {
      store.getMsgDataFromDict(*m);
      ++syncReplies_;
    }
  }

 private:
  SignedInPhone() = default;
  std::string loginMac_;
  bool signedIn_ = false;
  int syncReplies_ = 0;
};
