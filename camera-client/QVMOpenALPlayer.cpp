#include "camera-client/QVMOpenALPlayer.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <limits>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Bytes of one sample frame of an OpenAL buffer format (mono and stereo, 8 and 16 bits).
int64_t frameBytes(int format) {
  switch (format) {
    case AL_FORMAT_MONO8: return 1;
    case AL_FORMAT_STEREO16: return 4;
    default: return 2;  // AL_FORMAT_MONO16, AL_FORMAT_STEREO8
  }
}

}  // namespace

QVMOpenALPlayer::~QVMOpenALPlayer() {
  if (mDevice) cleanUpOpenAL();
}

bool QVMOpenALPlayer::current() { return mDevice && mDevice->makeCurrent(); }

bool QVMOpenALPlayer::initOpenAL(int format, int rate) {
  audioFormat = format;
  sampleRate = rate;
  if (mDevice) cleanUpOpenAL();
  mDevice = media::openAudioOutput();
  if (!current()) {
    mDevice.reset();
    return false;
  }
  alGenSources(1, &outSourceID);
  if (alGetError() != AL_NO_ERROR) {
    outSourceID = 0;
    mDevice->releaseCurrent();
    mDevice.reset();
    return false;
  }
  alSpeedOfSound(1.0f);
  alDopplerVelocity(1.0f);
  alDopplerFactor(1.0f);
  alSourcef(outSourceID, AL_PITCH, 1.0f);
  alSourcef(outSourceID, AL_GAIN, 1.0f);
  alSourcei(outSourceID, AL_LOOPING, AL_FALSE);
  // The library decides the source type itself from what is queued and may refuse this.
  alSourcef(outSourceID, AL_SOURCE_TYPE, static_cast<ALfloat>(AL_STREAMING));
  alGetError();
  // Every use makes the context current again: the calling thread (often one of the SDK's, which
  // lives on) must not keep it, or the context outlives the player and its device.
  mDevice->releaseCurrent();
  return true;
}

void QVMOpenALPlayer::openAudioFromQueue(const uint8_t* data, size_t size) {
  if (!current() || !data || size == 0 || size > static_cast<size_t>(std::numeric_limits<ALsizei>::max())) return;
  updateQueueBuffer();
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) return;
  alBufferData(buffer, audioFormat, data, static_cast<ALsizei>(size), sampleRate);
  alSourceQueueBuffers(outSourceID, 1, &buffer);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    return;
  }
  queuedFrames_.push_back(static_cast<int64_t>(size) / frameBytes(audioFormat));
  ALint state = 0;
  alGetSourcei(outSourceID, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) alSourcePlay(outSourceID);
}

bool QVMOpenALPlayer::updateQueueBuffer() {
  if (!current()) return false;
  ALint state = 0;
  alGetSourcei(outSourceID, AL_SOURCE_STATE, &state);
  // A source that ran dry marks every queued buffer played: take them off too, or the next start
  // plays them all again and the queue only grows.
  ALint processed = 0;
  alGetSourcei(outSourceID, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    alSourceUnqueueBuffers(outSourceID, 1, &buff);
    alDeleteBuffers(1, &buff);
    if (!queuedFrames_.empty()) queuedFrames_.pop_front();
  }
  return state != AL_STOPPED;
}

int64_t QVMOpenALPlayer::pendingMs() {
  if (!updateQueueBuffer() || sampleRate <= 0) return 0;
  // The source's offset counts from the start of its first queued buffer, and every buffer
  // before the one playing was unqueued just now.
  ALint offset = 0;
  alGetSourcei(outSourceID, AL_SAMPLE_OFFSET, &offset);
  int64_t frames = -static_cast<int64_t>(offset);
  for (int64_t f : queuedFrames_) frames += f;
  return frames > 0 ? frames * 1000 / sampleRate : 0;
}

void QVMOpenALPlayer::stopSound() {
  if (current()) alSourceStop(outSourceID);
}

void QVMOpenALPlayer::cleanUpOpenAL() {
  if (!mDevice) return;
  if (current()) {
    ALint processed = 0;
    alGetSourcei(outSourceID, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
      alSourceUnqueueBuffers(outSourceID, 1, &buff);
      alDeleteBuffers(1, &buff);
    }
    // Buffers still queued go with the source: stopping marks them played.
    alSourceStop(outSourceID);
    alSourcei(outSourceID, AL_BUFFER, 0);
    alDeleteSources(1, &outSourceID);
    mDevice->releaseCurrent();
  }
  queuedFrames_.clear();
  outSourceID = 0;
  mDevice.reset();
}

int QVMOpenALPlayer::queuedBuffers() {
  if (!current()) return 0;
  ALint queued = 0;
  alGetSourcei(outSourceID, AL_BUFFERS_QUEUED, &queued);
  return queued;
}

void QVMOpenALPlayer::playSound(const std::string& key) {
  auto it = soundDictionary.find(key);
  if (it != soundDictionary.end() && current()) alSourcePlay(it->second);
}

void QVMOpenALPlayer::stopSound(const std::string& key) {
  auto it = soundDictionary.find(key);
  if (it != soundDictionary.end() && current()) alSourceStop(it->second);
}

void QVMOpenALPlayer::cleanUpOpenAL(void*) {
  if (current()) {
    for (auto& [key, source] : soundDictionary) {
      ALuint s = source;
      alDeleteSources(1, &s);
    }
    for (uint32_t b : bufferStorageArray) {
      ALuint buffer = b;
      alDeleteBuffers(1, &buffer);
    }
  }
  soundDictionary.clear();
  bufferStorageArray.clear();
  cleanUpOpenAL();
}

AVFormatContext* QVMOpenALPlayer::openAudioFile(const std::string& path) {
  AVFormatContext* file = nullptr;
  if (avformat_open_input(&file, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  if (avformat_find_stream_info(file, nullptr) < 0) {
    avformat_close_input(&file);
    return nullptr;
  }
  return file;
}

uint32_t QVMOpenALPlayer::audioFileSize(AVFormatContext* file) {
  if (!file) return 0;
  int stream = av_find_best_stream(file, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (stream < 0) return 0;
  av_seek_frame(file, stream, 0, AVSEEK_FLAG_BACKWARD);
  uint64_t total = 0;
  AVPacket* packet = av_packet_alloc();
  while (packet && av_read_frame(file, packet) >= 0) {
    if (packet->stream_index == stream) total += static_cast<uint64_t>(packet->size);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  return total > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                       : static_cast<uint32_t>(total);
}

void QVMOpenALPlayer::closeAudioFile(AVFormatContext* file) {
  if (file) avformat_close_input(&file);
}
