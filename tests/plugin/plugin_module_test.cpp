// The plug-in as the host meets it: the built library loaded by the system's
// loader (LoadLibrary on Windows, dlopen elsewhere), its two entry points
// found by their plain names, and the operations called through the records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "abi/host_libraries.h"
#include "plugin/exports.h"
#include "tests/support/memory_io.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/ts_builder.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

class PluginModule {
 public:
  explicit PluginModule(const char* path) {
#if defined(_WIN32)
    module_ = LoadLibraryA(path);
#else
    module_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
  }
  ~PluginModule() {
    if (!module_) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(module_));
#else
    dlclose(module_);
#endif
  }
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  bool Loaded() const { return module_ != nullptr; }

  template <typename Fn>
  Fn Find(const char* name) const {
    void* address = nullptr;
#if defined(_WIN32)
    FARPROC proc = GetProcAddress(static_cast<HMODULE>(module_), name);
    static_assert(sizeof(proc) == sizeof(address), "code and data pointers differ");
    std::memcpy(&address, &proc, sizeof(address));
#else
    address = dlsym(module_, name);
#endif
    Fn fn = nullptr;
    std::memcpy(&fn, &address, sizeof(fn));
    return fn;
  }

 private:
  void* module_ = nullptr;
};

bool AllZero(const void* record, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(record);
  for (size_t i = 0; i < size; ++i)
    if (bytes[i]) return false;
  return true;
}

class PluginModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module_.Loaded()) << "cannot load " << TS_PLUGIN_FILE;
    getDemuxInfoArray_ = module_.Find<GetDemuxInfoArrayFn>("GetDemuxInfoArray");
    getFileInfoSupport_ = module_.Find<GetFileInfoSupportFn>("GetFileInfoSupport");
    ASSERT_NE(getDemuxInfoArray_, nullptr);
    ASSERT_NE(getFileInfoSupport_, nullptr);
  }

  PluginModule module_{TS_PLUGIN_FILE};
  GetDemuxInfoArrayFn getDemuxInfoArray_ = nullptr;
  GetFileInfoSupportFn getFileInfoSupport_ = nullptr;
};

TEST_F(PluginModuleTest, RecordsOfTheLoadedModuleMatchThePluginsOwn) {
  const DemuxInfo* demux = getDemuxInfoArray_();
  const FileInfoSupport* support = getFileInfoSupport_();
  ASSERT_NE(demux, nullptr);
  ASSERT_NE(support, nullptr);
  EXPECT_EQ(demux, getDemuxInfoArray_());
  EXPECT_EQ(support, getFileInfoSupport_());
  // Everything up to the operation pointers is plain data, equal byte for byte;
  // the pointers lead into the loaded module, so they are only checked for presence.
  EXPECT_EQ(std::memcmp(demux, GetDemuxInfoArray(), offsetof(DemuxInfo, OpenDemux)), 0);
  EXPECT_EQ(std::memcmp(support, GetFileInfoSupport(), offsetof(FileInfoSupport, GetFileInfo)), 0);
  EXPECT_TRUE(demux->OpenDemux && demux->GetPacketSize && demux->ReadPacket && demux->SeekDemux && demux->CloseDemux &&
              demux->GetExtraData);
  EXPECT_NE(support->GetFileInfo, nullptr);
  EXPECT_TRUE(AllZero(&demux[1], sizeof(DemuxInfo)));
  EXPECT_TRUE(AllZero(&support[1], sizeof(FileInfoSupport)));
}

// Arguments of every width (a 32-byte record by value, 64-bit integers) pass
// through the module's table and the results come back intact.
TEST_F(PluginModuleTest, OperationsThroughTheTablesKeepTheirGuards) {
  const DemuxInfo* demux = getDemuxInfoArray_();
  const FileInfoSupport* support = getFileInfoSupport_();

  MemoryIo file;
  IoCallbacks noRead = file.Callbacks();
  noRead.read = nullptr;
  EXPECT_EQ(support->GetFileInfo(noRead), nullptr);
  IoCallbacks noHandle = file.Callbacks();
  noHandle.handle = nullptr;
  EXPECT_EQ(demux->OpenDemux(noHandle, 1, 2, 3), nullptr);
  EXPECT_TRUE(file.calls.empty());

  EXPECT_EQ(demux->GetPacketSize(nullptr), 0);
  TsPacket packet{};
  EXPECT_EQ(demux->ReadPacket(nullptr, &packet, 1), 0);
  EXPECT_EQ(demux->SeekDemux(nullptr, INT64_C(0x123456789), 4, 0x100), 0);
  EXPECT_EQ(demux->GetExtraData(nullptr, 0x100), nullptr);
  demux->CloseDemux(nullptr);
}

// A whole round as a host makes it, through the loaded module: describe a
// file, open it, read a packet, close it. The second program carries no video
// or audio, so the plug-in removes it and frees its arrays, which the host
// library allocated: plug-in, host library and host share one C heap.
TEST_F(PluginModuleTest, DescribesOpensAndReadsAFile) {
  const DemuxInfo* demux = getDemuxInfoArray_();
  const FileInfoSupport* support = getFileInfoSupport_();
  TsBuilder builder;
  builder.Pat({{1, 0x100}, {2, 0x200}})
      .Pmt(0x100, 1, 0x101, {{0x1B, 0x101}, {0x0F, 0x102}})
      .Pmt(0x200, 2, 0x201, {{0x05, 0x201}});
  for (uint16_t pid : {0x101, 0x102}) builder.Pes(pid, PesBuilder().Pts(90000).PayloadBytes(50));
  builder.NullPackets(30);
  for (uint16_t pid : {0x101, 0x102}) builder.Pes(pid, PesBuilder().Pts(270000).PayloadBytes(50));
  MemoryIo file(builder.Bytes());

  StdoutCapture dumps;  // the plug-in's table dumps
  MediaFileDesc* desc = support->GetFileInfo(file.Callbacks());
  ASSERT_NE(desc, nullptr);
  ASSERT_EQ(desc->programCount, 1);
  EXPECT_EQ(desc->programs[0].programNumber, 1u);
  EXPECT_EQ(desc->programs[0].videoCount + desc->programs[0].audioCount, 2);
  DescRelease(desc);

  DemuxHandle demuxer = demux->OpenDemux(file.Callbacks(), 0, 0, 0);
  ASSERT_NE(demuxer, nullptr);
  EXPECT_EQ(file.readMode, 1);
  ASSERT_EQ(demux->GetPacketSize(demuxer), 188);
  std::vector<uint8_t> buffer(188);
  TsPacket packet{};
  packet.data = buffer.data();
  int32_t delivered = 0;
  while (delivered < 100 && demux->ReadPacket(demuxer, &packet, 0) == 1 && packet.pid != 0x101) ++delivered;
  EXPECT_EQ(packet.pid, 0x101);
  EXPECT_EQ(packet.pts, 10000000);  // 1 s in 100 ns
  demux->CloseDemux(demuxer);
  dumps.Text();
}

}  // namespace
