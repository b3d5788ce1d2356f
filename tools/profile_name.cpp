// Profile and level names of H.264 (ITU-T H.264 Annex A), MPEG-2 video
// (ISO/IEC 13818-2 Table 8-2 and 8-3), MPEG-4 Part 2 (ISO/IEC 14496-2 Annex
// G) and VC-1 (SMPTE 421M, advanced profile).
#include "tools/profile_name.h"

namespace {

struct Named {
  uint32_t value;
  const char* name;
};

// N is deduced from the array, so a table can grow without a count to maintain. Null means that
// the number has no entry; each caller decides whether that drops the whole name or just the
// level.
template <size_t N>
const char* NameOf(const Named (&names)[N], uint32_t value) {
  for (const Named& n : names)
    if (n.value == value) return n.name;
  return nullptr;
}

// Looked up by the profile number alone: the constraint flags do not reach this code, so a
// constrained stream shows its plain profile name.
const Named kH264Profiles[] = {{66, "Baseline"},
                               {77, "Main"},
                               {88, "Extended"},
                               {100, "High"},
                               {110, "High 10"},
                               {122, "High 4:2:2"},
                               {244, "High 4:4:4 Predictive"},
                               {44, "CAVLC 4:4:4 Intra"},
                               {83, "Scalable Baseline"},
                               {86, "Scalable High"},
                               {118, "Multiview High"},
                               {128, "Stereo High"}};
// The numbers fall as the profile rises: 5 is Simple, 1 is High. The levels below run the same
// way, in steps of two.
const Named kMpeg2Profiles[] = {
    {1, "High"}, {2, "Spatially Scalable"}, {3, "SNR Scalable"}, {4, "Main"}, {5, "Simple"}};
const Named kMpeg2Levels[] = {{4, "High"}, {6, "High 1440"}, {8, "Main"}, {10, "Low"}};
// The high nibble of profile_and_level_indication; 0 (Simple) reads as unknown.
const Named kMpeg4Profiles[] = {{15, "Advanced Simple"}};

// level_idc is ten times the level number; 9 is level 1b.
std::string H264Level(uint32_t level) {
  // Must come before the division, which would turn 9 into "L0.9".
  if (level == 9) return "L1b";
  // 13 gives "L1.3"; 40 has no remainder and gives "L4".
  std::string text = "L" + std::to_string(level / 10);
  if (level % 10) text += "." + std::to_string(level % 10);
  return text;
}

std::string Joined(const char* profile, const std::string& level) {
  return level.empty() ? std::string(profile) : std::string(profile) + "@" + level;
}

}  // namespace

std::string ProfileName(const std::string& codecCode, uint32_t profile, uint32_t level) {
  if (codecCode == "T264" || codecCode == "H264") {
    const char* name = NameOf(kH264Profiles, profile);
    return name ? Joined(name, level ? H264Level(level) : "") : "";
  }
  if (codecCode == "MP2V" || codecCode == "MP1V") {
    const char* name = NameOf(kMpeg2Profiles, profile);
    // An unlisted level only loses its part of the name, while an unlisted profile empties the
    // result. Profile 4 with level 8 gives "Main@Main".
    const char* levelName = NameOf(kMpeg2Levels, level);
    return name ? Joined(name, levelName ? levelName : "") : "";
  }
  if (codecCode == "MP4V") {
    const char* name = NameOf(kMpeg4Profiles, profile);
    return name ? Joined(name, "L" + std::to_string(level)) : "";
  }
  if (codecCode == "TVC1" || codecCode == "VC1 ") {
    // Only profile 3 has a name here. The level is printed as it comes, so 0 gives "Advanced@L0",
    // unlike H.264 above.
    return profile == 3 ? Joined("Advanced", "L" + std::to_string(level)) : "";
  }
  return "";
}
