// File access through a mapped window behind the host's IoCallbacks.
#include "tools/file_io.h"

#include <algorithm>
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

int64_t AlignDown(int64_t offset) { return offset / MappedFile::kGranularity * MappedFile::kGranularity; }
int64_t AlignUp(int64_t offset) { return AlignDown(offset + MappedFile::kGranularity - 1); }

}  // namespace

HostFile::~HostFile() { DropWindows(); }

bool HostFile::Open(const std::string& path, std::string& error) {
  if (file_.IsOpen()) {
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
  std::string reason;
  if (!file_.Open(file, reason)) {
    error = "cannot open " + path + ": " + reason;
    return false;
  }
  const int64_t size = file_.SizeNow();
  if (size < 0) {
    error = "cannot read " + path + ": its size cannot be determined";
    return false;
  }
  path_ = path;
  size_ = size;
  position_ = 0;
  return true;
}

bool HostFile::OpenAlongside(const HostFile& other, std::string& error) {
  if (!other.file_.IsOpen()) {
    error = "cannot open a file alongside one that is not open";
    return false;
  }
  return Open(other.path_, error);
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

int32_t HostFile::Read(void* destination, int32_t count) {
  ++stats_.readCalls;
  if (count < 0 || !destination) return -1;
  const int64_t offset = position_ - window_.start;
  if (offset >= 0 && count <= window_.length - offset) {
    // The common case: the whole read lies in the window.
    if (MappedFile::CopyOut(destination, window_.bytes + offset, static_cast<size_t>(count))) {
      position_ += count;
      stats_.bytesRead += count;
      return count;
    }
    // The file was cut short after the window was mapped: once more
    // through a window mapped no further than the file's end now.
    readError_ = true;
    DropWindows();
  }
  return ReadAcrossWindows(static_cast<uint8_t*>(destination), count);
}

// A read that needs the window mapped elsewhere first, once or more. A
// failed copy ends it.
int32_t HostFile::ReadAcrossWindows(uint8_t* out, int32_t count) {
  int32_t delivered = 0;
  while (delivered < count && position_ < size_) {
    const int64_t windowEnd = window_.start + window_.length;
    if (position_ < window_.start || position_ >= windowEnd) {
      if (!MoveWindow(position_ + (count - delivered))) break;
    }
    const int64_t offset = position_ - window_.start;
    const int64_t chunk = std::min<int64_t>(count - delivered, window_.length - offset);
    if (!MappedFile::CopyOut(out + delivered, window_.bytes + offset, static_cast<size_t>(chunk))) {
      readError_ = true;
      DropWindows();
      break;
    }
    delivered += static_cast<int32_t>(chunk);
    position_ += chunk;
  }
  stats_.bytesRead += delivered;
  return delivered;
}

// Reads from a kept window that holds the byte at position_, or maps one
// in place of the one used longest ago, holding as much as it can of the
// bytes up to `wanted`. False, with a read error, when the file no longer
// holds the byte or the system refuses.
bool HostFile::MoveWindow(int64_t wanted) {
  const bool stepBack = position_ < window_.start && window_.start - position_ < windowSize_;
  int oldest = 0;
  for (int slot = 0; slot < kKeptWindows; ++slot) {
    const MappedWindow& kept = kept_[slot];
    if (kept.bytes && position_ >= kept.start && position_ < kept.start + kept.length) {
      ReadFrom(slot);
      return true;
    }
    if (lastUse_[slot] < lastUse_[oldest]) oldest = slot;
  }
  MappedFile::Unmap(kept_[oldest]);
  lastUse_[oldest] = 0;
  window_ = MappedWindow{};
  if (MapWindow(oldest, wanted, stepBack)) return true;
  // The address space may have no room: without the other windows, then.
  DropWindows();
  return MapWindow(0, wanted, stepBack);
}

// Maps the window of `slot` for MoveWindow, no further than the file's size
// now, and smaller where the system refuses a whole one.
bool HostFile::MapWindow(int slot, int64_t wanted, bool stepBack) {
  const int64_t end = std::min(size_, file_.SizeNow());
  if (position_ >= end) {
    readError_ = true;
    return false;
  }
  for (int64_t length = windowSize_; length >= MappedFile::kGranularity; length /= 2) {
    // A step back ends the window where the read ends, so that the next
    // steps back stay inside it; anything else starts it at the read.
    const int64_t from = AlignDown(position_);
    const int64_t start = stepBack ? std::min(from, AlignUp(std::max<int64_t>(0, std::min(wanted, end) - length))) : from;
    if (file_.Map(start, std::min(length, end - start), kept_[slot])) {
      ++stats_.windowsMapped;
      ReadFrom(slot);
      return true;
    }
  }
  readError_ = true;
  return false;
}

void HostFile::ReadFrom(int slot) {
  lastUse_[slot] = ++uses_;
  window_ = kept_[slot];
}

void HostFile::DropWindows() {
  for (int slot = 0; slot < kKeptWindows; ++slot) {
    MappedFile::Unmap(kept_[slot]);
    lastUse_[slot] = 0;
  }
  window_ = MappedWindow{};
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
