// Platform-specific code of the tool: dlopen and /proc/self/exe on Linux,
// LoadLibrary and GetModuleFileName on Windows.
#include "tools/platform.h"

#include <fcntl.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

namespace platform {

#if defined(_WIN32)

const char* PluginFileName() { return "tsplugin.dll"; }

std::string ExecutableFolder() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  std::string folder(path, length);
  size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

void* OpenLibrary(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) {
    DWORD code = GetLastError();
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    error = text[0] ? text : "error " + std::to_string(code);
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

const char* PluginFileName() { return "tsplugin.so"; }

std::string ExecutableFolder() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  std::string folder(path, static_cast<size_t>(length));
  size_t slash = folder.find_last_of('/');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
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
int DuplicateFd(int fd) { return dup(fd); }
bool RedirectFd(int from, int to) { return dup2(from, to) >= 0; }
void CloseFd(int fd) { close(fd); }
int OpenNullDevice() { return open("/dev/null", O_WRONLY); }
FILE* OpenWriteStream(int fd) { return fdopen(fd, "wb"); }

#endif

}  // namespace platform
