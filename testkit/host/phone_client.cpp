/*
 * Plays a phone against a host on the local machine: it frames and sends requests, while a reader
 * thread collects the messages that come back. The reader appends to a shared list and wakes the
 * waiting calls, which search that list by index. Signing in fixes the Mac that later requests
 * carry and that replies are matched by. Closing ends the reader first and the socket after it.
 */
#include "testkit/host/phone_client.h"

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "testkit/cloud/cloud_server.h"

using asio::ip::tcp;
using fnd::Value;

namespace testkit {

namespace {
constexpr int64_t kKeywordUser = 512;
constexpr int64_t kActiveLogin = 13;
constexpr int32_t kMaxFrame = 16 << 20;
}  // namespace

// The two mutexes are never held together: one guards the socket's writes and its close, the other
// the received messages and the link's state. A slow write thus does not stop the reader from
// storing messages.
struct PhoneClient::Impl {
  asio::io_context io;
  tcp::socket socket{io};
  std::thread reader;

  // Writes, and the socket's close: a write never runs on a closed socket.
  std::mutex writeMutex;
  bool closed = false;

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::vector<Value> messages;
  int damaged = 0;
  // False once the reader has ended, which can be well before close() sets the other flag.
  bool open = false;
  std::string suffix;  // stands for the phone's vendor identifier
  std::string mac;

  void readLoop() {
    std::vector<uint8_t> in;
    uint8_t chunk[64 * 1024];
    for (;;) {
      std::error_code ec;
      const std::size_t n = socket.read_some(asio::buffer(chunk), ec);
      if (ec) break;
      in.insert(in.end(), chunk, chunk + n);
      // Frames: "@QIN", signed 32-bit little-endian length, payload.
      std::size_t at = 0;
      // Eight bytes are the marker and the length. Without a marker the search moves on by one
      // byte, so stray bytes before a frame are skipped.
      while (in.size() - at >= 8) {
        if (std::memcmp(in.data() + at, "@QIN", 4) != 0) {
          ++at;
          continue;
        }
        int32_t len = 0;
        std::memcpy(&len, in.data() + at + 4, 4);
        // Checked before the cast to an unsigned size, where a negative length would become huge.
        // Just the marker is skipped, so a frame starting right after it is still found.
        if (len < 0 || len > kMaxFrame) {
          at += 4;
          continue;
        }
        // The rest of the payload has not arrived, so the frame stays buffered for the next read.
        // A 10-byte payload needs 18 bytes in all; with 15 there, the loop stops here.
        if (in.size() - at - 8 < static_cast<std::size_t>(len)) break;
        auto parsed = fnd::parse(std::span<const uint8_t>(in.data() + at + 8, static_cast<std::size_t>(len)));
        at += 8 + static_cast<std::size_t>(len);
        std::lock_guard lock(mutex);
        if (parsed && parsed->is_object()) {
          messages.push_back(std::move(*parsed));
        } else {
          ++damaged;
        }
        changed.notify_all();
      }
      in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Wakes the waiting calls when the link ends, so they need not sleep until their deadline.
    std::lock_guard lock(mutex);
    open = false;
    changed.notify_all();
  }

  // Returns false once the link has ended. Holding the write mutex for the whole write keeps
  // frames from different threads from mixing.
  bool write(const std::vector<uint8_t>& bytes) {
    {
      std::lock_guard lock(mutex);
      if (!open) return false;
    }
    std::lock_guard writing(writeMutex);
    if (closed) return false;
    std::error_code ec;
    asio::write(socket, asio::buffer(bytes), ec);
    return !ec;
  }
};

PhoneClient::PhoneClient(uint16_t port, std::string macSuffix) : impl_(std::make_shared<Impl>()) {
  impl_->suffix = std::move(macSuffix);
  // The same three-part form as after sign-in, with host and user empty.
  impl_->mac = "&&" + impl_->suffix;
  std::error_code ec;
  impl_->socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  // After a failed connect there is no reader and the link counts as not open: sends return false
  // and waits return null at once.
  if (ec) return;
  // Set before the thread starts; set later, it could overwrite the false of a reader that has
  // already ended.
  impl_->open = true;
  impl_->reader = std::thread([impl = impl_.get()] { impl->readLoop(); });
}

PhoneClient::~PhoneClient() { close(); }

void PhoneClient::close() {
  // The shutdown ends the reader's read (and a write under way); the socket is closed only once
  // neither uses it.
  std::error_code ec;
  // Done without the write mutex, because a blocked write holds it and needs this shutdown to
  // finish.
  impl_->socket.shutdown(tcp::socket::shutdown_both, ec);
  if (impl_->reader.joinable() && impl_->reader.get_id() != std::this_thread::get_id()) impl_->reader.join();
  std::lock_guard writing(impl_->writeMutex);
  if (impl_->closed) return;
  impl_->closed = true;
  impl_->socket.close(ec);
}

bool PhoneClient::signIn(const std::string& hostId, const std::string& userName, const std::string& password,
                         std::chrono::milliseconds timeout) {
  {
    std::lock_guard lock(impl_->mutex);
    // Set before sending, since the request carries this Mac and the wait looks for it. It stays
    // set even when the sign-in fails.
    impl_->mac = hostId + "&" + userName + "&" + impl_->suffix;
  }
  if (!send(kKeywordUser, kActiveLogin,
            Value{{"user_id", hostId}, {"user_name", userName}, {"user_pwd", password}, {"user_type", 0}})) {
    return false;
  }
  const Value reply = waitForReply(kKeywordUser, kActiveLogin, timeout);
  return reply.is_object() && fnd::asInt64(fnd::lookup(reply, "Result")) == 1;
}

std::string PhoneClient::mac() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->mac;
}

bool PhoneClient::send(int64_t keyword, int64_t active, const Value& msgData) {
  Value request = Value::object();
  request["Keyword"] = keyword;
  request["Active"] = active;
  request["Direction"] = 0;
  request["MsgData"] = msgData;
  request["Mac"] = mac();
  return impl_->write(cloudFrame(std::string_view(request.dump())));
}

bool PhoneClient::sendRaw(const std::vector<uint8_t>& bytes) { return impl_->write(bytes); }

std::vector<Value> PhoneClient::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->messages;
}

int PhoneClient::damagedFrames() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->damaged;
}

void PhoneClient::clearReceived() {
  std::lock_guard lock(impl_->mutex);
  impl_->messages.clear();
  // The cursor is an index into the list just emptied; left at 5, say, it would make the next five
  // messages go unseen.
  replyCursor_ = 0;
}

Value PhoneClient::waitFor(const std::function<bool(const Value&)>& pred, std::chrono::milliseconds timeout) {
  // Starts at the first message kept, so one that arrived earlier also matches, and a repeated
  // call can return it again.
  std::size_t from = 0;
  return waitFrom(from, pred, timeout);
}

// The predicate runs with the mutex held, so it must not call methods of this client that lock it.
// The index ends up just past the match.
Value PhoneClient::waitFrom(std::size_t& from, const std::function<bool(const Value&)>& pred,
                            std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (; from < impl_->messages.size(); ++from) {
      if (pred(impl_->messages[from])) return impl_->messages[from++];
    }
    // Tested after the search, so messages that came before the link dropped are still returned.
    if (!impl_->open) return Value();
    if (impl_->changed.wait_until(lock, deadline) == std::cv_status::timeout) {
      // A message may have been stored just as the wait timed out, so the list is searched once
      // more.
      for (; from < impl_->messages.size(); ++from) {
        if (pred(impl_->messages[from])) return impl_->messages[from++];
      }
      return Value();
    }
  }
}

// Messages passed over are not searched again by later calls: if B arrives before A, waiting for A
// moves the cursor past both, and a following wait for B misses it.
Value PhoneClient::waitForReply(int64_t keyword, int64_t active, std::chrono::milliseconds timeout) {
  // Copied beforehand, because mac() locks the mutex that the search already holds.
  const std::string own = mac();
  return waitFrom(
      replyCursor_,
      [&](const Value& m) {
        return fnd::asInt64(fnd::lookup(m, "Keyword")) == keyword &&
               fnd::asInt64(fnd::lookup(m, "Active")) == active && fnd::lookup(m, "Mac") == Value(own);
      },
      timeout);
}

bool PhoneClient::connected() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->open;
}

}  // namespace testkit
