// The tool's file access for the plug-in: an IoCallbacks over one file,
// read through a window of it mapped into memory (MappedFile). The plug-in
// reads one packet (188 to 204 bytes) per callback: a read inside the
// window is one copy, and costs no system call. A window is 16 MiB (a
// 32-bit process has no room for a file of several GB), mapped where a read
// leaves the window: forward from the byte read, or, for a step back, ending
// just after it, so that the plug-in's backward scans stay inside. Mapping
// is cheap: the system gives a page of a window only when it is read. The
// last few windows stay mapped, so that the probes of a seek, which go back
// to the start of the file every time, map little.
//
// HostFiles over one file, opened alongside one another (extract's
// demuxers), each map windows of their own over the same pages of the
// system's page cache: the file is loaded once between them.
//
// A file cut short while it is read: a window is mapped no further than the
// file's size at the time, and a read past the new end, in a window mapped
// before the cut, fails instead of faulting (MappedFile::CopyOut). Reading
// stops at the cut, and HadReadError tells it.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/host_records.h"
#include "tools/mapped_file.h"

struct FileIoStats {
  int64_t readCalls = 0;
  int64_t bytesRead = 0;     // delivered to the plug-in
  int64_t seekCalls = 0;
  int64_t seeksRefused = 0;  // below 0 or past the end
  int64_t tellCalls = 0;
  int64_t setReadModeCalls = 0;
  int64_t windowsMapped = 0;  // windows of the file mapped for the reads
};

class HostFile {
 public:
  static constexpr int64_t kWindowSize = 1 << 24;
  static constexpr int kKeptWindows = 4;

  // `windowSize`: a multiple of MappedFile::kGranularity (tests map small windows).
  explicit HostFile(int64_t windowSize = kWindowSize) : windowSize_(windowSize) {}
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // Opens the file for reading; on failure `error` says why in words.
  bool Open(const std::string& path, std::string& error);
  // Opens the file that `other` has open, as a file access of its own (its
  // own position, read mode, window, counts and errors).
  bool OpenAlongside(const HostFile& other, std::string& error);

  // Callbacks whose handle is this object; it must outlive every use of them.
  IoCallbacks Callbacks();

  int64_t Size() const { return size_; }
  int64_t Position() const { return position_; }
  int32_t ReadMode() const { return readMode_; }
  const FileIoStats& Stats() const { return stats_; }
  // Whether the file could not be read to its end: it was cut short while
  // open, or the system failed to read it.
  bool HadReadError() const { return readError_; }

  int32_t Read(void* destination, int32_t count);
  int32_t Seek(int64_t offset, int32_t origin);
  int64_t Tell();
  int32_t SetReadMode(int32_t mode);

 private:
  int32_t ReadAcrossWindows(uint8_t* out, int32_t count);
  bool MoveWindow(int64_t wanted);
  bool MapWindow(int slot, int64_t wanted, bool stepBack);
  void ReadFrom(int slot);
  void DropWindows();

  const int64_t windowSize_;
  std::string path_;
  MappedFile file_;
  MappedWindow kept_[kKeptWindows];
  uint64_t lastUse_[kKeptWindows] = {};
  uint64_t uses_ = 0;
  MappedWindow window_;  // the one of kept_ read from
  int64_t size_ = 0;  // at opening
  int64_t position_ = 0;
  int32_t readMode_ = 0;
  bool readError_ = false;
  FileIoStats stats_;
};
