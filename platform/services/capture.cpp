/*
 * Moves pictures from an installed source to the delegates that want the codes in them.
 * captureFrame() passes a picture to the sessions attached to the device; receiveFrame() either
 * starts a decoding task or parks the picture. The task posts what it found to the main queue,
 * where deliver() filters it for each metadata output and calls the delegate on its queue. Session
 * and task share a Pipeline guarded by its own mutex, so the task can finish after the session is
 * gone. Inputs are read when startRunning() runs, so add them before starting.
 */
#include "platform/services/capture.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/services/qr_decoder.h"

namespace svc {

namespace {

std::atomic<AuthorizationStatus> gAuthorization{AuthorizationStatus::Authorized};

std::mutex& sourceMutex() {
  static std::mutex m;
  return m;
}
// Callers hold sourceMutex() while they use the returned reference.
std::shared_ptr<CaptureDevice>& pictureSource() {
  static std::shared_ptr<CaptureDevice> source;
  return source;
}

}  // namespace

// --- CaptureDevice

AuthorizationStatus CaptureDevice::authorizationStatusForMediaType(std::string_view) {
  return gAuthorization.load();
}

void CaptureDevice::setAuthorizationStatus(AuthorizationStatus status) { gAuthorization = status; }

std::shared_ptr<CaptureDevice> CaptureDevice::defaultDeviceWithMediaType(std::string_view mediaType) {
  if (mediaType != kMediaTypeVideo) return nullptr;
  std::lock_guard lock(sourceMutex());
  return pictureSource();
}

// Swaps the default device only. Sessions already attached to an earlier source keep it through
// attachedDevice_ and still receive its pictures.
std::shared_ptr<CaptureDevice> CaptureDevice::installPictureSource() {
  auto device = std::make_shared<CaptureDevice>();
  std::lock_guard lock(sourceMutex());
  pictureSource() = device;
  return device;
}

void CaptureDevice::removePictureSource() {
  std::lock_guard lock(sourceMutex());
  pictureSource() = nullptr;
}

void CaptureDevice::captureFrame(const ui::ImagePtr& picture) {
  if (!picture || picture->empty()) return;
  // Strong references are gathered under the lock but used after it is released. If one of them
  // turns out to be the last, the session's destructor calls detach(), which takes mutex_ again
  // and would deadlock inside the locked block.
  std::vector<std::shared_ptr<CaptureSession>> live;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(sessions_, [](const auto& w) { return w.expired(); });
    for (const auto& w : sessions_) {
      if (auto s = w.lock()) live.push_back(std::move(s));
    }
  }
  for (const auto& s : live) s->receiveFrame(picture);
}

void CaptureDevice::attach(const std::shared_ptr<CaptureSession>& session) {
  std::lock_guard lock(mutex_);
  for (const auto& w : sessions_) {
    if (w.lock() == session) return;
  }
  sessions_.push_back(session);
}

// When the session's destructor calls this, its weak pointer has already expired, so the entry is
// removed by the !s test instead of the pointer comparison.
void CaptureDevice::detach(const CaptureSession* session) {
  std::lock_guard lock(mutex_);
  std::erase_if(sessions_, [session](const auto& w) {
    auto s = w.lock();
    return !s || s.get() == session;
  });
}

// --- CaptureDeviceInput

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::deviceInputWithDevice(
    const std::shared_ptr<CaptureDevice>& device, std::string* error) {
  if (!device) {
    if (error) *error = "No capture device";
    return nullptr;
  }
  return std::make_shared<CaptureDeviceInput>(device);
}

// --- MetadataOutput

void MetadataOutput::setMetadataObjectsDelegate(std::weak_ptr<MetadataOutputObjectsDelegate> delegate,
                                                fnd::DispatchQueue* queue) {
  delegate_ = std::move(delegate);
  queue_ = queue;
}

std::shared_ptr<MetadataOutputObjectsDelegate> MetadataOutput::metadataObjectsDelegate() const {
  return delegate_.lock();
}

std::vector<std::string> MetadataOutput::availableMetadataObjectTypes() const {
  return {kMetadataObjectTypeQRCode};
}

void MetadataOutput::setMetadataObjectTypes(const std::vector<std::string>& types) {
  types_.clear();
  for (const auto& t : types) {
    if (t == kMetadataObjectTypeQRCode) {
      // Duplicates collapse: asking for the QR type twice stores it once.
      if (!reports(t)) types_.push_back(t);
    } else {
      std::fprintf(stderr, "capture: metadata type %s is not available; left out\n", t.c_str());
    }
  }
}

bool MetadataOutput::reports(std::string_view type) const {
  return std::find(types_.begin(), types_.end(), type) != types_.end();
}

// --- CaptureSession

// What the session shares with its decoding task: the frame in flight, the one waiting, and
// whether the session runs. Outlives the session while a task holds it.
struct CaptureSession::Pipeline {
  std::mutex mutex;
  bool running = false;
  // Stays true across a chain of decodes, and turns false when a task ends with no picture to go
  // on with.
  bool inFlight = false;
  ui::ImagePtr waiting;
  Counters counters;
  QrDecoder decoder;  // used by the one task in flight only
  // Weak, so a pending task does not keep the session alive. Set in startRunning(), because
  // weak_from_this() is still empty in the constructor.
  std::weak_ptr<CaptureSession> owner;

  // Scans one picture, then posts a follow-up task for the waiting one. If B and C arrive while A
  // is being scanned, B waits, C replaces it (replaced = 1), and the follow-up scans C, leaving
  // decoded = 2.
  static void decode(std::shared_ptr<Pipeline> self, ui::ImagePtr picture) {
    fnd::globalQueue(fnd::QueuePriority::Default).post([self, picture]() mutable {
      auto texts = self->decoder.scan(*picture);
      picture.reset();
      if (!texts.empty()) {
        std::vector<MetadataObject> objects;
        for (auto& t : texts) objects.push_back({kMetadataObjectTypeQRCode, std::move(t)});
        std::weak_ptr<CaptureSession> owner;
        {
          std::lock_guard lock(self->mutex);
          owner = self->owner;
        }
        // The weak owner is locked on the main queue, so this worker holds no strong reference
        // whose release could run the session's destructor here.
        fnd::MainQueue::main().post([owner = std::move(owner), objects = std::move(objects)] {
          if (auto session = owner.lock()) session->deliver(objects);
        });
      }
      ui::ImagePtr next;
      {
        std::lock_guard lock(self->mutex);
        ++self->counters.decoded;
        // Testing for a waiting picture and clearing inFlight happen under one lock; otherwise a
        // picture parked between the two steps would be stranded until another one arrived.
        if (self->running && self->waiting) {
          next = std::move(self->waiting);
        } else {
          self->waiting.reset();
          self->inFlight = false;
        }
      }
      if (next) decode(std::move(self), std::move(next));
    });
  }
};

CaptureSession::CaptureSession() : pipeline_(std::make_shared<Pipeline>()) {}

// A task still running holds the pipeline, not the session; clearing running makes it end after
// its current picture.
CaptureSession::~CaptureSession() {
  {
    std::lock_guard lock(pipeline_->mutex);
    pipeline_->running = false;
    pipeline_->waiting.reset();
  }
  if (attachedDevice_) attachedDevice_->detach(this);
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureInput>& input) const {
  return input && inputs_.empty();
}

void CaptureSession::addInput(const std::shared_ptr<CaptureInput>& input) {
  if (!canAddInput(input)) {
    std::fprintf(stderr, "capture: the session cannot take this input\n");
    return;
  }
  inputs_.push_back(input);
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureOutput>& output) const {
  return output && std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end();
}

void CaptureSession::addOutput(const std::shared_ptr<CaptureOutput>& output) {
  if (!canAddOutput(output)) {
    std::fprintf(stderr, "capture: the session cannot take this output\n");
    return;
  }
  outputs_.push_back(output);
}

// Needs a session owned by a shared_ptr, since shared_from_this() throws otherwise. running is set
// before attaching, because receiveFrame() drops pictures that come while it is false.
void CaptureSession::startRunning() {
  {
    std::lock_guard lock(pipeline_->mutex);
    if (pipeline_->running) return;
    pipeline_->running = true;
    pipeline_->owner = weak_from_this();
  }
  for (const auto& in : inputs_) {
    if (auto d = std::dynamic_pointer_cast<CaptureDeviceInput>(in); d && d->device()) {
      attachedDevice_ = d->device();
      attachedDevice_->attach(shared_from_this());
    }
  }
}

void CaptureSession::stopRunning() {
  {
    // inFlight is left alone: a task may still be using the decoder. After a quick restart, new
    // pictures therefore wait for that task instead of starting a second one beside it.
    std::lock_guard lock(pipeline_->mutex);
    pipeline_->running = false;
    pipeline_->waiting.reset();
  }
  if (attachedDevice_) {
    attachedDevice_->detach(this);
    attachedDevice_ = nullptr;
  }
}

bool CaptureSession::isRunning() const {
  std::lock_guard lock(pipeline_->mutex);
  return pipeline_->running;
}

void CaptureSession::receiveFrame(const ui::ImagePtr& picture) {
  if (!picture || picture->empty()) return;
  {
    std::lock_guard lock(pipeline_->mutex);
    if (!pipeline_->running) return;
    if (pipeline_->inFlight) {
      if (pipeline_->waiting) ++pipeline_->counters.replaced;
      pipeline_->waiting = picture;
      return;
    }
    // Set under the same lock as the test above, so two threads handing over pictures together
    // cannot both start a task.
    pipeline_->inFlight = true;
  }
  Pipeline::decode(pipeline_, picture);
}

CaptureSession::Counters CaptureSession::counters() const {
  std::lock_guard lock(pipeline_->mutex);
  return pipeline_->counters;
}

// Runs on the main queue, posted there by the decoding task. An output that wants none of the
// types found is skipped, so its delegate gets no empty list.
void CaptureSession::deliver(const std::vector<MetadataObject>& objects) {
  if (!isRunning()) return;
  // Outputs may change while delegates run; walk a copy.
  auto outputs = outputs_;
  for (const auto& out : outputs) {
    auto meta = std::dynamic_pointer_cast<MetadataOutput>(out);
    if (!meta) continue;
    std::vector<MetadataObject> wanted;
    for (const auto& o : objects) {
      if (meta->reports(o.type)) wanted.push_back(o);
    }
    if (wanted.empty()) continue;
    // The session is held weakly and checked again when the call runs, since it may have stopped
    // while the call sat in another queue. The delegate is looked up then too, so one set in the
    // meantime is the one called.
    auto call = [weak = weak_from_this(), meta, wanted = std::move(wanted)] {
      auto session = weak.lock();
      if (!session || !session->isRunning()) return;
      if (auto d = meta->metadataObjectsDelegate()) d->didOutputMetadataObjects(*meta, wanted, nullptr);
    };
    fnd::DispatchQueue* q = meta->metadataObjectsCallbackQueue();
    // Already on the main queue here, so the delegate is called directly instead of after another
    // round through the queue.
    if (!q || q == &fnd::MainQueue::main()) {
      call();
    } else {
      q->post(std::move(call));
    }
  }
}

// --- VideoPreviewLayer

std::shared_ptr<VideoPreviewLayer> VideoPreviewLayer::layerWithSession(
    std::shared_ptr<CaptureSession> session) {
  auto layer = std::make_shared<VideoPreviewLayer>();
  layer->session_ = std::move(session);
  return layer;
}

}  // namespace svc
