// What `check` finds in a recording: per PID and for the file, how many
// packets and how many of each kind of damage, and where the first few of
// each kind lie; as a JSON object with stable field names whose units are in
// the names, and as the table of the text form made from that object.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The kinds of finding, in the order of the report's columns.
enum class Finding : int32_t {
  kContinuityError,   // the continuity_counter skips or repeats with other content
  kDuplicateDropped,  // a copy of the PID's previous packet, passed over (no damage)
  kScrambled,         // transport_scrambling_control is not 0: the payload cannot be read
  kPesHeaderNotParsed,
  kSyncLoss,          // a block without the sync byte
  kTimestampJoin,     // the clock jumps and goes on from the new value (no damage)
  kTimestampDamaged,  // one damaged timestamp, delivered where its series puts it
  kTimestampWrap,     // the clock's wrap, carried on (no damage)
  kReadingStopped,    // a lost sync byte with no packet start behind it: the rest is not read
};
constexpr int32_t kFindingKinds = 9;
// Positions kept of each kind.
constexpr int32_t kFirstPositions = 5;

// Whether a finding of the kind makes the recording damaged. A copy is
// allowed by ISO/IEC 13818-1 and dropped, a join or a wrap is corrected on
// reading: none of them loses anything.
bool IsDamage(Finding kind);
// The name in the JSON ("continuity_error") and in the text ("continuity error").
const char* FindingName(Finding kind);

struct PidHealth {
  int32_t mediaKind = 0;
  int64_t packets = 0;
  int64_t packetsLost = 0;  // at continuity errors, as far as the counter tells
  std::array<int64_t, kFindingKinds> counts = {};
};

struct FindingPosition {
  Finding kind;
  int32_t pid;     // -1 for a finding of no PID (a sync loss)
  int64_t offset;  // byte offset in the file
  int64_t time;    // 100 ns into the recording, from its first timestamp; -1 before any
  int64_t amount;  // packets lost (-1: the counter cannot tell), bytes skipped; 0 for the other kinds
};

struct HealthReport {
  std::string name;  // the file's name without its folder
  int64_t fileSize = 0;
  int32_t packetSize = 0;
  std::vector<std::pair<int32_t, PidHealth>> pids;  // in PID order, only PIDs met
  int64_t syncLosses = 0;
  int64_t bytesSkipped = 0;
  int64_t stoppedAt = -1;                  // where the reading stopped early, or -1
  std::vector<FindingPosition> positions;  // the first few of each kind, in file order
};

bool Damaged(const HealthReport& report);

nlohmann::ordered_json HealthJson(const HealthReport& report);
std::string HealthText(const nlohmann::ordered_json& health);
