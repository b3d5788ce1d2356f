// Loads a demuxer plug-in the way a media host does: at run time, reaching
// everything through its two exports and the records they return.
#pragma once

#include <string>

#include "abi/host_records.h"

struct LoadedPlugin {
  void* library = nullptr;
  std::string path;
  const FileInfoSupport* fileInfo = nullptr;
  const DemuxInfo* demux = nullptr;
};

// The plug-in next to the running executable, else the one in ../lib/ from
// its folder (an installed tree).
std::string DefaultPluginPath();

// Loads the library at `path` and checks both exports and every operation of
// their records. On failure the library is unloaded and `error` says why.
bool LoadPlugin(const std::string& path, LoadedPlugin& plugin, std::string& error);
void UnloadPlugin(LoadedPlugin& plugin);
