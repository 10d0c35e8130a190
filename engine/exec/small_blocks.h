// Small blocks of memory kept per thread for reuse: the short strings and element blocks that scripts
// make and drop by the dozen on every run.
//
// The C allocator's own caches hold only a few blocks of a size, and a run of the bot's typical script
// frees far more than that of the same size in a row. Each thread keeps the small blocks it is given
// back, by size class, and hands them out again; a block always has its class's whole size, so any
// request of the class fits it. Blocks beyond what the thread keeps, and large ones, go straight to the
// C allocator. What a block costs against a run's memory budget is its owner's business and unchanged.
//
// A block taken here goes back here, with the size it was asked for: on any thread.
#pragma once

#include <cstddef>

namespace qova {

void* TakeSmallBlock(std::size_t bytes);  // null where memory runs out, as malloc
void GiveSmallBlock(void* block, std::size_t bytes);

}  // namespace qova
