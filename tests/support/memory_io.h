// A memory-backed IoCallbacks for tests: records every call in order, keeps
// the read mode, refuses positions below 0, can be told to fail a call and
// can play a file that grows while it is read.
// Content is a byte vector, optionally followed by a long run of generated
// bytes, so that files of tens of MiB cost little.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "abi/host_records.h"

// What a host's seek does with a position past the end of the file. POSIX
// lseek and Windows SetFilePointerEx accept it, and reads there deliver
// nothing; the tool's own I/O refuses it. Descriptions must not differ.
enum class PastEndSeek { kAccepted, kRefused };
constexpr PastEndSeek kBothPastEndSeeks[] = {PastEndSeek::kAccepted, PastEndSeek::kRefused};
inline const char* NameOf(PastEndSeek seek) {
  return seek == PastEndSeek::kAccepted ? "seeks past the end accepted" : "seeks past the end refused";
}

struct IoCall {
  enum Kind { kRead, kSeek, kTell, kGetSize, kSetReadMode } kind;
  int64_t a = 0;       // read: count asked; seek: offset; setReadMode: mode passed
  int64_t b = 0;       // read: count delivered; seek: origin; tell/getSize: result; setReadMode: mode returned
  int64_t result = 0;  // seek: result
};

class MemoryIo {
 public:
  MemoryIo() = default;
  explicit MemoryIo(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // Appends `count` bytes produced by `generator(offset)` after the stored bytes
  // (offsets are file offsets); they are made on demand, never stored.
  void SetGeneratedTail(int64_t count, std::function<uint8_t(int64_t)> generator);

  IoCallbacks Callbacks();

  // Growing mode, a recording in progress: only the first `count` bytes of
  // the content are in the file until Grow() appends more of the rest.
  void HoldBack(int64_t count) { visible_ = count; }
  void Grow(int64_t count) { visible_ += count; }
  bool Grown() const { return visible_ < 0 || visible_ >= Content(); }

  int64_t Size() const { return visible_ >= 0 && visible_ < Content() ? visible_ : Content(); }
  int64_t position = 0;
  int32_t readMode = 7;  // an unusual start value, so restoring it is visible

  // Failure injection: the n-th call (counting from 1) of a kind fails; 0 = never.
  int failReadAt = 0;       // that read delivers nothing
  int failSeekAt = 0;       // that seek gives -1 and does not move
  int shortReadAt = 0;      // that read delivers half of what was asked
  int32_t maxReadSize = 0;  // when > 0, no read delivers more than this
  PastEndSeek pastEndSeek = PastEndSeek::kAccepted;

  // Off for long runs (fuzzing), where the record would only grow; the
  // counts of reads and seeks are kept either way.
  bool recordCalls = true;
  std::vector<IoCall> calls;
  int CountOf(IoCall::Kind kind) const;
  int ReadsSoFar() const { return reads_; }
  int SeeksSoFar() const { return seeks_; }
  int64_t BytesRead() const;
  void ClearCalls() { calls.clear(); }

 private:
  static int32_t TS_CALL Read(void* handle, void* buffer, int32_t count);
  static int32_t TS_CALL Seek(void* handle, int64_t offset, int32_t origin);
  static int64_t TS_CALL Tell(void* handle);
  static int64_t TS_CALL GetSize(void* handle);
  static int32_t TS_CALL SetReadMode(void* handle, int32_t mode);

  int64_t Content() const { return static_cast<int64_t>(bytes_.size()) + tailSize_; }

  std::vector<uint8_t> bytes_;
  int64_t tailSize_ = 0;
  int64_t visible_ = -1;  // growing mode: the bytes in the file so far; -1: all
  std::function<uint8_t(int64_t)> tail_;
  int reads_ = 0;
  int seeks_ = 0;
};

// A file-backed IoCallbacks over stdio, for tests on real files.
class FileIo {
 public:
  explicit FileIo(const std::string& path);
  ~FileIo();
  FileIo(const FileIo&) = delete;
  FileIo& operator=(const FileIo&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  IoCallbacks Callbacks();
  int32_t readMode = 0;
  PastEndSeek pastEndSeek = PastEndSeek::kAccepted;  // stdio's fseek accepts

 private:
  static int32_t TS_CALL Read(void* handle, void* buffer, int32_t count);
  static int32_t TS_CALL Seek(void* handle, int64_t offset, int32_t origin);
  static int64_t TS_CALL Tell(void* handle);
  static int64_t TS_CALL GetSize(void* handle);
  static int32_t TS_CALL SetReadMode(void* handle, int32_t mode);

  FILE* file_ = nullptr;
  int64_t size_ = 0;
};
