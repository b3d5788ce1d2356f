// Buffered file access behind the host's IoCallbacks.
#include "tools/host_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/platform.h"

namespace {

HostFile* Self(void* handle) { return static_cast<HostFile*>(handle); }

int32_t TS_CALL ReadCallback(void* handle, void* buffer, int32_t count) { return Self(handle)->Read(buffer, count); }
int32_t TS_CALL SeekCallback(void* handle, int64_t offset, int32_t origin) {
  return Self(handle)->Seek(offset, origin);
}
int64_t TS_CALL TellCallback(void* handle) { return Self(handle)->Tell(); }
int64_t TS_CALL GetSizeCallback(void* handle) { return Self(handle)->Size(); }
int32_t TS_CALL SetReadModeCallback(void* handle, int32_t mode) { return Self(handle)->SetReadMode(mode); }

}  // namespace

HostFile::~HostFile() {
  if (block_) group_->Release(block_);
  if (group_) group_->Leave();
}

bool HostFile::Open(const std::string& path, std::string& error) {
  if (!OpenFile(path, error)) return false;
  group_ = std::make_shared<LoadGroup>(path, kBufferSize);
  group_->Join();
  return true;
}

bool HostFile::OpenAlongside(const HostFile& other, std::string& error) {
  if (!other.group_) {
    error = "cannot open a file alongside one that is not open";
    return false;
  }
  if (!OpenFile(other.path_, error)) return false;
  group_ = other.group_;
  group_->Join();
  return true;
}

bool HostFile::OpenFile(const std::string& path, std::string& error) {
  if (group_) {
    error = "cannot open " + path + ": this file access is open already";
    return false;
  }
  const std::filesystem::path file = platform::PathFromUtf8(path);
  std::error_code code;
  std::filesystem::file_status status = std::filesystem::status(file, code);
  if (code || !std::filesystem::exists(status)) {
    error = "cannot open " + path + ": " + (code ? code.message() : std::string("no such file"));
    return false;
  }
  if (std::filesystem::is_directory(status)) {
    error = "cannot read " + path + ": it is a folder, not a file";
    return false;
  }
  errno = 0;
  file_.rdbuf()->pubsetbuf(nullptr, 0);  // the blocks of the group are the only buffers
  file_.open(file, std::ios::binary);
  if (!file_.is_open()) {
    error = "cannot open " + path + ": " + (errno ? std::strerror(errno) : "permission denied or unreadable");
    return false;
  }
  file_.seekg(0, std::ios::end);
  std::streamoff end = file_.tellg();
  if (!file_ || end < 0) {
    file_.close();
    error = "cannot read " + path + ": its size cannot be determined";
    return false;
  }
  path_ = path;
  size_ = static_cast<int64_t>(end);
  filePosition_ = -1;
  position_ = 0;
  bufferStart_ = 0;
  bufferLength_ = 0;
  return true;
}

IoCallbacks HostFile::Callbacks() {
  IoCallbacks io{};
  io.handle = this;
  io.read = &ReadCallback;
  io.seek = &SeekCallback;
  io.tell = &TellCallback;
  io.getSize = &GetSizeCallback;
  io.setReadMode = &SetReadModeCallback;
  return io;
}

// Reads from `block` (given by the group, read by this access) from now on.
void HostFile::ReadFrom(LoadGroup::Block* block) {
  block_ = block;
  buffer_ = block->bytes.get();
  bufferStart_ = block->start;
  // Never past this access's own end of the file.
  bufferLength_ = std::max<int64_t>(0, std::min<int64_t>(block->length, size_ - block->start));
}

// Makes the buffer hold the byte at position_: a block of the group that
// holds it already, or a load of up to `length` bytes from `start` on
// (start <= position_) into a spare block. `sequential`: a forward load of
// full size, which reading ahead continues.
bool HostFile::Load(int64_t start, int64_t length, bool sequential) {
  if (block_) group_->Release(block_);
  block_ = nullptr;
  buffer_ = nullptr;
  bufferStart_ = start;
  bufferLength_ = 0;
  sequential = sequential && readAhead_;
  bool readAhead = false;
  if (LoadGroup::Block* held = group_->UseHolding(position_, readAhead)) {
    ReadFrom(held);
    if (position_ < bufferStart_ + bufferLength_) {
      if (readAhead) {
        // Loaded ahead for whoever came first: this access.
        ++stats_.fileReads;
        stats_.fileBytes += held->length;
      } else {
        ++stats_.sharedLoads;
      }
      if (sequential) group_->ReadAheadFrom(bufferStart_ + bufferLength_, size_);
      return true;
    }
    group_->Release(block_);
    block_ = nullptr;
  }
  const int64_t want = std::min<int64_t>(std::min<int64_t>(length, kBufferSize), size_ - start);
  LoadGroup::Block* block = group_->UseSpare(start, want);
  int64_t got = 0;
  if (filePosition_ != start) {
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(start), std::ios::beg);
  }
  if (file_) {
    file_.read(reinterpret_cast<char*>(block->bytes.get()), static_cast<std::streamsize>(want));
    got = static_cast<int64_t>(file_.gcount());
    ++stats_.fileReads;
    stats_.fileBytes += got;
  }
  filePosition_ = got == want ? start + got : -1;
  if (got < want) readError_ = true;
  group_->Loaded(block, got);
  ReadFrom(block);
  if (sequential && got == want) group_->ReadAheadFrom(start + got, size_);
  return bufferLength_ > 0;
}

int32_t HostFile::Read(void* destination, int32_t count) {
  ++stats_.readCalls;
  if (count < 0 || !destination) return -1;
  const int64_t offset = position_ - bufferStart_;
  if (offset >= 0 && count <= bufferLength_ - offset) {
    // The common case: the whole read lies in the buffer.
    std::memcpy(destination, buffer_ + offset, static_cast<size_t>(count));
    position_ += count;
    stats_.bytesRead += count;
    return count;
  }
  return ReadThroughLoads(static_cast<uint8_t*>(destination), count);
}

// A read that needs one or more loads of the buffer first.
int32_t HostFile::ReadThroughLoads(uint8_t* out, int32_t count) {
  int32_t delivered = 0;
  while (delivered < count && position_ < size_) {
    if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferLength_) {
      int64_t start = position_;
      int64_t length = kBufferSize;
      bool sequential = false;
      if (position_ < bufferStart_ && bufferStart_ - position_ < kBufferSize) {
        // Stepping backwards (the plug-in's backward scans) puts the wanted bytes
        // at the end of the new buffer, so the next steps back stay inside it.
        start = std::max<int64_t>(0, position_ + (count - delivered) - kBufferSize);
      } else {
        // Forward: small right after a jump, then doubling while reading goes on.
        loadSize_ = jumped_ ? kFirstLoadAfterJump : std::min<int64_t>(2 * loadSize_, kBufferSize);
        length = loadSize_;
        sequential = !jumped_ && loadSize_ == kBufferSize;
      }
      jumped_ = false;
      if (!Load(start, length, sequential)) break;
    }
    int64_t offset = position_ - bufferStart_;
    int64_t chunk = std::min<int64_t>(count - delivered, bufferLength_ - offset);
    std::memcpy(out + delivered, buffer_ + offset, static_cast<size_t>(chunk));
    delivered += static_cast<int32_t>(chunk);
    position_ += chunk;
  }
  stats_.bytesRead += delivered;
  return delivered;
}

int32_t HostFile::Seek(int64_t offset, int32_t origin) {
  ++stats_.seekCalls;
  // Origin 2 counts from the end, as stdio's SEEK_END; the plug-in does not use it.
  const int64_t base = origin == kSeekSet ? 0 : origin == kSeekCurrent ? position_ : origin == 2 ? size_ : -1;
  // Positions below 0 and past the end are refused; the checks cannot overflow.
  if (base < 0 || offset < -base || offset > size_ - base) {
    ++stats_.seeksRefused;
    return -1;
  }
  position_ = base + offset;
  if (position_ < bufferStart_ || position_ > bufferStart_ + bufferLength_) jumped_ = true;
  return 0;
}

int64_t HostFile::Tell() {
  ++stats_.tellCalls;
  return position_;
}

int32_t HostFile::SetReadMode(int32_t mode) {
  ++stats_.setReadModeCalls;
  int32_t previous = readMode_;
  readMode_ = mode;
  return previous;
}
