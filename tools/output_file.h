// A file that the tool writes (through an OutputTarget), gathered in 1 MiB chunks and written on a
// thread of its own. Writing a new file costs the system about as much as a
// whole pass of extract (every new page of the file is cleared, then
// filled), so the writes go on while the file is read and demultiplexed. A
// few chunks circulate between the two threads; when all of them wait to
// be written, Append waits for one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/output_target.h"

class OutputFile {
 public:
  static constexpr size_t kChunkSize = 1 << 20;
  static constexpr int kChunks = 4;

  OutputFile() = default;
  // Waits for the writes under way; without Close the target is discarded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the target (see OutputTarget); throws ToolError.
  void Create(const std::string& path, FILE* standardOutput = nullptr);

  void Append(const uint8_t* bytes, size_t length) {
    if (length == 0) return;
    while (length > kChunkSize - filled_) {
      const size_t room = kChunkSize - filled_;
      std::memcpy(current_.get() + filled_, bytes, room);
      filled_ = kChunkSize;
      bytes += room;
      length -= room;
      HandOver();
    }
    std::memcpy(current_.get() + filled_, bytes, length);
    filled_ += length;
  }

  // Writes what is left and puts the file in place; throws ToolError when
  // a write or the close failed.
  void Close();

 private:
  struct Chunk {
    std::unique_ptr<uint8_t[]> bytes;
    size_t length = 0;
  };
  void HandOver();
  void WriteChunks();
  void Stop();

  std::unique_ptr<OutputTarget> target_;
  FILE* file_ = nullptr;
  std::unique_ptr<uint8_t[]> current_;
  size_t filled_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk> toWrite_;
  std::vector<std::unique_ptr<uint8_t[]>> free_;
  bool stopping_ = false;
  int writeError_ = 0;  // the errno of a failed write; later chunks are dropped
  std::thread writer_;
};
