// What `tsdemux --version` prints: the tool's own version and, where the
// plug-in's file tells it, the version of the plug-in the tool would load.
#pragma once

#include <string>

// Two lines, the last without its line end. `pluginPath` empty: the plug-in the tool finds by itself.
std::string VersionText(const std::string& pluginPath);
