// JSON and text of a description. The decoder manager's parameter blocks are
// read in the layout of our host's manager (host/decoder_manager.h).
#include "tools/description_view.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/decoder_manager.h"
#include "host/utf16_text.h"
#include "tools/text.h"

using nlohmann::ordered_json;

namespace {

double Seconds(int64_t units) { return static_cast<double>(units) / 10000000.0; }

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string RateText(const ordered_json& value) {
  return value.is_null() ? std::string("unknown") : std::to_string(value.get<int64_t>()) + " bit/s";
}

std::string TimeText(const ordered_json& units) {
  if (units.is_null()) return "none";
  int64_t value = units.get<int64_t>();
  return SecondsText(value) + " s";
}

std::string Quoted(const ordered_json& text) { return "\"" + text.get<std::string>() + "\""; }

template <typename T>
T VideoField(const StreamDesc& s, size_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&s) + kVideoBlockStart + offset, sizeof value);
  return value;
}

// The fields beyond size and rate, null where the manager left them unknown.
void AddVideoDetails(ordered_json& j, const StreamDesc& s) {
  const uint16_t aspectX = VideoField<uint16_t>(s, kVideoAspectXOffset);
  const uint16_t aspectY = VideoField<uint16_t>(s, kVideoAspectYOffset);
  j["display_aspect_ratio"] =
      aspectX && aspectY ? ordered_json(std::to_string(aspectX) + ":" + std::to_string(aspectY)) : ordered_json();
  const uint32_t profile = VideoField<uint32_t>(s, kVideoProfileOffset);
  const uint32_t level = VideoField<uint32_t>(s, kVideoLevelOffset);
  j["profile"] = profile ? ordered_json(profile) : ordered_json();
  j["level"] = level ? ordered_json(level) : ordered_json();
  const uint32_t scan = VideoField<uint32_t>(s, kVideoScanOffset);
  j["scan"] = scan == kScanProgressive  ? ordered_json("progressive")
              : scan == kScanInterlaced ? ordered_json("interlaced")
                                        : ordered_json();
}

}  // namespace

ordered_json StreamJson(const StreamDesc& s) {
  ordered_json j;
  j["pid"] = s.pid;
  j["media_kind"] = MediaKindName(s.mediaKind);
  j["codec_code"] = FourCcText(s.codecCode);
  j["name"] = Utf8FromUtf16(s.streamName, 64);
  j["description"] = Utf8FromUtf16(s.streamDescription, 128);
  if (s.mediaKind == kMediaVideo) {
    j["width"] = s.videoParams[0];
    j["height"] = s.videoParams[1];
    j["frame_rate_per_second"] = s.frameRate;
    AddVideoDetails(j, s);
  } else {
    j["sample_rate_hz"] = s.audioParams[0];
    j["channels"] = s.audioParams[1];
  }
  j["bit_rate_bits_per_second"] = s.bitRate;
  j["start_time_100ns"] = s.startTime;
  j["start_time_seconds"] = s.startTime == -1 ? ordered_json() : ordered_json(Seconds(s.startTime));
  j["relative_start_100ns"] = s.relativeStart;
  j["relative_start_seconds"] = Seconds(s.relativeStart);
  j["duration_seconds"] = s.duration;
  if (s.mediaKind == kMediaVideo) j["frame_count"] = s.frameCount;
  j["stream_flags"] = s.streamFlags;
  j["duration_from_file"] = s.streamFlags == 3;
  j["probe_status"] = s.probeStatus;
  return j;
}

ordered_json DescriptionJson(const MediaFileDesc& desc, const FileFacts& facts) {
  ordered_json j;
  j["file"] = facts.name;
  j["file_size_bytes"] = facts.size;
  j["packet_size_bytes"] = facts.packetSize ? ordered_json(facts.packetSize) : ordered_json();
  j["format_code"] = FourCcText(desc.formatCode);
  j["format_name"] = Utf8FromUtf16(desc.formatName, 194);
  j["duration_seconds"] = desc.duration;
  j["bit_rate_bits_per_second"] = desc.bitRate;
  ordered_json programs = ordered_json::array();
  for (int32_t p = 0; p < desc.programCount; ++p) {
    const ProgramDesc& program = desc.programs[p];
    ordered_json pj;
    pj["program_number"] = program.programNumber;
    pj["pmt_pid"] = program.pmtPid;
    pj["duration_seconds"] = program.duration;
    pj["bit_rate_bits_per_second"] = program.bitRate;
    pj["first_audio_pid"] = program.audioCount > 0 ? ordered_json(program.firstAudioPid) : ordered_json();
    ordered_json streams = ordered_json::array();
    for (int32_t v = 0; v < program.videoCount; ++v) streams.push_back(StreamJson(program.videoStreams[v]));
    for (int32_t a = 0; a < program.audioCount; ++a) streams.push_back(StreamJson(program.audioStreams[a]));
    pj["streams"] = std::move(streams);
    programs.push_back(std::move(pj));
  }
  j["programs"] = std::move(programs);
  return j;
}

std::string DescriptionText(const ordered_json& d) {
  std::string t;
  t += d["file"].get<std::string>() + ": " + d["format_name"].get<std::string>() + " (\"" +
       d["format_code"].get<std::string>() + "\")";
  if (!d["packet_size_bytes"].is_null())
    t += ", " + std::to_string(d["packet_size_bytes"].get<int>()) + "-byte packets";
  t += ", " + std::to_string(d["file_size_bytes"].get<int64_t>()) + " bytes\n";
  t += "  duration " + Format("%.3f", d["duration_seconds"].get<double>()) + " s, bit rate " +
       RateText(d["bit_rate_bits_per_second"]) + ", " + std::to_string(d["programs"].size()) +
       (d["programs"].size() == 1 ? " program\n" : " programs\n");
  for (const ordered_json& p : d["programs"]) {
    t += "program " + std::to_string(p["program_number"].get<uint32_t>()) + ", PMT PID " +
         PidText(p["pmt_pid"].get<uint32_t>()) + ": duration " + Format("%.3f", p["duration_seconds"].get<double>()) +
         " s, bit rate " + RateText(p["bit_rate_bits_per_second"]) + "\n";
    for (const ordered_json& s : p["streams"]) {
      bool video = s["media_kind"] == "video";
      t += "  PID " + PidText(s["pid"].get<int32_t>()) + " " + s["media_kind"].get<std::string>() + " \"" +
           s["codec_code"].get<std::string>() + "\" " + Quoted(s["name"]) + ", " + Quoted(s["description"]) + "\n";
      if (video) {
        t += "    " + std::to_string(s["width"].get<uint32_t>()) + "x" + std::to_string(s["height"].get<uint32_t>()) +
             ", " + Format("%.3f", s["frame_rate_per_second"].get<double>()) + " frames/s";
        if (!s["display_aspect_ratio"].is_null()) t += ", " + s["display_aspect_ratio"].get<std::string>();
        if (!s["scan"].is_null()) t += ", " + s["scan"].get<std::string>();
        if (!s["profile"].is_null()) t += ", profile " + std::to_string(s["profile"].get<uint32_t>());
        if (!s["level"].is_null()) t += ", level " + std::to_string(s["level"].get<uint32_t>());
      } else {
        t += "    " + std::to_string(s["sample_rate_hz"].get<uint32_t>()) + " Hz, " +
             std::to_string(s["channels"].get<uint32_t>()) + " channels";
      }
      t += ", bit rate " + RateText(s["bit_rate_bits_per_second"]) + "\n";
      t += "    start " +
           TimeText(s["start_time_100ns"].get<int64_t>() == -1 ? ordered_json() : s["start_time_100ns"]) +
           ", relative start " + TimeText(s["relative_start_100ns"]) + ", duration " +
           Format("%.3f", s["duration_seconds"].get<double>()) + " s";
      if (video) t += ", " + std::to_string(s["frame_count"].get<int32_t>()) + " frames";
      uint32_t flags = s["stream_flags"].get<uint32_t>();
      t += ", flags " + std::to_string(flags);
      if (flags == 3) t += " (duration taken from the file)";
      if (s["probe_status"].get<int32_t>() == -1) t += ", refused by the decoder manager";
      t += "\n";
    }
  }
  return t;
}
