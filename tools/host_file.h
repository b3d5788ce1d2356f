// The tool's file access for the plug-in: an IoCallbacks over one file with
// a read buffer. The plug-in reads one packet (188 to 204 bytes) per
// callback, so reads and seeks inside the buffer cost no system call. The
// buffer is 64 KiB: the system's copy into a larger one leaves its bytes out
// of the processor's cache, and a pass over a file in the page cache then
// takes twice as long (bench/README.md); smaller ones cost more calls. After
// a seek away from the buffered bytes the first load is small and the loads
// double as reading goes on, so that the probes of a seek read little.
// HostFiles opened alongside one another share their loads (LoadGroup).
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "abi/host_records.h"
#include "tools/load_group.h"

struct FileIoStats {
  int64_t readCalls = 0;
  int64_t bytesRead = 0;  // delivered to the plug-in
  int64_t seekCalls = 0;
  int64_t seeksRefused = 0;  // below 0 or past the end
  int64_t tellCalls = 0;
  int64_t setReadModeCalls = 0;
  int64_t fileReads = 0;  // reads from the file itself (buffer refills)
  int64_t fileBytes = 0;
  int64_t sharedLoads = 0;  // loads served by a block that another HostFile loaded
};

class HostFile {
 public:
  static constexpr int32_t kBufferSize = 1 << 16;
  static constexpr int32_t kFirstLoadAfterJump = 1 << 14;

  HostFile() = default;
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // Opens the file for reading; on failure `error` says why in words.
  bool Open(const std::string& path, std::string& error);
  // Opens the file that `other` has open, as a file access of its own (its
  // own position, read mode, counts and errors) that shares its loads with
  // `other` and with every HostFile opened alongside either.
  bool OpenAlongside(const HostFile& other, std::string& error);

  // While on, reading on sequentially has the group load the next blocks
  // ahead, on a thread of its own (LoadGroup). Off after Open: the probes of
  // a seek would load more than they read.
  void SetReadAhead(bool on) { readAhead_ = on; }

  // Callbacks whose handle is this object; it must outlive every use of them.
  IoCallbacks Callbacks();

  int64_t Size() const { return size_; }
  int64_t Position() const { return position_; }
  int32_t ReadMode() const { return readMode_; }
  const FileIoStats& Stats() const { return stats_; }
  // Whether a read from the file itself failed (not the end of the file).
  bool HadReadError() const { return readError_; }

  int32_t Read(void* destination, int32_t count);
  int32_t Seek(int64_t offset, int32_t origin);
  int64_t Tell();
  int32_t SetReadMode(int32_t mode);

 private:
  bool OpenFile(const std::string& path, std::string& error);
  bool Load(int64_t start, int64_t length, bool sequential);
  void ReadFrom(LoadGroup::Block* block);
  int32_t ReadThroughLoads(uint8_t* out, int32_t count);

  std::string path_;
  std::ifstream file_;
  int64_t filePosition_ = -1;  // of file_, when known
  int64_t size_ = 0;
  int64_t position_ = 0;
  int32_t readMode_ = 0;
  std::shared_ptr<LoadGroup> group_;
  LoadGroup::Block* block_ = nullptr;  // the buffer: the group's block read from
  const uint8_t* buffer_ = nullptr;
  int64_t bufferStart_ = 0;  // file offset of buffer_[0]
  int64_t bufferLength_ = 0;
  int64_t loadSize_ = kBufferSize;  // of the next forward load
  bool jumped_ = false;             // a seek left the buffered bytes since the last load
  bool readError_ = false;
  bool readAhead_ = false;
  FileIoStats stats_;
};
