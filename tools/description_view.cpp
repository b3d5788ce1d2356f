// JSON and text of a description. The decoder manager's parameter blocks are
// read in the layout of our host's manager (host/decoder_manager.h).
#include "tools/description_view.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "abi/stream_walk.h"
#include "host/decoder_manager.h"
#include "host/utf16_text.h"
#include "tools/profile_name.h"
#include "tools/text.h"

using nlohmann::ordered_json;

namespace {

// Builds a JSON object from the host's records of a file, and makes the readable text from that
// object alone. DescriptionJson adds the programs, with StreamJson for each stream, and the
// streams left out; DescriptionText then reads the same keys back. A renamed key therefore has to
// change on both sides, as looking up a missing key in a const object is undefined. Unknown values
// become null on the JSON side, and the text helpers test for null before they convert. Times
// ending in _100ns count 10,000,000 to the second.
double Seconds(int64_t units) { return static_cast<double>(units) / 10000000.0; }

// `format` must take exactly one double. A result longer than 63 characters is cut, not written
// past the buffer.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A count with its unit, singular for 1: "1 channel", "2 channels".
std::string Counted(int64_t count, const char* unit) {
  // Just 1 is singular, so 0 gives "0 channels". The unit must be a word that forms its plural
  // with s.
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

// A value of the description, null where it is 0: the host's records hold 0
// for what was not found.
template <typename T>
ordered_json KnownOrNull(T value) {
  // The type of the field carries over into the JSON number. This does not suit fields where 0 is
  // a real value, such as start times, which are stored directly.
  return value != 0 ? ordered_json(value) : ordered_json();
}

std::string RateText(const ordered_json& value) {
  return value.is_null() ? std::string("unknown") : std::to_string(value.get<int64_t>()) + " bit/s";
}

// Takes 100 ns units, not seconds. Zero is a real time here and is printed; only null reads
// "none".
std::string TimeText(const ordered_json& units) {
  if (units.is_null()) return "none";
  int64_t value = units.get<int64_t>();
  return SecondsText(value) + " s";
}

std::string Quoted(const ordered_json& text) { return "\"" + text.get<std::string>() + "\""; }

// Four-character codes are padded with spaces: "AC3 " becomes "AC3".
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// `offset` counts from the start of the video parameter block, and T must have the width of the
// field there. memcpy avoids a misaligned or wrongly typed read. Meant for video streams only,
// which is how StreamJson uses it.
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
  // Needs both halves: 16 and 9 give "16:9", 16 and 0 give null.
  j["display_aspect_ratio"] =
      aspectX && aspectY ? ordered_json(std::to_string(aspectX) + ":" + std::to_string(aspectY)) : ordered_json();
  j["profile"] = KnownOrNull(VideoField<uint32_t>(s, kVideoProfileOffset));
  j["level"] = KnownOrNull(VideoField<uint32_t>(s, kVideoLevelOffset));
  // A scan value other than the two named ones ends as null too, not as a number.
  const uint32_t scan = VideoField<uint32_t>(s, kVideoScanOffset);
  j["scan"] = scan == kScanProgressive  ? ordered_json("progressive")
              : scan == kScanInterlaced ? ordered_json("interlaced")
                                        : ordered_json();
}

// size × 8 / duration, rounded; null without a duration.
ordered_json AverageRate(int64_t size, double duration) {
  // Written as a negation so that NaN is caught together with zero and negative durations.
  if (!(duration > 0.0)) return ordered_json();
  // Working in double keeps size × 8 from overflowing, and adding 0.5 before the cast rounds:
  // 1,000,000 bytes in 3 s are 2,666,666.67, stored as 2666667.
  return static_cast<int64_t>(static_cast<double>(size) * 8.0 / duration + 0.5);
}

ordered_json LeftOutJson(const LeftOutStream& s) {
  ordered_json j;
  j["program_number"] = s.programNumber;
  j["pid"] = s.pid;
  j["stream_type"] = s.streamType;
  j["reason"] = s.reason;
  return j;
}

// Turns null back into 0 for ProfileName and prefers the name it gives. Without a name the bare
// numbers are shown, e.g. ", profile 100, level 41", and nothing at all when both are 0. The
// leading comma is there because VideoText appends the result.
std::string ProfileText(const ordered_json& s) {
  const uint32_t profile = s["profile"].is_null() ? 0 : s["profile"].get<uint32_t>();
  const uint32_t level = s["level"].is_null() ? 0 : s["level"].get<uint32_t>();
  const std::string name = ProfileName(s["codec_code"].get<std::string>(), profile, level);
  if (!name.empty()) return ", " + name;
  std::string t;
  if (profile) t += ", profile " + std::to_string(profile);
  if (level) t += ", level " + std::to_string(level);
  return t;
}

std::string VideoText(const ordered_json& s) {
  std::string t = "    ";
  // One missing dimension makes the whole size unknown. The text ends without a line break, since
  // DescriptionText adds the bit rate to the same line.
  t += s["width"].is_null() || s["height"].is_null()
           ? std::string("size unknown")
           : std::to_string(s["width"].get<uint32_t>()) + "x" + std::to_string(s["height"].get<uint32_t>());
  t += s["frame_rate_per_second"].is_null()
           ? std::string(", frame rate unknown")
           : ", " + Format("%.3f", s["frame_rate_per_second"].get<double>()) + " frames/s";
  if (!s["display_aspect_ratio"].is_null()) t += ", " + s["display_aspect_ratio"].get<std::string>();
  if (!s["scan"].is_null()) t += ", " + s["scan"].get<std::string>();
  return t + ProfileText(s);
}

std::string AudioText(const ordered_json& s) {
  std::string t = "    ";
  t += s["sample_rate_hz"].is_null() ? std::string("sample rate unknown")
                                     : std::to_string(s["sample_rate_hz"].get<uint32_t>()) + " Hz";
  t += s["channels"].is_null() ? std::string(", channels unknown")
                               : ", " + Counted(s["channels"].get<uint32_t>(), "channel");
  return t;
}

std::string TimesText(const ordered_json& s, bool video) {
  // The JSON keeps the raw -1 that marks a missing start time, so it is swapped for null here to
  // read "none". The relative start has no such mark and is printed as it is.
  std::string t = "    start " +
                  TimeText(s["start_time_100ns"].get<int64_t>() == -1 ? ordered_json() : s["start_time_100ns"]) +
                  ", relative start " + TimeText(s["relative_start_100ns"]) + ", duration " +
                  Format("%.3f", s["duration_seconds"].get<double>()) + " s";
  if (video)
    t += s["frame_count"].is_null() ? std::string(", frame count unknown")
                                    : ", " + Counted(s["frame_count"].get<int32_t>(), "frame");
  uint32_t flags = s["stream_flags"].get<uint32_t>();
  t += ", flags " + std::to_string(flags);
  // The same test as for duration_from_file in StreamJson; the two have to agree.
  if (flags == 3) t += " (duration taken from the file)";
  if (s["probe_status"].get<int32_t>() == -1) t += ", refused by the decoder manager";
  return t + "\n";
}

std::string LeftOutText(const ordered_json& s) {
  // "0x1b" and its terminator take 5 of the 8 bytes. %02x expects an unsigned int, hence the type
  // asked for below.
  char type[8];
  std::snprintf(type, sizeof type, "0x%02x", s["stream_type"].get<unsigned>());
  return "left out: PID " + PidText(s["pid"].get<int32_t>()) + " of program " +
         std::to_string(s["program_number"].get<uint32_t>()) + ", stream type " + type + ": " +
         s["reason"].get<std::string>() + "\n";
}

}  // namespace

ordered_json StreamJson(const StreamDesc& s) {
  ordered_json j;
  j["pid"] = s.pid;
  j["media_kind"] = MediaKindName(s.mediaKind);
  // Kept with its padding, because ProfileText hands this form to ProfileName; the trimmed form is
  // a field of its own.
  j["codec_code"] = FourCcText(s.codecCode);
  j["codec_code_trimmed"] = Trimmed(FourCcText(s.codecCode));
  j["name"] = Utf8FromUtf16(s.streamName, 64);
  j["description"] = Utf8FromUtf16(s.streamDescription, 128);
  // Anything that is not video gets the audio fields. DescriptionText chooses between VideoText
  // and AudioText by media_kind, so a new kind needs a branch in both places.
  const bool video = s.mediaKind == kMediaVideo;
  if (video) {
    j["width"] = KnownOrNull(s.videoParams[0]);
    j["height"] = KnownOrNull(s.videoParams[1]);
    j["frame_rate_per_second"] = KnownOrNull(s.frameRate);
    AddVideoDetails(j, s);
  } else {
    j["sample_rate_hz"] = KnownOrNull(s.audioParams[0]);
    j["channels"] = KnownOrNull(s.audioParams[1]);
  }
  j["bit_rate_bits_per_second"] = KnownOrNull(s.bitRate);
  j["start_time_100ns"] = s.startTime;
  // Only -1 becomes null; a stream that starts at 0 gives 0 seconds.
  j["start_time_seconds"] = s.startTime == -1 ? ordered_json() : ordered_json(Seconds(s.startTime));
  j["relative_start_100ns"] = s.relativeStart;
  j["relative_start_seconds"] = Seconds(s.relativeStart);
  j["duration_seconds"] = s.duration;
  // The probe counts frames from the frame rate and the stream's own span;
  // a duration taken from the file comes with no count.
  if (video) j["frame_count"] = s.frameRate != 0 && s.streamFlags != 3 ? ordered_json(s.frameCount) : ordered_json();
  j["stream_flags"] = s.streamFlags;
  j["duration_from_file"] = s.streamFlags == 3;
  j["probe_status"] = s.probeStatus;
  return j;
}

ordered_json DescriptionJson(const MediaFileDesc& desc, const FileFacts& facts) {
  // ordered_json keeps the order of insertion, so the order of these assignments is the order of
  // the fields in the output.
  ordered_json j;
  j["file"] = facts.name;
  j["path"] = facts.path;
  j["file_size_bytes"] = facts.size;
  j["packet_size_bytes"] = KnownOrNull(facts.packetSize);
  j["format_code"] = FourCcText(desc.formatCode);
  j["format_name"] = Utf8FromUtf16(desc.formatName, 194);
  j["duration_seconds"] = desc.duration;
  // The host record's rate: the sum of the stated stream rates of the largest program.
  j["bit_rate_bits_per_second"] = KnownOrNull(desc.bitRate);
  // Measured over the whole file, tables and left-out streams included, so it can differ from the
  // stated rate above.
  j["average_bit_rate_bits_per_second"] = AverageRate(facts.size, desc.duration);
  ordered_json programs = ordered_json::array();
  for (int32_t p = 0; p < desc.programCount; ++p) {
    const ProgramDesc& program = desc.programs[p];
    ordered_json pj;
    pj["program_number"] = program.programNumber;
    pj["pmt_pid"] = program.pmtPid;
    pj["duration_seconds"] = program.duration;
    pj["bit_rate_bits_per_second"] = KnownOrNull(program.bitRate);
    // The count decides, not the PID: without audio streams the PID field says nothing and null is
    // given.
    pj["first_audio_pid"] = program.audioCount > 0 ? ordered_json(program.firstAudioPid) : ordered_json();
    ordered_json streams = ordered_json::array();
    ForEachStreamOf(program, [&](const StreamDesc& s) { streams.push_back(StreamJson(s)); });
    pj["streams"] = std::move(streams);
    programs.push_back(std::move(pj));
  }
  j["programs"] = std::move(programs);
  // Present even when empty, so that DescriptionText and other readers can loop over it without a
  // test.
  ordered_json leftOut = ordered_json::array();
  for (const LeftOutStream& s : facts.leftOut) leftOut.push_back(LeftOutJson(s));
  j["left_out_streams"] = std::move(leftOut);
  return j;
}

std::string DescriptionText(const ordered_json& d) {
  std::string t;
  t += d["file"].get<std::string>() + ": " + d["format_name"].get<std::string>() + " (\"" +
       d["format_code"].get<std::string>() + "\")";
  if (!d["packet_size_bytes"].is_null())
    t += ", " + std::to_string(d["packet_size_bytes"].get<int>()) + "-byte packets";
  t += ", " + std::to_string(d["file_size_bytes"].get<int64_t>()) + " bytes\n";
  // With a single program the sum is that program's own, so the words "of the largest program"
  // appear from two programs on.
  const size_t programCount = d["programs"].size();
  t += "  duration " + Format("%.3f", d["duration_seconds"].get<double>()) + " s, " +
       Counted(static_cast<int64_t>(programCount), "program") + ", average bit rate " +
       RateText(d["average_bit_rate_bits_per_second"]) + ", sum of the stated stream bit rates" +
       (programCount > 1 ? " of the largest program " : " ") + RateText(d["bit_rate_bits_per_second"]) + "\n";
  for (const ordered_json& p : d["programs"]) {
    t += "program " + std::to_string(p["program_number"].get<uint32_t>()) + ", PMT PID " +
         PidText(p["pmt_pid"].get<uint32_t>()) + ": duration " + Format("%.3f", p["duration_seconds"].get<double>()) +
         " s, sum of the stated stream bit rates " + RateText(p["bit_rate_bits_per_second"]) + "\n";
    for (const ordered_json& s : p["streams"]) {
      // Must match the name that MediaKindName gives for video; otherwise AudioText would look for
      // fields that a video stream does not have.
      const bool video = s["media_kind"] == "video";
      t += "  PID " + PidText(s["pid"].get<int32_t>()) + " " + s["media_kind"].get<std::string>() + " \"" +
           s["codec_code"].get<std::string>() + "\" " + Quoted(s["name"]) + ", " + Quoted(s["description"]) + "\n";
      t += (video ? VideoText(s) : AudioText(s)) + ", bit rate " + RateText(s["bit_rate_bits_per_second"]) + "\n";
      t += TimesText(s, video);
    }
  }
  for (const ordered_json& s : d["left_out_streams"]) t += LeftOutText(s);
  return t;
}
