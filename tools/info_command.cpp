// `info FILE [--json]`: the description that GetFileInfo gives, as text or JSON.
#include <filesystem>

#include "tools/commands.h"
#include "tools/description_view.h"
#include "tools/tool_error.h"

int RunInfo(const ToolOptions& options, const InfoArgs& args) {
  Session session(options, args.file);
  Description desc = session.Describe();

  FileFacts facts;
  facts.name = std::filesystem::path(args.file).filename().string();
  facts.size = session.File().Size();
  // The packet size is known to a demuxer only; a file that describes but
  // will not open leaves it out.
  try {
    OpenedDemuxer demuxer(session);
    facts.packetSize = session.Demux().GetPacketSize(demuxer.handle());
    session.AfterPluginCall();
  } catch (const ToolError&) {
    facts.packetSize = 0;
  }

  nlohmann::ordered_json description = DescriptionJson(*desc, facts);
  std::string text = args.json ? description.dump(2) + "\n" : DescriptionText(description);
  std::fputs(text.c_str(), session.out());
  return kExitOk;
}
