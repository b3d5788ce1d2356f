// Memory- and file-backed IoCallbacks for tests.
#include "tests/support/memory_io.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Replaces any earlier tail. The callback receives offsets in the whole file, so with 100 stored
// bytes its first argument is 100, not 0.
void MemoryIo::SetGeneratedTail(int64_t count, std::function<uint8_t(int64_t)> generator) {
  tailSize_ = count;
  tail_ = std::move(generator);
}

IoCallbacks MemoryIo::Callbacks() {
  IoCallbacks io{};
  // The handle is this object's address, so the object must stay alive and in place while the
  // callbacks are in use.
  io.handle = this;
  io.read = &MemoryIo::Read;
  io.seek = &MemoryIo::Seek;
  io.tell = &MemoryIo::Tell;
  io.getSize = &MemoryIo::GetSize;
  io.setReadMode = &MemoryIo::SetReadMode;
  return io;
}

int MemoryIo::CountOf(IoCall::Kind kind) const {
  return static_cast<int>(
      std::count_if(calls.begin(), calls.end(), [kind](const IoCall& c) { return c.kind == kind; }));
}

int64_t MemoryIo::BytesRead() const {
  int64_t total = 0;
  for (const IoCall& c : calls)
    if (c.kind == IoCall::kRead) total += c.b;
  return total;
}

int32_t TS_CALL MemoryIo::Read(void* handle, void* buffer, int32_t count) {
  auto* self = static_cast<MemoryIo*>(handle);
  // Counting comes before the fault checks, so the first read is number 1 and the value 0 in a
  // fault field matches no call.
  ++self->reads_;
  int64_t want = count < 0 ? 0 : count;
  if (self->maxReadSize > 0) want = std::min<int64_t>(want, self->maxReadSize);
  // The halving acts on the count already capped by maxReadSize: a read of 188 capped to 100
  // becomes 50.
  if (self->shortReadAt == self->reads_) want /= 2;
  if (self->failReadAt == self->reads_) want = 0;
  // A seek may have left the position past the end. The lower bound of 0 turns that into an empty
  // read instead of a negative count.
  int64_t available = std::max<int64_t>(0, self->Size() - self->position);
  int64_t n = std::min(want, available);
  auto* out = static_cast<uint8_t*>(buffer);
  const int64_t stored = static_cast<int64_t>(self->bytes_.size());
  // One read can cross from stored to generated bytes. With 100 stored, position 90 and n 20, one
  // copy takes 10 bytes, then the generator is asked for offsets 100 to 109.
  for (int64_t i = 0; i < n;) {
    int64_t at = self->position + i;
    if (at < stored) {
      int64_t chunk = std::min(n - i, stored - at);
      std::memcpy(out + i, self->bytes_.data() + at, static_cast<size_t>(chunk));
      i += chunk;
    } else {
      out[i] = self->tail_ ? self->tail_(at) : 0;
      ++i;
    }
  }
  self->position += n;
  // BytesRead sums the delivered count n, not the count asked for, so short and failed reads add
  // what they really gave.
  if (self->recordCalls) self->calls.push_back({IoCall::kRead, count, n, n});
  return static_cast<int32_t>(n);
}

int32_t TS_CALL MemoryIo::Seek(void* handle, int64_t offset, int32_t origin) {
  auto* self = static_cast<MemoryIo*>(handle);
  ++self->seeks_;
  int64_t target = origin == kSeekCurrent ? self->position + offset : offset;
  int32_t result = 0;
  // A target equal to the size is still accepted in refusing mode, since the end itself is a valid
  // position.
  const bool pastEndRefused = self->pastEndSeek == PastEndSeek::kRefused && target > self->Size();
  if (self->failSeekAt == self->seeks_ || target < 0 || pastEndRefused ||
      (origin != kSeekSet && origin != kSeekCurrent))
    result = -1;
  else
    self->position = target;
  // Refused seeks are recorded too, with result -1 and the position unchanged.
  if (self->recordCalls) self->calls.push_back({IoCall::kSeek, offset, origin, result});
  return result;
}

int64_t TS_CALL MemoryIo::Tell(void* handle) {
  auto* self = static_cast<MemoryIo*>(handle);
  if (self->recordCalls) self->calls.push_back({IoCall::kTell, 0, self->position, self->position});
  return self->position;
}

int64_t TS_CALL MemoryIo::GetSize(void* handle) {
  auto* self = static_cast<MemoryIo*>(handle);
  if (self->recordCalls) self->calls.push_back({IoCall::kGetSize, 0, self->Size(), self->Size()});
  return self->Size();
}

int32_t TS_CALL MemoryIo::SetReadMode(void* handle, int32_t mode) {
  auto* self = static_cast<MemoryIo*>(handle);
  int32_t previous = self->readMode;
  self->readMode = mode;
  if (self->recordCalls) self->calls.push_back({IoCall::kSetReadMode, mode, previous, previous});
  return previous;
}

FileIo::FileIo(const std::string& path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (file_) {
    std::fseek(file_, 0, SEEK_END);
    // The size is taken once at opening. GetSize and the past-end check use this value, so later
    // growth of the file does not show.
    size_ = std::ftell(file_);
    std::fseek(file_, 0, SEEK_SET);
  }
}

FileIo::~FileIo() {
  if (file_) std::fclose(file_);
}

IoCallbacks FileIo::Callbacks() {
  IoCallbacks io{};
  io.handle = this;
  io.read = &FileIo::Read;
  io.seek = &FileIo::Seek;
  io.tell = &FileIo::Tell;
  io.getSize = &FileIo::GetSize;
  io.setReadMode = &FileIo::SetReadMode;
  return io;
}

int32_t TS_CALL FileIo::Read(void* handle, void* buffer, int32_t count) {
  auto* self = static_cast<FileIo*>(handle);
  // A negative count has to leave here, because the cast to size_t would make it huge.
  if (count <= 0) return 0;
  return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), self->file_));
}

int32_t TS_CALL FileIo::Seek(void* handle, int64_t offset, int32_t origin) {
  auto* self = static_cast<FileIo*>(handle);
  int64_t base = origin == kSeekCurrent ? static_cast<int64_t>(std::ftell(self->file_)) : 0;
  int64_t target = base + offset;
  // long has 32 bits on Windows, so this limit keeps the cast for fseek exact.
  if (target < 0 || target > 0x7FFFFFFF) return -1;
  if (self->pastEndSeek == PastEndSeek::kRefused && target > self->size_) return -1;
  return std::fseek(self->file_, static_cast<long>(target), SEEK_SET) == 0 ? 0 : -1;
}

int64_t TS_CALL FileIo::Tell(void* handle) { return std::ftell(static_cast<FileIo*>(handle)->file_); }

int64_t TS_CALL FileIo::GetSize(void* handle) { return static_cast<FileIo*>(handle)->size_; }

int32_t TS_CALL FileIo::SetReadMode(void* handle, int32_t mode) {
  auto* self = static_cast<FileIo*>(handle);
  int32_t previous = self->readMode;
  self->readMode = mode;
  return previous;
}
