// A saved copy of back-buffer rows that a modal part (dialog, sheet, keyboard) puts back when
// it ends. Main thread only.
#pragma once

#include <cstdint>

namespace quib {

// The buffer is kept from one use to the next and reallocated only when the geometry changes.
// Without memory for it the modal still runs and puts nothing back.
class RowCapture {
  public:
    // Copies rows rows of line bytes from first. False, holding nothing, when there is nothing
    // to copy or no memory for the copy.
    bool save(const uint8_t *first, int line, int rows, int bpp);
    // Puts the held copy back at first when the geometry is still the one saved (a surface
    // initialised anew meanwhile has other rows); true when it did. Nothing is held after.
    bool restore(uint8_t *first, int line, int rows, int bpp);

    const uint8_t *bytes() const { return buf_; }
    int line() const { return line_; }
    int rows() const { return rows_; }
    int bpp() const { return bpp_; }
    int allocations() const { return allocations_; }
    // Frees the buffer and forgets its count, as a process starts. For the modules' test seams.
    void reset_for_test();

  private:
    bool ensure(int line, int rows, int bpp);

    uint8_t *buf_ = nullptr; // kept for the life of the process
    int line_ = 0, rows_ = 0, bpp_ = 0;
    int allocations_ = 0;
    bool held_ = false;
};

// Makes the next allocation of any capture buffer fail, as an exhausted heap would.
void fail_next_capture_allocation_for_test();
// Takes back a failure asked for and not yet used.
void reset_capture_failure_for_test();

} // namespace quib
