// The health report of a recording as JSON, and the text form made from it.
#include "tools/health_report.h"

#include <cinttypes>
#include <cstdio>

#include "tools/text.h"

using nlohmann::ordered_json;

namespace {

// Turns a HealthReport into a JSON object, and that object into the text form. The text half never
// sees the report, only the JSON fields, so a field renamed in one half must be renamed in the
// other. Both halves take their names from one table indexed by the value of Finding. The counts
// of a PID and of the whole file are written by the same function, which lets one row printer
// serve both.
struct KindNames {
  const char* json;    // the name of a position's kind
  const char* text;    // in the text's list of positions
  const char* count;   // the JSON field of the count, or null
  const char* column;  // the text table's column, or null
};

// In the order of Finding.
constexpr KindNames kNames[kFindingKinds] = {
    {"continuity_error", "continuity error", "continuity_errors", "cc errors"},
    {"duplicate_dropped", "duplicate dropped", "duplicates_dropped", "duplicates"},
    {"scrambled", "scrambled packet", "scrambled_packets", "scrambled"},
    {"pes_header_not_parsed", "PES header not parsed", "pes_headers_not_parsed", "bad PES"},
    {"sync_loss", "sync loss", "sync_losses", nullptr},
    {"timestamp_join", "timestamp join", "timestamp_joins", "joins"},
    {"timestamp_damaged", "damaged timestamp", "timestamps_damaged", "damaged ts"},
    {"timestamp_wrap", "clock wrap", "timestamp_wraps", "wraps"},
    {"reading_stopped", "reading stopped", nullptr, nullptr},
};

// The index is not checked: a new kind needs its row at the same place in kNames, and
// kFindingKinds raised with it.
const KindNames& NamesOf(Finding kind) { return kNames[static_cast<int32_t>(kind)]; }

// The findings counted per PID, in the order of the table's columns.
constexpr Finding kPidColumns[] = {Finding::kContinuityError,    Finding::kDuplicateDropped, Finding::kScrambled,
                                   Finding::kPesHeaderNotParsed, Finding::kTimestampJoin,    Finding::kTimestampDamaged,
                                   Finding::kTimestampWrap};

// Holds only what is counted per PID. Sync losses and a stopped reading belong to no PID, so
// HealthJson adds them for the file alone.
ordered_json CountsJson(const PidHealth& h) {
  ordered_json j;
  j["packets"] = h.packets;
  j["continuity_errors"] = h.counts[static_cast<int32_t>(Finding::kContinuityError)];
  j["packets_lost"] = h.packetsLost;
  // Continuity errors are written above, to stand beside the packets they lost. The other kinds
  // listed here all have a non-null count name, which the subscript needs.
  for (Finding kind : kPidColumns)
    if (kind != Finding::kContinuityError) j[NamesOf(kind).count] = h.counts[static_cast<int32_t>(kind)];
  return j;
}

// What is unknown becomes null instead of -1. The last two fields exist only for their own kind,
// and PositionText tells the kinds apart by their presence.
ordered_json PositionJson(const FindingPosition& p) {
  ordered_json j;
  j["kind"] = NamesOf(p.kind).json;
  j["pid"] = p.pid >= 0 ? ordered_json(p.pid) : ordered_json();
  j["offset_bytes"] = p.offset;
  // From units of 100 ns to seconds: 25000000 gives 2.5.
  j["time_seconds"] = p.time >= 0 ? ordered_json(static_cast<double>(p.time) / 10000000.0) : ordered_json();
  if (p.kind == Finding::kContinuityError) j["packets_lost"] = p.amount >= 0 ? ordered_json(p.amount) : ordered_json();
  if (p.kind == Finding::kSyncLoss) j["bytes_skipped"] = p.amount;
  return j;
}

// The width is a minimum: a longer number pushes the rest of its row to the right and is not cut.
std::string Cell(const ordered_json& count, int width) {
  char text[32];
  const int64_t value = count.get<int64_t>();
  if (value == 0)
    std::snprintf(text, sizeof text, "%*s", width, "-");
  else
    std::snprintf(text, sizeof text, "%*" PRId64, width, value);
  return text;
}

// One row of the table: a label (PID and kind, or "file") and its counts.
std::string Row(const std::string& label, const ordered_json& counts) {
  // Room for two blanks and 37 characters of label; snprintf cuts a longer one.
  char head[40];
  std::snprintf(head, sizeof head, "  %-22s", label.c_str());
  std::string row =
      head + Cell(counts["packets"], 10) + Cell(counts["continuity_errors"], 10) + Cell(counts["packets_lost"], 6);
  for (Finding kind : kPidColumns)
    if (kind != Finding::kContinuityError) row += Cell(counts[NamesOf(kind).count], 11);
  return row + "\n";
}

// Gives "1 packet", but "0 packets" and "2 packets".
std::string Counted(int64_t n, const char* noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

std::string PositionText(const ordered_json& p) {
  std::string kind;
  // Finds the display name by way of the JSON name, the only one the object carries. A name not in
  // the table leaves the column blank.
  for (const KindNames& names : kNames)
    if (p["kind"] == names.json) kind = names.text;
  char text[200];
  const std::string pid = p["pid"].is_null() ? std::string() : "PID " + PidText(p["pid"].get<int64_t>());
  std::snprintf(text, sizeof text, "  %-22s %-18s byte %12" PRId64, kind.c_str(), pid.c_str(),
                p["offset_bytes"].get<int64_t>());
  std::string line = text;
  if (!p["time_seconds"].is_null()) {
    std::snprintf(text, sizeof text, ", %.3f s", p["time_seconds"].get<double>());
    line += text;
  }
  // Three cases: no such field for other kinds, null where the number lost is unknown, else the
  // number.
  if (p.contains("packets_lost"))
    line += p["packets_lost"].is_null() ? ", packets lost: the counter cannot tell"
                                        : ", " + Counted(p["packets_lost"].get<int64_t>(), "packet") + " lost";
  if (p.contains("bytes_skipped")) line += ", " + Counted(p["bytes_skipped"].get<int64_t>(), "byte") + " skipped";
  return line + "\n";
}

}  // namespace

// Damage is the default: a kind added to Finding counts as damage until it is excluded here.
bool IsDamage(Finding kind) {
  return kind != Finding::kDuplicateDropped && kind != Finding::kTimestampJoin && kind != Finding::kTimestampWrap;
}

const char* FindingName(Finding kind) { return NamesOf(kind).json; }

// Sync losses and the stop are tested apart because no PID's counts include them. A stop at byte 0
// is still a stop; only a negative value means none.
bool Damaged(const HealthReport& report) {
  if (report.syncLosses > 0 || report.stoppedAt >= 0) return true;
  for (const auto& [pid, h] : report.pids)
    for (int32_t k = 0; k < kFindingKinds; ++k)
      if (h.counts[static_cast<size_t>(k)] > 0 && IsDamage(static_cast<Finding>(k))) return true;
  return false;
}

ordered_json HealthJson(const HealthReport& report) {
  // The file's counts are sums over its PIDs, so a PID left out of the report is missing from them
  // too.
  PidHealth total;
  for (const auto& [pid, h] : report.pids) {
    total.packets += h.packets;
    total.packetsLost += h.packetsLost;
    for (size_t k = 0; k < h.counts.size(); ++k) total.counts[k] += h.counts[k];
  }
  ordered_json j;
  j["file"] = report.name;
  j["file_size_bytes"] = report.fileSize;
  j["packet_size_bytes"] = report.packetSize;
  j["damaged"] = Damaged(report);
  // Merged into the top level rather than nested, so that HealthText can pass the whole object to
  // Row as the "file" row.
  j.update(CountsJson(total));
  j["sync_losses"] = report.syncLosses;
  j["sync_bytes_skipped"] = report.bytesSkipped;
  // Null rather than 0 for a reading that did not stop, since 0 is a valid offset.
  j["reading_stopped_at_byte"] = report.stoppedAt >= 0 ? ordered_json(report.stoppedAt) : ordered_json();
  ordered_json pids = ordered_json::array();
  for (const auto& [pid, h] : report.pids) {
    ordered_json p;
    p["pid"] = pid;
    p["kind"] = MediaKindName(h.mediaKind);
    p.update(CountsJson(h));
    pids.push_back(p);
  }
  j["pids"] = pids;
  ordered_json positions = ordered_json::array();
  for (const FindingPosition& p : report.positions) positions.push_back(PositionJson(p));
  j["first_positions"] = positions;
  return j;
}

// The object is const, so a subscript cannot add a missing field: each name read here must be one
// that HealthJson writes.
std::string HealthText(const ordered_json& health) {
  char line[256];
  std::snprintf(line, sizeof line, "%s: %d-byte packets, %" PRId64 " bytes: %s\n",
                health["file"].get<std::string>().c_str(), health["packet_size_bytes"].get<int32_t>(),
                health["file_size_bytes"].get<int64_t>(),
                health["damaged"].get<bool>() ? "damaged" : "no damage found");
  std::string text = line;

  // These widths, and the 11 of the columns below, repeat those in Row; change them together or
  // the headings drift from their numbers.
  std::snprintf(line, sizeof line, "  %-22s%10s%10s%6s", "PID", "packets", "cc errors", "lost");
  text += line;
  for (Finding kind : kPidColumns)
    if (kind != Finding::kContinuityError) {
      // Only kinds with a non-null column may stand in kPidColumns, as the name goes straight to
      // %s.
      std::snprintf(line, sizeof line, "%11s", NamesOf(kind).column);
      text += line;
    }
  text += "\n";
  for (const ordered_json& p : health["pids"])
    text += Row(PidText(p["pid"].get<int64_t>()) + " " + p["kind"].get<std::string>(), p);
  text += Row("file", health);

  if (health["sync_losses"].get<int64_t>() > 0)
    text += "  sync losses: " + std::to_string(health["sync_losses"].get<int64_t>()) + ", " +
            std::to_string(health["sync_bytes_skipped"].get<int64_t>()) + " bytes skipped\n";
  if (!health["reading_stopped_at_byte"].is_null())
    text += "  reading stopped at byte " + std::to_string(health["reading_stopped_at_byte"].get<int64_t>()) +
            ": no packet start within 1024 bytes of a lost sync byte\n";
  if (!health["first_positions"].empty()) {
    text += "first positions:\n";
    for (const ordered_json& p : health["first_positions"]) text += PositionText(p);
  }
  return text;
}
