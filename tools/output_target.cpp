// Temporary names beside the target, and the rename into place.
#include "tools/output_target.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/platform.h"
#include "tools/tool_error.h"

namespace {

bool NamesStandardOutput(const std::string& path) {
  // On Linux these open descriptor 1 anew, which the tool has sent to the
  // plug-in's dumps: they mean the tool's standard output.
  return path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

std::string Reason() { return errno ? std::strerror(errno) : "unknown error"; }

}  // namespace

OutputTarget::OutputTarget(const std::string& path, FILE* standardOutput) : path_(path) {
  if (NamesStandardOutput(path)) {
    stream_ = standardOutput;
    standardOutput_ = true;
    return;
  }
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(platform::PathFromUtf8(path), code);
  if (std::filesystem::is_directory(status)) throw ToolError(kExitFile, "cannot create " + path + ": it is a folder");
  errno = 0;
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    stream_ = platform::CreateForWriting(path);
    if (!stream_) throw ToolError(kExitFile, "cannot open " + path + " for writing: " + Reason());
    return;
  }
  // A link is followed: the file it names is the one replaced.
  std::string placed = path;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(platform::PathFromUtf8(path), code))) {
    const std::filesystem::path real = std::filesystem::weakly_canonical(platform::PathFromUtf8(path), code);
    if (!code) placed = platform::Utf8FromPath(real);
  }
  placedPath_ = placed;
  // Beside the target, so that the rename stays on its file system.
  const std::string stem = placed + ".tsdemux-" + std::to_string(platform::ProcessId());
  for (int attempt = 0; attempt < 100 && !stream_; ++attempt) {
    temporaryPath_ = stem + (attempt ? "-" + std::to_string(attempt) : "") + ".part";
    errno = 0;
    stream_ = platform::CreateNewForWriting(temporaryPath_);
    if (!stream_ && errno != EEXIST) break;
  }
  if (!stream_) {
    temporaryPath_.clear();
    throw ToolError(kExitFile, "cannot create " + path + ": " + Reason());
  }
  // A file replaced keeps its permissions.
  if (std::filesystem::exists(status))
    std::filesystem::permissions(platform::PathFromUtf8(temporaryPath_), status.permissions(), code);
}

OutputTarget::~OutputTarget() { Discard(); }

void OutputTarget::Discard() {
  if (standardOutput_) return;
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporaryPath_.empty()) {
    const std::filesystem::path temporary = platform::PathFromUtf8(temporaryPath_);
    std::error_code code;
    // Windows refuses to remove a read-only file, which the temporary file
    // is when it took the permissions of a read-only target.
    if (!std::filesystem::remove(temporary, code) && code) {
      std::filesystem::permissions(temporary, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, code);
      std::filesystem::remove(temporary, code);
    }
    temporaryPath_.clear();
  }
}

void OutputTarget::Commit(int writeError) {
  errno = writeError;
  if (standardOutput_) {
    if (writeError || std::fflush(stream_) != 0 || std::ferror(stream_))
      throw ToolError(kExitFile, "cannot write to standard output: " + Reason());
    return;
  }
  const bool failed = writeError || std::ferror(stream_);
  if (std::fclose(stream_) != 0 || failed) {
    stream_ = nullptr;
    const std::string reason = Reason();
    Discard();
    throw ToolError(kExitFile, "cannot write " + path_ + ": " + reason);
  }
  stream_ = nullptr;
  if (!temporaryPath_.empty()) {
    if (!platform::RenameOver(temporaryPath_, placedPath_)) {
      const std::string reason = Reason();
      Discard();
      throw ToolError(kExitFile, "cannot put the new file in place as " + path_ + ": " + reason);
    }
    temporaryPath_.clear();
  }
}
