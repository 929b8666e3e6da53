// The encoder pool: the frame its workers share out segment by segment is the frame one
// thread writes, for every thread count and frame after frame, and a worker that cannot be
// started leaves a pool of fewer threads instead of an exception.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "firewire/dv/dv25.h"
#include "firewire/dv/parallel_encode.h"
#include "tests/native/test_dv25_pictures.h"
#include "tests/shared/case_name.h"

namespace {

using dv25::AspectRatio;
using dv25::System;
using namespace dv25_test;

struct Encoding {
    std::vector<uint8_t> bytes;
    dv25::EncodeReport report;
};

Encoding OneThread(const Picture& picture, AspectRatio aspect) {
    Encoding e{std::vector<uint8_t>(dv25::FrameBytes(picture.system)), {}};
    EXPECT_TRUE(dv25::EncodeFrame(picture.bgrBottomUp.data(), picture.system, aspect,
                                  dv25::ByteSpan(e.bytes.data(), e.bytes.size()), &e.report));
    return e;
}

// Starts from a frame of other bytes, so that a segment nobody wrote shows.
Encoding InPool(dv25::EncoderPool& pool, const Picture& picture, AspectRatio aspect) {
    Encoding e{std::vector<uint8_t>(dv25::FrameBytes(picture.system), 0x5A), {}};
    EXPECT_TRUE(pool.Encode(picture.bgrBottomUp.data(), picture.system, aspect,
                            dv25::ByteSpan(e.bytes.data(), e.bytes.size()), &e.report));
    return e;
}

void ExpectSame(const Encoding& got, const Encoding& expected) {
    EXPECT_TRUE(got.bytes == expected.bytes);
    EXPECT_EQ(got.report.overflowingSegments, expected.report.overflowingSegments);
    EXPECT_EQ(got.report.truncatedSegments, expected.report.truncatedSegments);
    EXPECT_EQ(got.report.finestQuantisation, expected.report.finestQuantisation);
    EXPECT_EQ(got.report.coarsestQuantisation, expected.report.coarsestQuantisation);
}

std::vector<Picture> BothSystems() {
    std::vector<Picture> all = AllPictures(System::k525_60);
    for (Picture& p : AllPictures(System::k625_50)) all.push_back(std::move(p));
    return all;
}

// One pool per thread count, kept for every picture of both systems in turn, each picture
// twice: a pool that a frame left in some state must give the next frame unchanged.
TEST(Dv25Pool, GivesTheFrameOfOneThreadForEveryThreadCountFrameAfterFrame) {
    const std::vector<Picture> pictures = BothSystems();
    for (unsigned threads = 1; threads <= dv25::kMostThreads; ++threads) {
        dv25::EncoderPool pool(threads);
        ASSERT_EQ(pool.threads(), threads);
        for (int round = 0; round < 2; ++round) {
            for (const Picture& picture : pictures) {
                const AspectRatio aspect = round == 0 ? AspectRatio::k4x3 : AspectRatio::k16x9;
                SCOPED_TRACE(std::to_string(threads) + " threads, " + SystemName(picture.system) +
                             " " + picture.name);
                ExpectSame(InPool(pool, picture, aspect), OneThread(picture, aspect));
            }
        }
    }
}

// Frames handed in one straight after another find the workers still polling for work; frames
// after a pause find them asleep, and the one who hands the frame in must wake them.
struct PaceCase {
    const char* name;
    std::chrono::microseconds pause;  // between one frame's end and the next one's start
};

const PaceCase kPaces[] = {
    {"InARow", std::chrono::microseconds(0)},
    {"AfterTheWorkersFellAsleep", 4 * dv25::kPollBeforeSleeping},
};

class Dv25PoolPace : public ::testing::TestWithParam<PaceCase> {};

TEST_P(Dv25PoolPace, GivesTheFrameOfOneThread) {
    const std::vector<Picture> pictures = BothSystems();
    std::vector<Encoding> alone;
    for (const Picture& picture : pictures) alone.push_back(OneThread(picture, AspectRatio::k4x3));
    dv25::EncoderPool pool(dv25::kMostThreads);
    for (int round = 0; round < 3; ++round) {
        for (size_t p = 0; p < pictures.size(); ++p) {
            SCOPED_TRACE(std::string(SystemName(pictures[p].system)) + " " + pictures[p].name);
            std::this_thread::sleep_for(GetParam().pause);
            ExpectSame(InPool(pool, pictures[p], AspectRatio::k4x3), alone[p]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dv25Pool, Dv25PoolPace, ::testing::ValuesIn(kPaces),
                         test_cases::CaseName());

// The last worker is held back until the test lets it go, as a worker that the system is
// slow to run: frames must not wait for it, and once it comes it must take its part without
// touching the frames it missed.
struct HeldBackWorker {
    std::mutex mutex;
    std::condition_variable released;
    bool free = false;

    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            free = true;
        }
        released.notify_all();
    }
};
HeldBackWorker heldBack;

std::thread HoldBackTheLast(dv25::WorkerBody body, dv25::EncoderPool* pool, unsigned index) {
    if (index + 1 < dv25::kMostThreads) return std::thread(body, pool, index);
    return std::thread([=] {
        {
            std::unique_lock<std::mutex> lock(heldBack.mutex);
            heldBack.released.wait(lock, [] { return heldBack.free; });
        }
        body(pool, index);
    });
}

TEST(Dv25Pool, NeitherWaitsForAWorkerThatIsLateNorLetsItSpoilWhatItMissed) {
    const Picture first = ZonePlate(System::k525_60), second = Noise(System::k625_50);
    const Encoding firstAlone = OneThread(first, AspectRatio::k4x3);
    const Encoding secondAlone = OneThread(second, AspectRatio::k16x9);
    dv25::EncoderPool pool(dv25::kMostThreads, HoldBackTheLast);
    ASSERT_EQ(pool.threads(), dv25::kMostThreads);
    // Encoded by the others while the last worker is held back.
    const Encoding missed = InPool(pool, first, AspectRatio::k4x3);
    ExpectSame(missed, firstAlone);
    heldBack.Release();
    // Time for the late worker to look at the frame it missed and go to sleep.
    std::this_thread::sleep_for(4 * dv25::kPollBeforeSleeping);
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ExpectSame(InPool(pool, second, AspectRatio::k16x9), secondAlone);
    }
    ExpectSame(missed, firstAlone);
}

// Two threads handing frames to one pool take their turns; each gets its own frame back.
TEST(Dv25Pool, SharedByTwoCallersGivesEachItsOwnFrame) {
    dv25::EncoderPool pool(dv25::kMostThreads);
    const Picture ntsc = ZonePlate(System::k525_60), pal = OnePixelText(System::k625_50);
    const Encoding ntscAlone = OneThread(ntsc, AspectRatio::k4x3);
    const Encoding palAlone = OneThread(pal, AspectRatio::k16x9);
    constexpr int kFrames = 6;
    std::vector<Encoding> ntscFrames(kFrames), palFrames(kFrames);
    std::thread other([&] {
        for (Encoding& e : palFrames) e = InPool(pool, pal, AspectRatio::k16x9);
    });
    for (Encoding& e : ntscFrames) e = InPool(pool, ntsc, AspectRatio::k4x3);
    other.join();
    for (int i = 0; i < kFrames; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        ExpectSame(ntscFrames[i], ntscAlone);
        ExpectSame(palFrames[i], palAlone);
    }
}

TEST(Dv25Pool, TakesAtLeastOneAndAtMostItsMostThreads) {
    EXPECT_EQ(dv25::EncoderPool(0).threads(), 1u);
    EXPECT_EQ(dv25::EncoderPool(dv25::kMostThreads + 3).threads(), dv25::kMostThreads);
    EXPECT_GE(dv25::DefaultThreads(), 1u);
    EXPECT_LE(dv25::DefaultThreads(), dv25::kMostThreads);
}

TEST(Dv25Pool, RefusesWhatEncodeFrameRefuses) {
    dv25::EncoderPool pool(dv25::kMostThreads);
    const Picture picture = SmoothCard(System::k525_60);
    std::vector<uint8_t> frame(dv25::FrameBytes(System::k525_60) - 1, 0xA5);
    EXPECT_FALSE(pool.Encode(picture.bgrBottomUp.data(), System::k525_60, AspectRatio::k4x3,
                             dv25::ByteSpan(frame.data(), frame.size())));
    EXPECT_FALSE(pool.Encode(nullptr, System::k525_60, AspectRatio::k4x3,
                             dv25::ByteSpan(frame.data(), frame.size())));
    for (uint8_t b : frame) ASSERT_EQ(b, 0xA5);
    // The workers are still there for a good frame.
    ExpectSame(InPool(pool, picture, AspectRatio::k4x3), OneThread(picture, AspectRatio::k4x3));
}

// Starters that fail as std::thread may, after a number of workers started.
template <unsigned kStarted, typename Failure>
std::thread FailAfter(dv25::WorkerBody body, dv25::EncoderPool* pool, unsigned index) {
    if (index > kStarted) throw Failure();
    return std::thread(body, pool, index);
}

struct OutOfThreads : std::system_error {
    OutOfThreads()
        : std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)) {}
};

struct StartFailureCase {
    const char* name;
    dv25::WorkerStarter start;
    unsigned threads;  // the calling thread and the workers that did start
};

const StartFailureCase kStartFailures[] = {
    {"NoMemoryForTheFirst", FailAfter<0, std::bad_alloc>, 1},
    {"NoMemoryForTheSecond", FailAfter<1, std::bad_alloc>, 2},
    {"NoThreadForTheFirst", FailAfter<0, OutOfThreads>, 1},
    {"NoThreadForTheThird", FailAfter<2, OutOfThreads>, 3},
};

class Dv25PoolStart : public ::testing::TestWithParam<StartFailureCase> {};

TEST_P(Dv25PoolStart, GoesOnWithTheWorkersItHas) {
    const StartFailureCase& c = GetParam();
    dv25::EncoderPool pool(dv25::kMostThreads, c.start);
    EXPECT_EQ(pool.threads(), c.threads);
    for (System system : {System::k525_60, System::k625_50}) {
        const Picture picture = Noise(system);
        ExpectSame(InPool(pool, picture, AspectRatio::k4x3), OneThread(picture, AspectRatio::k4x3));
    }
}

INSTANTIATE_TEST_SUITE_P(Dv25Pool, Dv25PoolStart, ::testing::ValuesIn(kStartFailures),
                         test_cases::CaseName());

}  // namespace
