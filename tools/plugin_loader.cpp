// Loading of the plug-in library and the checks a host makes on its records.
#include "tools/plugin_loader.h"

#include <filesystem>
#include <system_error>

#include "tools/platform.h"

// Next to the tool in the build tree and in the Windows zip; in lib/ beside
// bin/ once installed.
std::string DefaultPluginPath() {
  // ExecutableFolder ends in a separator, so the name is simply appended. If the folder is unknown
  // it is empty, and both candidates become relative to the current directory.
  const std::string nextToTool = platform::ExecutableFolder() + platform::PluginFileName();
  // lexically_normal works on the text alone: /opt/t/bin/../lib/ becomes /opt/t/lib/ without a
  // look at the disk.
  const std::string installed = platform::Utf8FromPath(
      platform::PathFromUtf8(platform::ExecutableFolder() + "../lib/" + platform::PluginFileName()).lexically_normal());
  std::error_code error;
  // The error_code overloads return false instead of throwing, so a folder that cannot be read
  // counts as a missing file. With neither file present the path next to the tool is returned, and
  // LoadPlugin's message then names it.
  if (!std::filesystem::exists(platform::PathFromUtf8(nextToTool), error) &&
      std::filesystem::exists(platform::PathFromUtf8(installed), error))
    return installed;
  return nextToTool;
}

bool LoadPlugin(const std::string& path, LoadedPlugin& plugin, std::string& error) {
  // Cleared before anything can fail, so a false return leaves an empty record. A handle still in
  // it would be dropped without being closed: unload a used record first.
  plugin = LoadedPlugin{};
  std::string reason;
  void* library = platform::OpenLibrary(path, reason);
  if (!library) {
    error = "cannot load the plug-in " + path + ": " + reason;
    return false;
  }
  auto fail = [&](const std::string& why) {
    platform::CloseLibrary(library);
    error = path + " is not a demuxer plug-in: " + why;
    return false;
  };

  auto getFileInfoSupport = reinterpret_cast<GetFileInfoSupportFn>(platform::FindSymbol(library, "GetFileInfoSupport"));
  auto getDemuxInfoArray = reinterpret_cast<GetDemuxInfoArrayFn>(platform::FindSymbol(library, "GetDemuxInfoArray"));
  if (!getFileInfoSupport) return fail("it lacks the export GetFileInfoSupport");
  if (!getDemuxInfoArray) return fail("it lacks the export GetDemuxInfoArray");

  // Only the pointers are kept, not copies of the records, so they must not be used once
  // UnloadPlugin has run.
  const FileInfoSupport* fileInfo = getFileInfoSupport();
  const DemuxInfo* demux = getDemuxInfoArray();
  if (!fileInfo || !fileInfo->GetFileInfo) return fail("GetFileInfoSupport gives no GetFileInfo operation");
  // With every operation checked here, callers can call through the table without testing for
  // null.
  if (!demux || !demux->OpenDemux || !demux->GetPacketSize || !demux->ReadPacket || !demux->SeekDemux ||
      !demux->CloseDemux || !demux->GetExtraData)
    return fail("GetDemuxInfoArray gives an incomplete operation table");

  plugin.library = library;
  plugin.path = path;
  plugin.fileInfo = fileInfo;
  plugin.demux = demux;
  return true;
}

void UnloadPlugin(LoadedPlugin& plugin) {
  platform::CloseLibrary(plugin.library);
  // Clearing the handle makes a second unload do nothing, since CloseLibrary skips null.
  plugin = LoadedPlugin{};
}
