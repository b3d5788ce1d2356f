// The few things the tool needs from the operating system, behind one small
// interface: file names, loading a library and finding its symbols and its
// version, the folder of the running executable, terminal detection, text for
// a console and the redirection of a file descriptor. platform.cpp holds the only
// platform-specific code, but for main.cpp's choice of entry point.
//
// The tool holds every file name as UTF-8, as it was typed and as it is
// printed. Windows takes names in UTF-16 (its narrow calls would pass them
// through the ANSI code page and lose what it lacks); on Linux a name is the
// bytes as given.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

#if defined(_WIN32)
// wmain's UTF-16 arguments as UTF-8.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);
#endif

// A file name as the system's own path, and back.
std::filesystem::path PathFromUtf8(const std::string& name);
std::string Utf8FromPath(const std::filesystem::path& path);
// The last part of a path: the file's own name.
std::string FileNameOf(const std::string& name);
// Creates (or empties) a file for writing in binary; null with errno set on failure.
FILE* CreateForWriting(const std::string& name);
// Creates a file that does not exist yet, for writing in binary; null with
// errno set on failure (EEXIST: the name is taken).
FILE* CreateNewForWriting(const std::string& name);
// Renames `from` to `to`, replacing a file of that name; false with errno set.
bool RenameOver(const std::string& from, const std::string& to);
// The number of this process, for names of its own.
long ProcessId();

// Writes UTF-8 text to a stream: to a Windows console as its UTF-16 text,
// anywhere else (a file, a pipe, a Linux terminal) as the bytes.
void WriteText(FILE* stream, const std::string& text);

// The plug-in library's file name on this platform.
const char* PluginFileName();

// The folder of the running executable, with a trailing separator; empty when unknown.
std::string ExecutableFolder();

// The version that a library file carries (Windows: its version resource;
// Linux: the digits after ".so." in the name of the file a link leads to),
// or empty.
std::string LibraryFileVersion(const std::string& path);

// A loaded library, or null with the system's reason in `error`.
void* OpenLibrary(const std::string& path, std::string& error);
void* FindSymbol(void* library, const char* name);
void CloseLibrary(void* library);

bool IsTerminal(int fd);

// Whether "/?" asks for the help, as it does on Windows.
#if defined(_WIN32)
constexpr bool kSlashAsksForHelp = true;
#else
constexpr bool kSlashAsksForHelp = false;
#endif
// Standard output and standard error in binary, so that every line the tool
// writes ends in "\n" as the data lines do (a no-op but on Windows).
void UseBinaryStandardStreams();

// From now on an interrupt (SIGINT, SIGTERM; on Windows Ctrl-C and
// Ctrl-Break) only sets a flag, which the long loops read.
void CatchInterrupts();
bool Interrupted();

// Duplicates a descriptor (-1 on failure), makes `to` a copy of `from`, closes one.
int DuplicateFd(int fd);
bool RedirectFd(int from, int to);
void CloseFd(int fd);
// A stdio stream writing to a descriptor (null on failure).
FILE* OpenWriteStream(int fd);
// A descriptor open for writing that discards everything (-1 on failure).
int OpenNullDevice();

}  // namespace platform
