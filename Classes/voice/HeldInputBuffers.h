#pragma once

// The buffers a file played in as the microphone waits with (AQRecorder).
// Its input queue gets a filled buffer back only while the FIFO to the main
// thread has room for every buffer the queue may fill; otherwise the input
// thread keeps the buffer here, and the main thread hands it back once it
// has made room. So the queue never fills a buffer the FIFO cannot take.
//
// Threads: holdBack() on the input thread, handBack() on the main thread;
// neither waits, locks or allocates. `room()` answers whether the FIFO has
// that room now. A buffer is handed back only on a judgement made while it
// was out of the queue's hands (kept here, or taken from here): room judged
// before the main thread takes a buffer that the input thread kept
// meanwhile counted that buffer among those the queue would fill first, so
// handing it back too could give the queue one buffer more than the FIFO
// has room for.

#include <array>
#include <atomic>
#include <cstddef>

#include "platform/audio/AudioFormat.h"

template <std::size_t Buffers>
class HeldInputBuffers {
public:
    using Buffer = audio::AudioQueueBufferRef;

    // Input thread, with `buffer` just delivered and its samples pushed:
    // true when it is kept here, false when it may go back to its queue now.
    template <class Room>
    bool holdBack(Buffer buffer, Room&& room) {
        if (room())
            return false;
        for (auto& slot : slots_) {
            Buffer none = nullptr;
            if (!slot.compare_exchange_strong(none, buffer))
                continue;
            // The main thread may have made room before it could see the
            // buffer here: then it goes back now, unless the main thread
            // took it meanwhile. (Pairs with the fence in handBack.)
            std::atomic_thread_fence(std::memory_order_seq_cst);
            Buffer kept = buffer;
            return !(room() && slot.compare_exchange_strong(kept, nullptr));
        }
        return false;  // not reached: a slot for every buffer of the queue
    }

    // Main thread, once it has made room: hands each kept buffer back
    // through `enqueue(buffer)`, taking it out first and only then judging
    // the room. A buffer without room is kept again, and so is the rest:
    // the room only shrinks until the main thread takes more from the FIFO.
    template <class Room, class Enqueue>
    void handBack(Room&& room, Enqueue&& enqueue) {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        for (auto& slot : slots_) {
            Buffer buffer = slot.exchange(nullptr);
            if (!buffer)
                continue;
            if (!room()) {
                keepAgain(buffer);
                return;
            }
            enqueue(buffer);
        }
    }

    // Buffers kept now (any thread; either side may change it meanwhile).
    std::size_t held() const {
        std::size_t n = 0;
        for (const auto& slot : slots_)
            n += slot.load() != nullptr ? 1 : 0;
        return n;
    }

private:
    // A slot is free: the main thread holds this buffer, the input thread
    // can keep at most the others.
    void keepAgain(Buffer buffer) {
        for (auto& slot : slots_) {
            Buffer none = nullptr;
            if (slot.compare_exchange_strong(none, buffer))
                return;
        }
    }

    std::array<std::atomic<Buffer>, Buffers> slots_{};
};
