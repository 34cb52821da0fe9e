// The temporary stream on Windows: it spills to a delete-on-close file past
// its memory limit, keeps the position, and leaves nothing once destroyed.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/NEVTemporaryStream.h"
#include "platform/FilePath.h"

namespace {

TEST(NEVTemporaryStreamWindows, SpillsToAFileThatIsGoneWithTheStream) {
    std::vector<uint8_t> data(3 * 1048576);
    // The factor 31 alone repeats every 256 bytes. The i / 4096 term shifts each 4096-byte block
    // by one more, so a block read back from its neighbour's place fails the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + i / 4096);
    std::string name;
    {
        TNEVTemporaryStream s;
        s.WriteBufferExact(data.data(), 1000, 1);
        s.SetPosition(10);
        // Starts at 10, inside the first 1000 bytes, so the move to a file happens with the
        // position in mid-stream and has to carry it over.
        s.WriteBufferExact(data.data(), static_cast<int64_t>(data.size()), 1);
        ASSERT_FALSE(s.InMemory());
        EXPECT_EQ(s.GetPosition(), 10 + static_cast<int64_t>(data.size()));
        // Taken while the stream is alive, because the check for deletion runs after its scope has
        // ended.
        name = s.FileName();
        EXPECT_EQ(platform::Utf8Path(platform::FsPath(name).filename()).rfind("NEV", 0), 0u) << name;
        EXPECT_TRUE(std::filesystem::exists(platform::FsPath(name))) << "a Windows file keeps its name while open";
        std::vector<uint8_t> back(data.size());
        s.SetPosition(10);
        s.ReadBufferExact(back.data(), static_cast<int64_t>(back.size()), 1);
        EXPECT_EQ(back, data);
        s.SetSize(5);
        EXPECT_EQ(s.GetSize(), 5);
    }
    EXPECT_FALSE(std::filesystem::exists(platform::FsPath(name))) << "deleted on close";
}

}  // namespace
