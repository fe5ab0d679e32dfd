#include "Platform/Core/FileTestHooks.h"
#include "Platform/Core/Paths.h"
#include "Platform/Graphics/ImageCodecs.h"
#include "Platform/Graphics/JPEGCoefficientStore.h"

#include "Support/Command.h"
#include "Support/TestCase.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

using gfx::codecs::JPEGCoefficientStore;
using gfx::codecs::RegionRequest;
using gfx::codecs::Surface;

namespace {

class JPEGCoefficientStoreTest : public test::TestCase {
protected:
    void TearDown() override
    {
        JPEGCoefficientStore::setLimitsForTesting(-1, 0);
        core::FileTestHooks::reset();
        test::TestCase::TearDown();
    }

    // A seeded progressive JPEG of odd size, chroma halved both ways.
    std::string progressive()
    {
        std::string path = pathInHome("progressive.jpg");
        auto made = test::runCommand({ "convert", "-seed", "7", "-size", "333x211", "plasma:fractal", "-interlace",
            "JPEG", "-sampling-factor", "2x2", "-quality", "85", path });
        EXPECT_EQ(made.status, 0) << made.output;
        return readFile(path);
    }
};

::testing::AssertionResult samePixels(const Surface& a, const Surface& b)
{
    if (!a || !b)
        return ::testing::AssertionFailure() << "no pixels";
    if (a.width() != b.width() || a.height() != b.height())
        return ::testing::AssertionFailure() << a.width() << "×" << a.height() << " against " << b.width() << "×"
                                             << b.height();
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.row(y), b.row(y), size_t(a.width()) * 4) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    }
    return ::testing::AssertionSuccess();
}

size_t openFiles()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

size_t temporaryFiles()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(core::paths::temporaryDirectory()))
        ++count;
    return count;
}

constexpr int64_t kLimit = int64_t(1) << 24;

} // namespace

TEST_F(JPEGCoefficientStoreTest, CoefficientsOnDiskGiveTheSamePixelsWholeAndInParts)
{
    std::string bytes = progressive();
    const RegionRequest regions[] = {
        { .x = 20, .y = 50, .width = 280, .height = 101, .outputWidth = 280, .outputHeight = 101 },
        { .x = 0, .y = 97, .width = 333, .height = 114, .outputWidth = 80, .outputHeight = 28 },
    };
    auto decodeAll = [&] {
        std::vector<Surface> surfaces;
        for (int denominator : { 1, 4 })
            surfaces.push_back(gfx::codecs::decodeJPEG(bytes, denominator, kLimit, nullptr));
        for (const auto& region : regions)
            surfaces.push_back(gfx::codecs::decodeJPEGRegion(bytes, region, kLimit, nullptr));
        return surfaces;
    };
    auto inMemory = decodeAll();
    // A window of the fewest rows libjpeg asks for at once: it moves on
    // every row of blocks and comes back over the whole file in each scan.
    JPEGCoefficientStore::setLimitsForTesting(0, 0);
    auto onDisk = decodeAll();
    ASSERT_EQ(inMemory.size(), onDisk.size());
    for (size_t i = 0; i < inMemory.size(); ++i)
        EXPECT_TRUE(samePixels(inMemory[i], onDisk[i])) << "decode " << i;

    // A file that cannot be written fails the decode, whole or in part.
    core::FileTestHooks::failNextWrite(ENOSPC);
    std::string failure;
    EXPECT_FALSE(gfx::codecs::decodeJPEG(bytes, 2, kLimit, &failure));
    EXPECT_NE(failure.find("Write failed on temporary file"), std::string::npos) << failure;
    core::FileTestHooks::failNextWrite(ENOSPC);
    EXPECT_FALSE(gfx::codecs::decodeJPEGRegion(bytes, regions[0], kLimit, &failure));
    EXPECT_NE(failure.find("Write failed on temporary file"), std::string::npos) << failure;
}

TEST_F(JPEGCoefficientStoreTest, ACutFileFailsAndLeavesNothingBehind)
{
    std::string bytes = progressive();
    JPEGCoefficientStore::setLimitsForTesting(0, 4096);
    size_t files = openFiles(), left = temporaryFiles();
    // Cut among its later scans: the first ones give a whole, coarse picture.
    std::string cut = bytes.substr(0, bytes.size() * 2 / 3);
    std::string failure;
    EXPECT_FALSE(gfx::codecs::decodeJPEG(cut, 1, kLimit, &failure));
    EXPECT_EQ(failure, "premature end of data");
    RegionRequest part { .x = 0, .y = 100, .width = 333, .height = 50, .outputWidth = 333, .outputHeight = 50 };
    EXPECT_FALSE(gfx::codecs::decodeJPEGRegion(cut, part, kLimit, &failure));
    EXPECT_EQ(failure, "premature end of data");
    EXPECT_EQ(openFiles(), files);
    EXPECT_EQ(temporaryFiles(), left);
}
