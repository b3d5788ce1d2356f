// The few things the tool needs from the operating system, behind one small
// interface: loading a library and finding its symbols, the folder of the
// running executable, terminal detection and the redirection of a file
// descriptor. platform.cpp holds the only platform-specific code.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// The plug-in library's file name on this platform.
const char* PluginFileName();

// The folder of the running executable, with a trailing separator; empty when unknown.
std::string ExecutableFolder();

// A loaded library, or null with the system's reason in `error`.
void* OpenLibrary(const std::string& path, std::string& error);
void* FindSymbol(void* library, const char* name);
void CloseLibrary(void* library);

bool IsTerminal(int fd);

// Duplicates a descriptor (-1 on failure), makes `to` a copy of `from`, closes one.
int DuplicateFd(int fd);
bool RedirectFd(int from, int to);
void CloseFd(int fd);
// A stdio stream writing to a descriptor (null on failure).
FILE* OpenWriteStream(int fd);
// A descriptor open for writing that discards everything (-1 on failure).
int OpenNullDevice();

}  // namespace platform
