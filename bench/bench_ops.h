// The drawing operations measured at their limit: each is the kit call, the least work that
// stores the same bytes (memset of its row spans, memcpy of its image rows) and pixman doing
// the same work with the spans, masks or images handed to it. The timed table (limit_bench.cpp)
// and the instruction-count driver (ir_driver.cpp) run the same steps, so the two tables
// measure one thing two ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct gallery_page;

namespace quib::bench {

// Initialises a 480x720 memory surface of the given depth (re-initialising on a depth change).
void ensure_surface(int bpp, int w = 480, int h = 720);

// One iteration of a step: a kit call (with the dirty bookkeeping a caller pays), a limit or a
// reference library's call.
using Step = std::function<void()>;

// What a kit figure is compared with, and the ratio the kit should keep within (0: report only).
struct Reference {
    std::string label;
    double target = 0;
};

// The steps of an operation, built once its surface exists and outside any measured loop.
struct Prepared {
    Step kit;
    std::vector<Step> against;  // in the order of Operation::against
    std::size_t pixels = 0;     // the pixels the limit stores, the yardstick of per-pixel counts
    std::shared_ptr<void> keep; // the spans, masks and images the steps use
};

struct Operation {
    std::string name;
    std::vector<Reference> against; // the limit first, then pixman
    std::function<Prepared()> prepare;
};

// Every operation of the limit table, at 16 and 32 bpp where both apply.
const std::vector<Operation> &limit_operations();

// "<= 4.00 met", "<= 4.00 missed", or "<= 4.00 missed by the median" when only the second
// ratio misses; "-" without a target.
std::string target_verdict(double target, double ratio, double second_ratio);

// The gallery page (every widget kind in its states, over thirty widgets) on an activity of its
// own, taken down with this.
class GalleryPage {
  public:
    GalleryPage();
    ~GalleryPage();
    GalleryPage(const GalleryPage &) = delete;
    GalleryPage &operator=(const GalleryPage &) = delete;
    bool ok() const { return ok_; }
    const gallery_page &page() const { return *page_; }

  private:
    std::unique_ptr<gallery_page> page_;
    bool ok_ = false;
};

} // namespace quib::bench
