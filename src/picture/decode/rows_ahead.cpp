#include "rows_ahead.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

// Threads where the standard library has them: not with MinGW's win32 thread model, nor in
// the page's single-threaded WebAssembly.
#if (!defined(__GLIBCXX__) || defined(_GLIBCXX_HAS_GTHREADS)) && \
    (!defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__))
#define BMP2GREY_ROWS_AHEAD 1
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace bmp2grey {

struct RowsAheadState {
    RowReader read_row;
    size_t row_bytes = 0;
    uint64_t rows = 0;
    uint64_t given = 0; // rows next_row_ahead has handed out
#ifdef BMP2GREY_ROWS_AHEAD
    std::vector<uint8_t> slots;
    uint64_t slot_count = 0, batch = 0;
    std::mutex lock;
    std::condition_variable reader_wakes, taker_wakes;
    uint64_t read = 0;    // rows read into the slots, failed or not
    bool failed = false;  // the row `read - 1` failed, and nothing is read after it
    Status failure;
    bool stopping = false;
    bool reader_waits = false, taker_waits = false;
    uint64_t taker_needs = 0; // the rows read that wake the waiting taker
    std::thread reader;
#else
    Status failure;
#endif
};

#ifdef BMP2GREY_ROWS_AHEAD

namespace {

// Rows held ahead: enough that neither side waits on the other's uneven rows (libjpeg gives
// its rows a block row, 8 or 16 rows, at a time), few enough to cost nothing: 64, or as many
// as 256 KiB holds, at least 4. A side that has to wait is woken once a quarter of them is
// ready for it, not at each row: a wake is a system call that costs the decoder as much as a
// few rows' resampling.
constexpr uint64_t kMostSlots = 64;
constexpr uint64_t kLeastSlots = 4;
constexpr size_t kSlotBytes = 256 * 1024;

void read_ahead(RowsAheadState* s) {
    for (;;) {
        uint64_t next = 0;
        {
            std::unique_lock<std::mutex> hold(s->lock);
            if (!s->stopping && s->read - s->given == s->slot_count) {
                s->reader_waits = true;
                s->reader_wakes.wait(hold, [s] {
                    return s->stopping || s->read - s->given + s->batch <= s->slot_count;
                });
                s->reader_waits = false;
            }
            if (s->stopping || s->read == s->rows) {
                return;
            }
            next = s->read;
        }
        // The slot is the reader's alone until `read` counts it.
        const Status got = s->read_row(&s->slots[(next % s->slot_count) * s->row_bytes]);
        std::lock_guard<std::mutex> hold(s->lock);
        ++s->read;
        if (!ok(got)) {
            s->failed = true;
            s->failure = got;
        }
        if (s->taker_waits && (s->read >= s->taker_needs || s->failed || s->read == s->rows)) {
            s->taker_wakes.notify_one();
        }
        if (s->failed) {
            return;
        }
    }
}

} // namespace

void start_rows_ahead(RowReader read_row, size_t row_bytes, uint64_t rows, RowsAhead* ahead) {
    ahead->state = std::make_unique<RowsAheadState>();
    RowsAheadState* s = ahead->state.get();
    s->read_row = std::move(read_row);
    s->row_bytes = row_bytes;
    s->rows = rows;
    s->slot_count = std::max<uint64_t>(
        kLeastSlots, std::min<uint64_t>(kMostSlots, kSlotBytes / std::max<size_t>(row_bytes, 1)));
    s->batch = s->slot_count / 4;
    s->slots.resize(static_cast<size_t>(s->slot_count) * row_bytes);
    s->reader = std::thread(read_ahead, s);
}

Status next_row_ahead(RowsAhead* ahead, uint8_t* row) {
    RowsAheadState* s = ahead->state.get();
    const uint64_t wanted = s->given;
    if (wanted >= s->rows) {
        return failure(Reason::input_damaged); // more rows than the picture has
    }
    {
        std::unique_lock<std::mutex> hold(s->lock);
        if (s->read <= wanted && !s->failed) {
            s->taker_waits = true;
            s->taker_needs = std::min(s->rows, wanted + s->batch);
            s->taker_wakes.wait(hold, [s] { return s->read >= s->taker_needs || s->failed; });
            s->taker_waits = false;
        }
        // Row `wanted` is read now (nothing is handed out past a failed row, so a failure is
        // this row's own).
        if (s->failed && s->read == wanted + 1) {
            return s->failure;
        }
    }
    // The slot stays as it is until `given` counts it.
    std::memcpy(row, &s->slots[(wanted % s->slot_count) * s->row_bytes], s->row_bytes);
    std::lock_guard<std::mutex> hold(s->lock);
    ++s->given;
    if (s->reader_waits && s->read - s->given + s->batch <= s->slot_count) {
        s->reader_wakes.notify_one();
    }
    return Status{};
}

Status stop_rows_ahead(RowsAhead* ahead) {
    RowsAheadState* s = ahead->state.get();
    if (!s) {
        return Status{};
    }
    if (s->reader.joinable()) {
        {
            std::lock_guard<std::mutex> hold(s->lock);
            s->stopping = true;
        }
        s->reader_wakes.notify_one();
        s->reader.join();
    }
    return s->failed ? s->failure : Status{};
}

#else

void start_rows_ahead(RowReader read_row, size_t row_bytes, uint64_t rows, RowsAhead* ahead) {
    ahead->state = std::make_unique<RowsAheadState>();
    ahead->state->read_row = std::move(read_row);
    ahead->state->row_bytes = row_bytes;
    ahead->state->rows = rows;
}

Status next_row_ahead(RowsAhead* ahead, uint8_t* row) {
    RowsAheadState* s = ahead->state.get();
    if (!ok(s->failure)) {
        return s->failure;
    }
    s->failure = s->read_row(row);
    ++s->given;
    return s->failure;
}

Status stop_rows_ahead(RowsAhead* ahead) {
    return ahead->state ? ahead->state->failure : Status{};
}

#endif

bool rows_read_ahead() {
#ifdef BMP2GREY_ROWS_AHEAD
    return true;
#else
    return false;
#endif
}

RowsAhead::RowsAhead() = default;

RowsAhead::~RowsAhead() {
    stop_rows_ahead(this);
}

} // namespace bmp2grey
