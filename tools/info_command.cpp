// `info FILE [--json]`: the description that GetFileInfo gives, as text or JSON.
#include "tools/commands.h"
#include "tools/description_view.h"
#include "tools/platform.h"
#include "tools/tool_error.h"
#include "tools/ts_pattern.h"

int RunInfo(const ToolOptions& options, const InfoArgs& args) {
  Session session(options, args.file);
  Description desc = session.Describe();

  FileFacts facts;
  facts.name = platform::FileNameOf(args.file);
  facts.size = session.File().Size();
  // The description does not carry the packet size, and opening a demuxer
  // for it would probe the file a second time: the tool finds it by the
  // plug-in's own rule instead.
  facts.packetSize = DetectedPacketSize(session.File());

  nlohmann::ordered_json description = DescriptionJson(*desc, facts);
  std::string text = args.json ? description.dump(2) + "\n" : DescriptionText(description);
  platform::WriteText(session.out(), text);
  return kExitOk;
}
