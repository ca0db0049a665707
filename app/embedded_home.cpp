#include "app/embedded_home.h"

#include "app/smoke.h"

#include <stdexcept>

#include "core/account_store.h"
#include "core/cloud_protocol.h"
#include "core/cloud_request.h"
#include "core/msg_manager.h"
#include "testkit/host/host_simulator.h"


using fnd::Value;

std::shared_ptr<EmbeddedHome> EmbeddedHome::start(const SingelSocket::Server& server, Log log) {
  if (server.address.rfind("127.", 0) != 0) return nullptr;
  try {
    auto host = std::make_unique<testkit::HostSimulator>(server.port);
    log("embedded home: home-host simulator on 127.0.0.1:" + std::to_string(host->port()) +
        " with " + testkit::HostSimulator::defaultFixturePath());
    return std::shared_ptr<EmbeddedHome>(new EmbeddedHome(std::move(host), std::move(log)));
  } catch (const std::exception& e) {
    log(std::string("embedded home: not started: ") + e.what());
    return nullptr;
  }
}

EmbeddedHome::EmbeddedHome(std::unique_ptr<testkit::HostSimulator> host, Log log)
    : host_(std::move(host)), log_(std::move(log)) {
  Value home = host_->home();
  hostId_ = fnd::asString(home["host_id"]);
  const Value& user = fnd::lookup(fnd::lookup(home, "users"), std::size_t{0});
  userName_ = fnd::asString(fnd::lookup(user, "user_name"));
  password_ = fnd::asString(fnd::lookup(user, "user_pwd"));
}

EmbeddedHome::~EmbeddedHome() = default;

void EmbeddedHome::signIn() {
  auto link = SingelSocket::sharedInstance();
  link->setDelegate(shared_from_this());
  CloudRequestBuilder builder;
  builder.setMacOverride(clientMacFor(hostId_, userName_));
  log_("embedded home: signing in as " + userName_ + " to " + hostId_);
  builder.send(*link, KeywordUser, ActiveLogin, kDirectionRequest,
               Value{{"user_id", hostId_}, {"user_name", userName_}, {"user_pwd", password_},
                     {"user_type", 0}});
}

void EmbeddedHome::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto message = parseCloudMessage(data);
  if (!message) {
    log_("received a frame that is no message (" + std::to_string(data.size()) + " bytes)");
    return;
  }
  log_("received Keyword " + std::to_string(keywordOf(*message)) + " Active " +
       std::to_string(activeOf(*message)) + " Result " + std::to_string(resultOf(*message)) +
       (message->contains("MsgData1") ? " MsgData1 " + (*message)["MsgData1"].dump() : ""));
  if (!signedIn_) {
    if (isReplyTo(*message, KeywordUser) && isFromThisPhone(*message, clientMacFor(hostId_, userName_))) {
      if (resultOf(*message) == ResultOk) signedIn((*message)["MsgData"]);
    }
    return;
  }
  if (isReplyTo(*message, KeywordSync)) {
    if (!isFromThisPhone(*message, ClientMac())) return;
    MsgManager::sharedInstance().getMsgDataFromDict(*message);
    if (++syncReplies_ == 6) {
      logStore();
      smokeReached("synced");
    }
    return;
  }
  handToStore(*message, StoreRule::EveryMessage);
}

void EmbeddedHome::signedIn(const Value& user) {
  signedIn_ = true;
  auto& store = MsgManager::sharedInstance();
  store.emptyHomeLists();
  auto account = std::make_shared<UserInfoModel>();
  account->set_user_id(hostId_);
  account->set_user_name(userName_);
  account->set_user_pwd(password_);
  store.userModel = account;
  LoginUserModel::sharedInstance()->setValuesForKeysWithDictionary(user);
  DataBase<UserInfoModel> accounts(*account, "user_name");
  accounts.insertDataWith(*account);
  accounts.close();
  log_("embedded home: signed in; Mac " + ClientMac() + "; account remembered; full sync");
  smokeReached("signed in");
  CloudRequestBuilder(14).send(KeywordSync, ActiveList, kDirectionRequest, 0);
}

void EmbeddedHome::logStore() {
  auto& s = MsgManager::sharedInstance();
  log_("store: " + std::to_string(s.deviceArray.size()) + " devices, " +
       std::to_string(s.roomArray.size()) + " rooms, " + std::to_string(s.sceneArray.size()) +
       " scenes, " + std::to_string(s.timerArray.size()) + " timers, " +
       std::to_string(s.alarmArray.size()) + " alarm entries, " +
       std::to_string(s.ipcamerArray.size()) + " cameras");
}
