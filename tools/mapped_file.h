// A file open for reading and one window of it mapped into memory (mmap on
// Linux, MapViewOfFile on Windows). The system's page cache is the only
// buffer: file accesses of one file opened side by side (extract's
// demuxers) read the same pages, loaded once. Only a window is mapped, never
// the whole file: a 32-bit process has no room for a file of several GB.
//
// A window is mapped no further than the file's size when it is mapped. A
// file cut short after that leaves pages of the window past its new end;
// touching one is a fault (SIGBUS on Linux, an in-page error on Windows),
// which CopyOut catches and reports as a failed copy, as it does an in-page
// error of a failing disk. The bytes of the last page past the new end read
// as zeros. Windows refuses to cut a file short while a view of it is mapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// A mapped stretch of the file: `length` bytes from `start` at `bytes`.
struct MappedWindow {
  const uint8_t* bytes = nullptr;
  int64_t start = 0;
  int64_t length = 0;
};

class MappedFile {
 public:
  // Windows maps views at multiples of 64 KiB; Linux at its pages, of which
  // 64 KiB is a multiple.
  static constexpr int64_t kGranularity = 1 << 16;

  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Opens the file for reading; on failure `reason` is the system's, in words.
  bool Open(const std::filesystem::path& path, std::string& reason);
  bool IsOpen() const;
  // The file's size as the system has it now, or -1.
  int64_t SizeNow() const;

  // Maps `length` bytes from `start` (a multiple of kGranularity) into
  // `window`, which holds none; false, with none, when the system refuses.
  bool Map(int64_t start, int64_t length, MappedWindow& window) const;
  // Unmaps the window, if any, and leaves it empty.
  static void Unmap(MappedWindow& window);

  // Copies `count` bytes from mapped bytes at `from`; false when the system
  // could not give them (the file was cut short, or a disk failed).
  static bool CopyOut(void* to, const uint8_t* from, size_t count);

 private:
#if defined(_WIN32)
  void* handle_ = nullptr;   // the file's HANDLE
  void* mapping_ = nullptr;  // its file mapping object, null for an empty file
#else
  int fd_ = -1;
#endif
};
