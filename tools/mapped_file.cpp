// A mapped window over a file: mmap and a SIGBUS guard on Linux;
// CreateFileMapping, MapViewOfFile and a guard against in-page errors on
// Windows, where the file is opened by its UTF-16 name.
#include "tools/mapped_file.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::string SystemReason() {
  return errno ? std::strerror(errno) : "permission denied or unreadable";
}

#if defined(_WIN32)

// While a thread copies out of a window: where its copy returns to when a
// page cannot be read (a __builtin_setjmp buffer: frame, resume address, stack).
thread_local void** volatile tCopyGuard = nullptr;

// An in-page error inside a guarded copy resumes the thread at the guard, as
// __builtin_longjmp would; the system restores the thread from the record.
LONG CALLBACK OnInPageError(EXCEPTION_POINTERS* exception) {
  void** guard = tCopyGuard;
  if (!guard || exception->ExceptionRecord->ExceptionCode != EXCEPTION_IN_PAGE_ERROR) return EXCEPTION_CONTINUE_SEARCH;
  tCopyGuard = nullptr;
  CONTEXT* context = exception->ContextRecord;
#if defined(__i386__)
  context->Ebp = reinterpret_cast<DWORD>(guard[0]);
  context->Eip = reinterpret_cast<DWORD>(guard[1]);
  context->Esp = reinterpret_cast<DWORD>(guard[2]);
#else
  context->Rbp = reinterpret_cast<DWORD64>(guard[0]);
  context->Rip = reinterpret_cast<DWORD64>(guard[1]);
  context->Rsp = reinterpret_cast<DWORD64>(guard[2]);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

#else

// While a thread copies out of a window: where its copy returns to on SIGBUS.
thread_local sigjmp_buf* volatile tCopyGuard = nullptr;
struct sigaction gPreviousSigbus;

void OnSigbus(int signal, siginfo_t*, void*) {
  if (sigjmp_buf* guard = tCopyGuard) {
    tCopyGuard = nullptr;
    siglongjmp(*guard, 1);
  }
  // Not a copy out of a window: the fault comes again on return and meets
  // what was in place before.
  sigaction(signal, &gPreviousSigbus, nullptr);
}

bool InstallSigbusGuard() {
  struct sigaction action {};
  action.sa_sigaction = &OnSigbus;
  // SA_NODEFER: the jump out of the handler leaves SIGBUS unblocked, with
  // no system call to restore the mask.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGBUS, &action, &gPreviousSigbus) == 0;
}

#endif

}  // namespace

MappedFile::~MappedFile() {
#if defined(_WIN32)
  if (mapping_) CloseHandle(mapping_);
  if (handle_) CloseHandle(handle_);
#else
  if (fd_ >= 0) close(fd_);
#endif
}

#if defined(_WIN32)

bool MappedFile::Open(const std::filesystem::path& path, std::string& reason) {
  errno = 0;
  const int fd = _wopen(path.c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    reason = SystemReason();
    return false;
  }
  // The descriptor only gives errno's reason; the handle is the file's own.
  HANDLE handle = INVALID_HANDLE_VALUE;
  DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(_get_osfhandle(fd)), GetCurrentProcess(), &handle, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  _close(fd);
  if (handle == INVALID_HANDLE_VALUE || !handle) {
    reason = "permission denied or unreadable";
    return false;
  }
  handle_ = handle;
  // Of the size the file has now; an empty file has none, and nothing to map.
  mapping_ = CreateFileMappingW(handle_, nullptr, PAGE_READONLY, 0, 0, nullptr);
  return true;
}

bool MappedFile::IsOpen() const { return handle_ != nullptr; }

int64_t MappedFile::SizeNow() const {
  LARGE_INTEGER size;
  if (!handle_ || !GetFileSizeEx(handle_, &size)) return -1;
  return size.QuadPart;
}

bool MappedFile::Map(int64_t start, int64_t length, MappedWindow& window) const {
  if (!mapping_ || length <= 0) return false;
  void* view = MapViewOfFile(mapping_, FILE_MAP_READ, static_cast<DWORD>(static_cast<uint64_t>(start) >> 32),
                             static_cast<DWORD>(start & 0xFFFFFFFF), static_cast<SIZE_T>(length));
  if (!view) return false;
  window = MappedWindow{static_cast<const uint8_t*>(view), start, length};
  return true;
}

void MappedFile::Unmap(MappedWindow& window) {
  if (window.bytes) UnmapViewOfFile(window.bytes);
  window = MappedWindow{};
}

bool MappedFile::CopyOut(void* to, const uint8_t* from, size_t count) {
  static const PVOID handler = AddVectoredExceptionHandler(1, &OnInPageError);
  if (!handler) return false;
  void* guard[5];
  if (__builtin_setjmp(guard)) return false;
  tCopyGuard = guard;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, from, count);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tCopyGuard = nullptr;
  return true;
}

#else

bool MappedFile::Open(const std::filesystem::path& path, std::string& reason) {
  static const bool guarded = InstallSigbusGuard();
  errno = 0;
  if (!guarded) {
    reason = "cannot guard against a file cut short while it is read: " + SystemReason();
    return false;
  }
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    reason = SystemReason();
    return false;
  }
  return true;
}

bool MappedFile::IsOpen() const { return fd_ >= 0; }

int64_t MappedFile::SizeNow() const {
  struct stat64 status;
  if (fd_ < 0 || fstat64(fd_, &status) != 0) return -1;
  return static_cast<int64_t>(status.st_size);
}

bool MappedFile::Map(int64_t start, int64_t length, MappedWindow& window) const {
  if (fd_ < 0 || length <= 0) return false;
  void* view = mmap64(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, fd_, static_cast<off64_t>(start));
  if (view == MAP_FAILED) return false;
  window = MappedWindow{static_cast<const uint8_t*>(view), start, length};
  return true;
}

void MappedFile::Unmap(MappedWindow& window) {
  if (window.bytes) munmap(const_cast<uint8_t*>(window.bytes), static_cast<size_t>(window.length));
  window = MappedWindow{};
}

bool MappedFile::CopyOut(void* to, const uint8_t* from, size_t count) {
  sigjmp_buf guard;
  // 0: the mask is not saved, which would cost a system call per copy.
  if (sigsetjmp(guard, 0)) return false;
  tCopyGuard = &guard;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, from, count);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tCopyGuard = nullptr;
  return true;
}

#endif
