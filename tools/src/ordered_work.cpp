// The default number of workers.
#include "quorvel/tools/ordered_work.hpp"

#include <algorithm>

namespace quorvel {

unsigned default_jobs() { return std::clamp(std::thread::hardware_concurrency(), 1u, max_jobs); }

}  // namespace quorvel
