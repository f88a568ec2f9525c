#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "Classes/voice/AQRecorder.h"
#include "Classes/voice/HeldInputBuffers.h"
#include "platform/foundation/SpscFifo.h"

namespace {

constexpr std::size_t kQueueBuffers = AQRecorder::kNumberRecordBuffers;

// A file's input queue and the recorder's FIFO in miniature, stepped by
// hand as AQRecorder's input and main threads step them: the queue fills
// its buffers in order, each one's samples go into the FIFO, and the
// buffer goes back to the queue or is kept while the FIFO is short of
// room; the main thread takes what waits and hands kept buffers back.
class PacedFile {
public:
    PacedFile() {
        for (auto& buffer : buffers_)
            queue_.push_back(&buffer);
    }

    bool room() const { return fifo_.freeSpace() >= kQueueBuffers; }

    // The input thread: the queue fills its next buffer. False when the
    // queue has none to fill.
    bool deliver() {
        if (queue_.empty())
            return false;
        audio::AudioQueueBufferRef buffer = queue_.front();
        queue_.pop_front();
        const int sample = delivered_++;
        if (fifo_.push(&sample, 1) == 0)
            ++dropped_;
        if (!held_.holdBack(buffer, [this] { return room(); }))
            queue_.push_back(buffer);
        return true;
    }
    void deliverAll() {
        while (deliver()) {
        }
    }
    // Delivers until one more buffer is kept (or the queue has none).
    void deliverUntilOneIsKept() {
        const std::size_t kept = held_.held();
        while (held_.held() == kept && deliver()) {
        }
    }

    // The main thread's turn: takes what waits, then hands kept buffers
    // back while `room` says so.
    void serve(const std::function<bool()>& room) {
        fifo_.consume(fifo_.capacity(), [this](const int* run, std::size_t n, std::size_t) {
            taken_.insert(taken_.end(), run, run + n);
        });
        held_.handBack(room, [this](audio::AudioQueueBufferRef buffer) { queue_.push_back(buffer); });
    }
    void serve() {
        serve([this] { return room(); });
    }

    std::size_t waiting() const { return fifo_.size(); }
    std::size_t kept() const { return held_.held(); }
    std::size_t queued() const { return queue_.size(); }
    int dropped() const { return dropped_; }
    // Every sample delivered so far, in order, as the main thread took them.
    bool tookEverythingInOrder() const {
        if (taken_.size() != static_cast<std::size_t>(delivered_))
            return false;
        for (std::size_t i = 0; i < taken_.size(); ++i)
            if (taken_[i] != static_cast<int>(i))
                return false;
        return true;
    }

private:
    audio::AudioQueueBuffer buffers_[kQueueBuffers];
    std::deque<audio::AudioQueueBufferRef> queue_;
    foundation::SpscFifo<int> fifo_{AQRecorder::kBacklogBuffers};
    HeldInputBuffers<kQueueBuffers> held_;
    int delivered_ = 0;
    int dropped_ = 0;
    std::vector<int> taken_;
};

// While the main thread takes no turn, the file fills the FIFO exactly to
// the brim and then waits with every buffer kept; each turn hands them all
// back.
TEST(HeldInputBuffersTest, AFileFillsTheFifoToTheBrimAndWaitsWithoutLosingABuffer) {
    PacedFile file;
    for (int round = 0; round < 4; ++round) {
        file.deliverAll();
        EXPECT_EQ(file.waiting(), AQRecorder::kBacklogBuffers) << round;
        EXPECT_EQ(file.kept(), kQueueBuffers) << round;
        file.serve();
        EXPECT_EQ(file.kept(), 0u) << round;
        EXPECT_EQ(file.queued(), kQueueBuffers) << round;
    }
    EXPECT_EQ(file.dropped(), 0);
    EXPECT_TRUE(file.tookEverythingInOrder());
}

// The input thread goes on while the main thread hands buffers back: at
// whichever judgement of the room it runs until it keeps a buffer, the
// main thread hands that buffer back only on a judgement made after it
// was kept, so no buffer finds the FIFO full and none goes missing.
TEST(HeldInputBuffersTest, ABufferKeptWhileTheMainThreadHandsBackWaitsForRoomOfItsOwn) {
    for (int before = 0; before <= int(AQRecorder::kBacklogBuffers); ++before) {
        for (int at = 1; at <= int(kQueueBuffers); ++at) {
            SCOPED_TRACE(testing::Message() << before << " delivered before the turn, the input runs at judgement "
                                            << at);
            PacedFile file;
            for (int i = 0; i < before; ++i)
                file.deliver();
            int judgements = 0;
            file.serve([&] {
                const bool room = file.room();
                if (++judgements == at)
                    file.deliverUntilOneIsKept();
                return room;
            });
            for (int round = 0; round < 3; ++round) {
                file.deliverAll();
                file.serve();
            }
            file.deliverAll();
            EXPECT_EQ(file.dropped(), 0);
            EXPECT_EQ(file.kept(), kQueueBuffers) << "every buffer is still the queue's";
            file.serve();
            EXPECT_TRUE(file.tookEverythingInOrder());
        }
    }
}

}  // namespace
