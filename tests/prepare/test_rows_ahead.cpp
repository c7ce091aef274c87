// Rows read ahead on a thread of their own come out as the decoder gave them, in order, with
// its first failure at its row, and the decoder is not called once reading has stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "rows_ahead.h"

using namespace bmp2grey;

namespace {

constexpr size_t kRowBytes = 5;

uint8_t byte_of(uint64_t row, size_t x) {
    return static_cast<uint8_t>(row * 7 + x * 31);
}

// A decoder of numbered rows of `row_bytes` that fails at row `fails_at`, counting its calls.
struct FakeDecoder {
    size_t row_bytes = kRowBytes;
    uint64_t fails_at = UINT64_MAX;
    std::atomic<uint64_t> calls{0};
};

RowReader reader_of(FakeDecoder* d) {
    return [d](uint8_t* row) {
        const uint64_t y = d->calls++;
        if (y == d->fails_at) {
            return failure(Reason::input_damaged, y);
        }
        for (size_t x = 0; x < d->row_bytes; ++x) {
            row[x] = byte_of(y, x);
        }
        return Status{};
    };
}

} // namespace

// Many more rows than are held ahead at once, so the slots are reused again and again: narrow
// rows, 64 held, and rows so wide that only 4 are.
TEST(RowsAhead, EveryRowInOrderAsTheDecoderGaveIt) {
    struct Case {
        size_t row_bytes;
        uint64_t rows;
    };
    for (const Case c : {Case{kRowBytes, 1000}, Case{300 * 1024, 41}}) {
        FakeDecoder d;
        d.row_bytes = c.row_bytes;
        RowsAhead ahead;
        start_rows_ahead(reader_of(&d), c.row_bytes, c.rows, &ahead);
        std::vector<uint8_t> row(c.row_bytes);
        for (uint64_t y = 0; y < c.rows; ++y) {
            ASSERT_TRUE(ok(next_row_ahead(&ahead, row.data()))) << y;
            for (size_t x = 0; x < c.row_bytes; ++x) {
                ASSERT_EQ(row[x], byte_of(y, x)) << "row " << y << ", byte " << x;
            }
        }
        EXPECT_TRUE(ok(stop_rows_ahead(&ahead)));
        EXPECT_EQ(d.calls.load(), c.rows);
        // A row past the picture's last is not made up.
        EXPECT_EQ(next_row_ahead(&ahead, row.data()).reason, Reason::input_damaged);
    }
}

TEST(RowsAhead, TheFirstFailureComesAtItsRowAndNothingIsReadAfterIt) {
    FakeDecoder d;
    d.fails_at = 70;
    RowsAhead ahead;
    start_rows_ahead(reader_of(&d), kRowBytes, 1000, &ahead);
    std::vector<uint8_t> row(kRowBytes);
    for (uint64_t y = 0; y < 70; ++y) {
        ASSERT_TRUE(ok(next_row_ahead(&ahead, row.data()))) << y;
    }
    const Status failed = next_row_ahead(&ahead, row.data());
    EXPECT_EQ(failed.reason, Reason::input_damaged);
    EXPECT_EQ(failed.value, 70u);
    EXPECT_EQ(next_row_ahead(&ahead, row.data()).value, 70u); // and at every row after it
    EXPECT_EQ(stop_rows_ahead(&ahead).value, 70u);
    EXPECT_EQ(d.calls.load(), 71u);
}

// A failure in a row read ahead but never asked for still fails the picture: the decoder may
// not be called again after it.
TEST(RowsAhead, AFailurePastTheRowsTakenIsGivenWhenReadingStops) {
    if (!rows_read_ahead()) {
        GTEST_SKIP() << "this build reads each row when it is asked for";
    }
    FakeDecoder d;
    d.fails_at = 20;
    RowsAhead ahead;
    start_rows_ahead(reader_of(&d), kRowBytes, 1000, &ahead);
    std::vector<uint8_t> row(kRowBytes);
    for (uint64_t y = 0; y < 10; ++y) {
        ASSERT_TRUE(ok(next_row_ahead(&ahead, row.data()))) << y;
    }
    while (d.calls.load() < 21) {
        std::this_thread::yield(); // the reader runs on to the failing row by itself
    }
    EXPECT_EQ(stop_rows_ahead(&ahead).value, 20u);
    EXPECT_EQ(d.calls.load(), 21u);
}

// Stopped after a few rows, the decoder is left where it was, for the caller to read on.
TEST(RowsAhead, StoppedEarlyTheDecoderIsCalledNoMore) {
    FakeDecoder d;
    RowsAhead ahead;
    start_rows_ahead(reader_of(&d), kRowBytes, 1000, &ahead);
    std::vector<uint8_t> row(kRowBytes);
    for (uint64_t y = 0; y < 3; ++y) {
        ASSERT_TRUE(ok(next_row_ahead(&ahead, row.data())));
    }
    EXPECT_TRUE(ok(stop_rows_ahead(&ahead)));
    const uint64_t at_stop = d.calls.load();
    EXPECT_GE(at_stop, 3u);
    EXPECT_LE(at_stop, 1000u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(d.calls.load(), at_stop);
}
