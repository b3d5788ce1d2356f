// The description of a file as a person or a program reads it: a JSON object
// with stable field names whose units are in the names, and the text of the
// `info` subcommand made from that object. A value that the description
// leaves unknown (a rate, size or count of 0) is null, and "unknown" in the
// text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "abi/host_records.h"
#include "tools/left_out_streams.h"

struct FileFacts {
  std::string path;  // as given
  std::string name;  // the file name without its folder
  int64_t size = 0;
  int32_t packetSize = 0;  // from GetPacketSize; 0 when the demuxer would not open
  std::vector<LeftOutStream> leftOut;
};

nlohmann::ordered_json DescriptionJson(const MediaFileDesc& desc, const FileFacts& facts);
std::string DescriptionText(const nlohmann::ordered_json& description);

// The JSON object of one stream.
nlohmann::ordered_json StreamJson(const StreamDesc& stream);
