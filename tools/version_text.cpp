// The tool's version comes from the build (TS_VERSION, the project's version);
// the plug-in's from its file, without loading it: on Windows its version
// resource, on Linux the version in the name of the file behind tsplugin.so.
#include "tools/version_text.h"

#include <filesystem>
#include <system_error>

#include "tools/platform.h"
#include "tools/plugin_loader.h"

std::string VersionText(const std::string& pluginPath) {
  const std::string path = pluginPath.empty() ? DefaultPluginPath() : pluginPath;
  std::string text = std::string("tsdemux ") + TS_VERSION + "\n";
  std::error_code error;
  if (!std::filesystem::is_regular_file(platform::PathFromUtf8(path), error))
    return text + "plug-in " + path + ": not found";
  const std::string version = platform::LibraryFileVersion(path);
  return text + "plug-in " + path + ": " + (version.empty() ? "version unknown" : "version " + version);
}
