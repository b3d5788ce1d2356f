// Platform-specific code of the tool: dlopen and /proc/self/exe on Linux;
// on Windows the UTF-16 calls (_wfopen, LoadLibraryW, GetModuleFileNameW,
// WriteConsoleW), with the names converted from and to UTF-8 here alone.
#include "tools/platform.h"

#include "tools/tool_error.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>

#include "host/utf16_text.h"
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <system_error>
#endif

namespace platform {

namespace {

volatile std::sig_atomic_t interrupted = 0;

}  // namespace

bool Interrupted() { return interrupted != 0; }

#if defined(_WIN32)

namespace {

// A second interrupt is left to the system, which ends the process: a run
// stuck where no loop reads the flag can still be stopped.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if ((event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) || interrupted) return FALSE;
  interrupted = 1;
  return TRUE;
}

void OnSignal(int signal) {
  interrupted = 1;
  std::signal(signal, OnSignal);  // the CRT resets the handler before calling it
}

std::wstring WideFromUtf8(const std::string& text) {
  std::u16string units = Utf16FromUtf8(text);
  return std::wstring(units.begin(), units.end());
}

std::string Utf8FromWide(const wchar_t* text, size_t length) { return Utf8FromUtf16(text, length); }

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(Utf8FromWide(argv[i], wcslen(argv[i])));
  return arguments;
}

std::filesystem::path PathFromUtf8(const std::string& name) { return std::filesystem::path(WideFromUtf8(name)); }

std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::wstring& name = path.native();
  return Utf8FromWide(name.data(), name.size());
}

FILE* CreateForWriting(const std::string& name) { return _wfopen(WideFromUtf8(name).c_str(), L"wb"); }

FILE* CreateNewForWriting(const std::string& name) {
  const int fd = _wopen(WideFromUtf8(name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  FILE* file = _fdopen(fd, "wb");
  if (!file) _close(fd);
  return file;
}

bool RenameOver(const std::string& from, const std::string& to) {
  if (MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

void WriteText(FILE* stream, const std::string& text) {
  HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
    // A file or a pipe: the UTF-8 bytes, as on Linux.
    std::fwrite(text.data(), 1, text.size(), stream);
    return;
  }
  // The console shows UTF-16 text whatever its code page.
  std::fflush(stream);
  const std::wstring wide = WideFromUtf8(text);
  for (size_t done = 0; done < wide.size();) {
    // Older consoles refuse a single write of many kilobytes; a surrogate
    // pair stays in one write.
    size_t chunk = std::min<size_t>(wide.size() - done, 8192);
    if (done + chunk < wide.size() && wide[done + chunk - 1] >= 0xD800 && wide[done + chunk - 1] < 0xDC00) --chunk;
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(chunk), &written, nullptr) || written == 0)
      return;
    done += written;
  }
}

const char* PluginFileName() { return "tsplugin.dll"; }

std::string ExecutableFolder() {
  // Long names reach 32767 units; MAX_PATH is only the old limit.
  std::wstring path(32768, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return {};
  std::string folder = Utf8FromWide(path.data(), length);
  size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

std::string LibraryFileVersion(const std::string& path) {
  const std::wstring name = WideFromUtf8(path);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(name.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(name.c_str(), 0, size, block.data())) return {};
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
      length < sizeof *fixed || fixed->dwSignature != 0xFEEF04BD)
    return {};
  std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                        std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                        std::to_string(HIWORD(fixed->dwFileVersionLS));
  // The fourth part is 0 in every release; shown only when it is not.
  if (LOWORD(fixed->dwFileVersionLS) != 0) version += "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
  return version;
}

void* OpenLibrary(const std::string& path, std::string& error) {
  // LoadLibrary wants backslashes in a path.
  std::filesystem::path file = PathFromUtf8(path);
  file.make_preferred();
  HMODULE module = LoadLibraryW(file.c_str());
  if (!module) {
    DWORD code = GetLastError();
    wchar_t text[512] = {};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text / sizeof text[0], nullptr);
    error = length > 0 ? Utf8FromWide(text, length) : "error " + std::to_string(code);
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r' || error.back() == '.')) error.pop_back();
  }
  return reinterpret_cast<void*>(module);
}

void* FindSymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) {
  if (library) FreeLibrary(static_cast<HMODULE>(library));
}

bool IsTerminal(int fd) { return _isatty(fd) != 0; }

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

void CatchInterrupts() {
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  std::signal(SIGTERM, OnSignal);
}
int DuplicateFd(int fd) { return _dup(fd); }
bool RedirectFd(int from, int to) { return _dup2(from, to) == 0; }
void CloseFd(int fd) { _close(fd); }
int OpenNullDevice() { return _open("NUL", _O_WRONLY); }
// Binary, so that a line ends in "\n" as on Linux: the translation to "\r\n"
// is a property of the descriptor, not of the stream.
FILE* OpenWriteStream(int fd) {
  if (fd < 0) return nullptr;
  _setmode(fd, _O_BINARY);
  return _fdopen(fd, "wb");
}

#else

std::filesystem::path PathFromUtf8(const std::string& name) { return std::filesystem::path(name); }
std::string Utf8FromPath(const std::filesystem::path& path) { return path.string(); }
FILE* CreateForWriting(const std::string& name) { return std::fopen(name.c_str(), "wb"); }

FILE* CreateNewForWriting(const std::string& name) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "wb");
  if (!file) close(fd);
  return file;
}

bool RenameOver(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

long ProcessId() { return static_cast<long>(getpid()); }
void WriteText(FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

const char* PluginFileName() { return "tsplugin.so"; }

std::string ExecutableFolder() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  std::string folder(path, static_cast<size_t>(length));
  size_t slash = folder.find_last_of('/');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

std::string LibraryFileVersion(const std::string& path) {
  std::error_code error;
  const std::string name = std::filesystem::canonical(path, error).filename().string();
  const size_t suffix = name.rfind(".so.");
  if (error || suffix == std::string::npos) return {};
  const std::string version = name.substr(suffix + 4);
  if (version.empty() || version.find_first_not_of("0123456789.") != std::string::npos) return {};
  return version;
}

void* OpenLibrary(const std::string& path, std::string& error) {
  // A bare file name would send dlopen searching the library path; the tool
  // means a file.
  std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* text = dlerror();
    error = text ? text : "unknown error";
  }
  return library;
}

void* FindSymbol(void* library, const char* name) { return dlsym(library, name); }

void CloseLibrary(void* library) {
  if (library) dlclose(library);
}

bool IsTerminal(int fd) { return isatty(fd) != 0; }

void UseBinaryStandardStreams() {}

void CatchInterrupts() {
  struct sigaction action {};
  // A second interrupt ends the process at once: a run stuck where no loop
  // reads the flag (a write to a FIFO no one reads) can still be stopped.
  action.sa_handler = [](int) {
    if (interrupted) _exit(kExitInterrupted);
    interrupted = 1;
  };
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}
int DuplicateFd(int fd) { return dup(fd); }
bool RedirectFd(int from, int to) { return dup2(from, to) >= 0; }
void CloseFd(int fd) { close(fd); }
int OpenNullDevice() { return open("/dev/null", O_WRONLY); }
FILE* OpenWriteStream(int fd) { return fdopen(fd, "wb"); }

#endif

std::string FileNameOf(const std::string& name) { return Utf8FromPath(PathFromUtf8(name).filename()); }

}  // namespace platform
