// The movie player on GStreamer with clips made by gst-launch-1.0, on the
// wall clock: what prerolling reports, playing through, pausing, seeking,
// the end and broken files.

#include "Platform/Core/ErrorValue.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/SystemClock.h"
#include "Platform/Core/Thread.h"
#include "Platform/Graphics/BitmapContext.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Media/Movie/GStreamerMovieEngine.h"
#include "Platform/Media/Movie/MovieAsset.h"
#include "Platform/Media/Movie/MoviePlayerController.h"
#include "Platform/Media/Movie/MovieView.h"
#include "Platform/UI/Screen.h"
#include "Support/Command.h"
#include "Support/Movie/MovieClips.h"
#include "Support/TestCase.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gst/gst.h>
#include <unistd.h>

namespace {

using namespace std::chrono;
using media::MoviePlaybackState;
using media::MoviePlayerController;

class GStreamerMoviePlayerTest : public test::TestCase {
protected:
    static void SetUpTestSuite()
    {
        if (!test::MovieClips::havePeers())
            return;
        s_directory = (std::filesystem::temp_directory_path() / fmt::format("tandry-movies-{}", ::getpid())).string();
        test::MovieClips clips(s_directory);
        s_colours = clips.colours();
        s_quicktime = clips.colours("c.mov", "qtmux");
        s_avi = clips.jpegAVI();
        s_sound = clips.soundOnly();
        s_soundMP4 = clips.soundOnly("sound.mp4");
        s_truncated = clips.truncated();
        s_text = clips.text();
    }
    static void TearDownTestSuite()
    {
        if (!s_directory.empty())
            std::filesystem::remove_all(s_directory);
    }
    void SetUp() override
    {
        TestCase::SetUp();
        media::GStreamerMovieEngine::setSilent(true);
        core::RunLoop::main().setClock(core::SystemClock::shared());
    }
    void TearDown() override
    {
        player.reset();
        observations.clear();
        core::RunLoop::main().runUntilIdle();
        core::RunLoop::main().setClock(nullptr);
        TestCase::TearDown();
    }

    // Runs the main loop on the wall clock until `done` or `seconds` pass.
    template<typename Predicate> bool runUntil(Predicate done, double seconds = 10)
    {
        auto end = steady_clock::now() + duration<double>(seconds);
        while (!done()) {
            if (steady_clock::now() > end)
                return false;
            core::RunLoop::main().runOnce(core::RunLoop::DefaultMode, 0.005);
        }
        return true;
    }
    void runFor(double seconds)
    {
        runUntil([] { return false; }, seconds);
    }

    // Records the notifications' names with the playback time and states.
    void open(const std::string& path, bool autoplay = false)
    {
        ASSERT_FALSE(path.empty());
        player = std::make_shared<MoviePlayerController>(path);
        player->setShouldAutoplay(autoplay);
        player->view();
        auto& center = core::NotificationCenter::defaultCenter();
        for (const char* name : { media::MoviePlayerLoadStateDidChangeNotification,
                 media::MoviePlayerPlaybackStateDidChangeNotification, media::MoviePlayerPlaybackDidFinishNotification.name })
            observations.push_back(center.observe(name, player, [this, name](const core::Notification& notification) {
                events.push_back(fmt::format("{} load={} state={} time={:.3f}", name, player->loadState(),
                    int(player->playbackState()), player->currentPlaybackTime()));
                if (auto finish = notification.payload<media::MovieFinish>())
                    finishInfo = *finish;
            }));
        player->prepareToPlay();
    }
    bool prerolled()
    {
        return runUntil([this] { return player->loadState() != 0 || finishInfo.has_value(); });
    }
    // The centre pixel of the frame on show.
    gfx::Pixel centre()
    {
        auto frame = player->view()->frameImageForTesting();
        if (!frame)
            return {};
        auto context = gfx::BitmapContext::create(frame->pixelWidth(), frame->pixelHeight());
        context->drawImage({ 0, 0, float(frame->pixelWidth()), float(frame->pixelHeight()) }, *frame);
        return context->pixelAtForTesting(frame->pixelWidth() / 2, frame->pixelHeight() / 2);
    }
    static bool isRed(gfx::Pixel p) { return p.red > 180 && p.blue < 80 && p.green < 80; }
    static bool isBlue(gfx::Pixel p) { return p.blue > 180 && p.red < 80 && p.green < 80; }

    std::shared_ptr<MoviePlayerController> player;
    std::vector<core::Observation> observations;
    std::vector<std::string> events;
    std::optional<media::MovieFinish> finishInfo;
    static std::string s_directory, s_colours, s_quicktime, s_avi, s_sound, s_soundMP4, s_truncated, s_text;
};

std::string GStreamerMoviePlayerTest::s_directory, GStreamerMoviePlayerTest::s_colours,
    GStreamerMoviePlayerTest::s_quicktime, GStreamerMoviePlayerTest::s_avi, GStreamerMoviePlayerTest::s_sound,
    GStreamerMoviePlayerTest::s_soundMP4, GStreamerMoviePlayerTest::s_truncated, GStreamerMoviePlayerTest::s_text;

TEST_F(GStreamerMoviePlayerTest, PrerollReportsDurationAndMediaTypes)
{
    TANDRY_REQUIRE_MOVIE_PEERS();
    for (const auto& [path, types] : std::vector<std::pair<std::string, int>> {
             { s_colours, media::MovieMediaTypeVideo | media::MovieMediaTypeAudio },
             { s_quicktime, media::MovieMediaTypeVideo | media::MovieMediaTypeAudio },
             { s_avi, media::MovieMediaTypeVideo },
             { s_sound, media::MovieMediaTypeAudio } }) {
        SCOPED_TRACE(path);
        events.clear();
        open(path);
        ASSERT_TRUE(prerolled());
        EXPECT_EQ(player->loadState(), media::MovieLoadStatePlayable | media::MovieLoadStatePlaythroughOK);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front().rfind(media::MoviePlayerLoadStateDidChangeNotification, 0), 0u);
        EXPECT_NEAR(player->duration(), test::MovieClips::discoveredDuration(path), 1.0 / 30);
        EXPECT_EQ(player->mediaTypes(), types);
        EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
        player.reset();
        observations.clear();
    }
}

TEST_F(GStreamerMoviePlayerTest, PlaysThroughOnTheClockAndEndsInOrder)
{
    TANDRY_REQUIRE_MOVIE_PEERS();
    open(s_colours);
    ASSERT_TRUE(prerolled());
    EXPECT_TRUE(isRed(centre()));
    auto start = steady_clock::now();
    auto elapsed = [&] { return duration<double>(steady_clock::now() - start).count(); };
    player->play();
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Playing);
    bool sawRedLate = false, sawBlueEarly = false, sawBlueLate = false;
    // The movie's time against the wall's: how late it started may move
    // with the machine's load, how far it strays after that may not.
    double leastLag = 1e9, mostLag = -1e9;
    events.clear();
    runUntil([&] {
        if (finishInfo.has_value())
            return true;
        double now = elapsed(), time = player->currentPlaybackTime();
        if (now > 0.3 && now < 2.7) {
            leastLag = std::min(leastLag, now - time);
            mostLag = std::max(mostLag, now - time);
        }
        auto pixel = centre();
        if (time < 1.4 && now > 0.2 && isBlue(pixel))
            sawBlueEarly = true;
        if (time > 1.0 && time < 1.4 && isRed(pixel))
            sawRedLate = true;
        if (time > 1.6 && isBlue(pixel))
            sawBlueLate = true;
        return false;
    });
    EXPECT_LT(mostLag - leastLag, 0.1);
    EXPECT_LT(leastLag, 0.5);
    EXPECT_TRUE(sawRedLate);
    EXPECT_TRUE(sawBlueLate);
    EXPECT_FALSE(sawBlueEarly);
    // Every frame reaches the window's slot; one the main loop was too busy
    // to take before the next came is counted dropped, as it should be.
    EXPECT_NEAR(double(player->presentedFrames() + player->droppedFrames()), 90, 3);
    EXPECT_GT(player->presentedFrames(), 60u);
    double duration = player->duration();
    ASSERT_EQ(events.size(), 3u) << fmt::format("{}", fmt::join(events, "\n"));
    EXPECT_EQ(events[0], fmt::format("{} load=3 state=0 time={:.3f}", media::MoviePlayerPlaybackStateDidChangeNotification, duration));
    EXPECT_EQ(events[1], fmt::format("{} load=0 state=0 time={:.3f}", media::MoviePlayerLoadStateDidChangeNotification, duration));
    EXPECT_EQ(events[2].rfind(media::MoviePlayerPlaybackDidFinishNotification.name, 0), 0u);
    EXPECT_EQ(player->currentPlaybackTime(), duration);
    EXPECT_EQ(int(finishInfo->reason), 0);
    EXPECT_FALSE(finishInfo->error);
}

TEST_F(GStreamerMoviePlayerTest, PauseHoldsTheFrameAndSeekingShowsTheTarget)
{
    TANDRY_REQUIRE_MOVIE_PEERS();
    open(s_colours);
    ASSERT_TRUE(prerolled());
    player->play();
    runFor(0.5);
    player->pause();
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Paused);
    runFor(0.1);
    auto frames = player->presentedFrames();
    double time = player->currentPlaybackTime();
    auto frame = player->view()->frameImageForTesting();
    runFor(0.5);
    EXPECT_EQ(player->presentedFrames(), frames);
    EXPECT_EQ(player->view()->frameImageForTesting(), frame);
    EXPECT_NEAR(player->currentPlaybackTime(), time, 0.001);

    player->setCurrentPlaybackTime(2.0);
    EXPECT_TRUE(runUntil([&] { return isBlue(centre()); }, 3));
    EXPECT_NEAR(player->currentPlaybackTime(), 2.0, 1.0 / 30);
}

TEST_F(GStreamerMoviePlayerTest, BrokenFilesFinishWithTheMoviePlayersError)
{
    TANDRY_REQUIRE_MOVIE_PEERS();
    std::string empty = makeFile("empty.mp4");
    for (const auto& path : { s_text, s_truncated, empty }) {
        SCOPED_TRACE(path);
        finishInfo.reset();
        open(path);
        ASSERT_TRUE(runUntil([&] { return finishInfo.has_value(); }, 12));
        EXPECT_EQ(int(finishInfo->reason), 1);
        const auto& error = finishInfo->error;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), media::MoviePlayerErrorDomain);
        EXPECT_EQ(error->code(), 1);
        EXPECT_TRUE(error->userInfo().find(core::Error::LocalizedDescriptionKey) == error->userInfo().end());
        player->play();
        EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
        player.reset();
        observations.clear();
    }
    EXPECT_TRUE(logContains("Movie playback failed"));
    EXPECT_EQ(MoviePlayerController::create(pathInHome("missing.mp4")), nullptr);
}

TEST_F(GStreamerMoviePlayerTest, AMissingDecoderIsAnError)
{
    TANDRY_REQUIRE_MOVIE_PEERS();
    media::GStreamerMovieEngine::initialize();
    std::vector<std::pair<GstPluginFeature*, guint>> lowered;
    GstRegistry* registry = gst_registry_get();
    for (const char* name : { "avdec_h264", "openh264dec", "vah264dec", "vaapih264dec", "nvh264dec" })
        if (GstPluginFeature* feature = gst_registry_lookup_feature(registry, name)) {
            lowered.emplace_back(feature, gst_plugin_feature_get_rank(feature));
            gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
        }
    open(s_colours);
    bool finished = runUntil([&] { return finishInfo.has_value(); }, 12);
    for (auto& [feature, rank] : lowered) {
        gst_plugin_feature_set_rank(feature, rank);
        gst_object_unref(feature);
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ(int(finishInfo->reason), 1);
}

TEST_F(GStreamerMoviePlayerTest, AssetTracksTellSoundOnlyFiles)
{
    TANDRY_REQUIRE_MOVIE_PEERS();
    auto counts = [](const std::string& path) {
        media::MovieAsset asset(path);
        return std::pair(asset.tracks(media::MovieAsset::MediaTypeVideo).size(),
            asset.tracks(media::MovieAsset::MediaTypeAudio).size());
    };
    EXPECT_EQ(counts(s_colours), (std::pair<size_t, size_t>(1, 1)));
    EXPECT_EQ(counts(s_avi), (std::pair<size_t, size_t>(1, 0)));
    EXPECT_EQ(counts(s_sound), (std::pair<size_t, size_t>(0, 1)));
    EXPECT_EQ(counts(s_soundMP4), (std::pair<size_t, size_t>(0, 1)));
    EXPECT_EQ(counts(s_text), (std::pair<size_t, size_t>(0, 0)));
    EXPECT_EQ(counts(pathInHome("missing.mp4")), (std::pair<size_t, size_t>(0, 0)));
}

// A picture far larger than any screen is brought down to the screen's
// pixels, keeping its shape, before it is converted and copied.
TEST_F(GStreamerMoviePlayerTest, An8KPictureIsScaledDownToTheScreen)
{
    TANDRY_REQUIRE_MOVIE_PEERS();
    test::MovieClips clips(s_directory);
    std::string path = clips.redPictures("8k.mov", 7680, 4320);
    ASSERT_FALSE(path.empty());
    open(path);
    ASSERT_TRUE(prerolled());
    ASSERT_FALSE(finishInfo) << "finished with reason " << int(finishInfo->reason);
    ASSERT_TRUE(runUntil([this] { return player->view()->frameImageForTesting() != nullptr; }));
    auto frame = player->view()->frameImageForTesting();
    float side = std::max(ui::Screen::main()->bounds().size.width, ui::Screen::main()->bounds().size.height)
        * ui::Screen::main()->scale();
    ASSERT_GT(side, 0);
    EXPECT_LE(frame->pixelWidth(), side);
    EXPECT_LE(frame->pixelHeight(), side);
    EXPECT_GE(frame->pixelWidth(), side - 1) << "as wide as allowed";
    EXPECT_NEAR(double(frame->pixelWidth()) / frame->pixelHeight(), 16.0 / 9.0, 0.02);
    EXPECT_TRUE(isRed(centre()));
    player->play();
    EXPECT_TRUE(runUntil([this] { return finishInfo.has_value(); }));
    EXPECT_EQ(int(finishInfo->reason), 0);
}

// GStreamer's own leak tracer, which must be set before GStreamer starts,
// watches a second run of this program through playing, seeking, stopping,
// a broken file, a half file and a player let go while prerolling: every
// object is gone when GStreamer ends.
TEST_F(GStreamerMoviePlayerTest, TheLeakTracerFindsNothingLeft)
{
    TANDRY_REQUIRE_MOVIE_PEERS();
    std::string log = pathInHome("tracer.log");
    auto result = test::runCommand({ "env", "GST_TRACERS=leaks", "GST_DEBUG=GST_TRACER:7", "GST_DEBUG_NO_COLOR=1",
        "GST_DEBUG_FILE=" + log, "TANDRY_LEAK_CLIPS=" + s_colours + "\n" + s_text + "\n" + s_truncated,
        std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=GStreamerLeakRun.*",
        "--gtest_also_run_disabled_tests" });
    ASSERT_EQ(result.status, 0) << result.output;
    ASSERT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
    std::ifstream in(log);
    std::string line;
    bool traced = false;
    std::vector<std::string> alive;
    while (std::getline(in, line)) {
        traced = traced || line.find("object-added") != std::string::npos;
        // Past the record's format lines, one line a live object. playbin's
        // sink keeps its volume element past the end even in a bare
        // playbin program: that one is GStreamer's own.
        if (line.find("object-alive, type-name=(string)%s") != std::string::npos
            || line.find("object-alive, ") == std::string::npos || line.find("description=(string)<volume") != std::string::npos)
            continue;
        if (alive.size() < 20)
            alive.push_back(line.substr(line.find("object-alive")));
    }
    EXPECT_TRUE(traced) << "the tracer ran";
    EXPECT_TRUE(alive.empty()) << fmt::format("{}", fmt::join(alive, "\n"));
    EXPECT_EQ(result.output.find("Leaks detected"), std::string::npos) << result.output;
}

// The second run's work (only under TheLeakTracerFindsNothingLeft).
class GStreamerLeakRun : public test::TestCase {};

TEST_F(GStreamerLeakRun, DISABLED_PlayersComeAndGo)
{
    const char* list = std::getenv("TANDRY_LEAK_CLIPS");
    if (!list)
        GTEST_SKIP() << "run by TheLeakTracerFindsNothingLeft";
    std::vector<std::string> clips;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);)
        clips.push_back(line);
    ASSERT_EQ(clips.size(), 3u);
    media::GStreamerMovieEngine::setSilent(true);
    auto& loop = core::RunLoop::main();
    loop.setClock(core::SystemClock::shared());
    auto runUntil = [&loop](const std::function<bool()>& done) {
        auto end = steady_clock::now() + seconds(10);
        while (!done() && steady_clock::now() < end)
            loop.runOnce(core::RunLoop::DefaultMode, 0.005);
        return done();
    };
    auto finished = [](const std::shared_ptr<MoviePlayerController>& player) {
        return player->playbackState() == MoviePlaybackState::Stopped && player->loadState() == 0;
    };
    {
        auto player = std::make_shared<MoviePlayerController>(clips[0]);
        player->view();
        player->prepareToPlay();
        ASSERT_TRUE(runUntil([&] { return player->loadState() != 0; }));
        player->play();
        runUntil([&] { return player->currentPlaybackTime() > 0.5; });
        player->setCurrentPlaybackTime(2.0);
        runUntil([&] { return player->currentPlaybackTime() > 2.3; });
        player->pause();
        player->stop();
    }
    for (const auto& path : { clips[1], clips[2] }) {
        auto player = std::make_shared<MoviePlayerController>(path);
        player->setShouldAutoplay(true);
        player->prepareToPlay();
        runUntil([&] { return finished(player); });
    }
    {
        auto player = std::make_shared<MoviePlayerController>(clips[0]);
        player->prepareToPlay();
    }
    {
        media::MovieAsset asset(clips[0]);
        EXPECT_FALSE(asset.tracks(media::MovieAsset::MediaTypeVideo).empty());
    }
    loop.runUntilIdle();
    loop.setClock(nullptr);
    EXPECT_TRUE(core::Thread::waitForAll(5));
    gst_deinit();
}

} // namespace
