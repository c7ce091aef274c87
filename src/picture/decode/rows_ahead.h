// A decoder's rows read ahead on a thread of their own, so the decoder works on the next rows
// while preparing matts, reduces and resamples the last. The rows, their order and the first
// failure are the decoder's own, so the prepared bytes are those of reading row by row; where
// there are no threads (MinGW's win32 thread model, the page's WebAssembly) they are read in
// turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "prepare.h"

namespace bmp2grey {

struct RowsAheadState;

// Reads up to `rows` rows of `row_bytes` through `read_row`, a few ahead of what `rows()` has
// given; the decoder is called from one thread at a time, never after stop_rows_ahead.
struct RowsAhead {
    std::unique_ptr<RowsAheadState> state;
    RowsAhead();
    RowsAhead(const RowsAhead&) = delete;
    RowsAhead& operator=(const RowsAhead&) = delete;
    ~RowsAhead(); // stops it
};

// Whether this build reads ahead on a thread (else each row is read when it is asked for).
bool rows_read_ahead();

void start_rows_ahead(RowReader read_row, size_t row_bytes, uint64_t rows, RowsAhead* ahead);

// The next row, as read_row gave it, or its failure.
Status next_row_ahead(RowsAhead* ahead, uint8_t* row);

// Stops reading ahead, waits for the row being read and returns the first failure of any row
// read, asked for or not (after one the decoder may not be called again).
Status stop_rows_ahead(RowsAhead* ahead);

} // namespace bmp2grey
