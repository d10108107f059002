// The libFuzzer entry shared by all targets: a per-input ceiling on single allocations, checks, in-memory files.
#include "harness.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>

namespace quorvel::fuzz {
namespace {

// Room for fixed-size buffers (formatting, stream buffers) on top of what the input justifies.
constexpr std::size_t allocation_slack = 64 * 1024;
// Lets small inputs still allocate up to 1 MiB.
constexpr std::size_t allocation_floor = 1024 * 1024;

// Zero outside run_one, so libFuzzer's own allocations are not judged.
std::size_t allocation_limit = 0;
// Kept only for the report.
std::size_t input_size = 0;

// Called by the sanitizer on every allocation; only a single allocation above the limit aborts,
// never the total.
void on_malloc(const volatile void*, std::size_t size) {
    if (allocation_limit == 0 || size <= allocation_limit) return;
    const std::size_t limit = allocation_limit;
    allocation_limit = 0;  // the report itself allocates
    std::fprintf(stderr,
                 "==%d== ERROR: quorvel-fuzz: one allocation of %zu bytes for an input of %zu bytes (limit %zu)\n",
                 static_cast<int>(getpid()), size, input_size, limit);
    __sanitizer_print_stack_trace();
    std::abort();
}

void on_free(const volatile void*) {}

}  // namespace

// Only raises the limit, never lowers it, and leaves a limit of 0 unchecked. With a limit of 1 MiB
// + 64 KiB and bytes of 4 MiB, the limit becomes 4 MiB + 64 KiB until the destructor restores it.
AllowAllocation::AllowAllocation(std::size_t bytes) : saved_(allocation_limit) {
    if (allocation_limit != 0) allocation_limit = std::max(allocation_limit, bytes + allocation_slack);
}

// Restoring the saved value makes nested allowances unwind in reverse order.
AllowAllocation::~AllowAllocation() { allocation_limit = saved_; }

void require(bool condition, std::string_view what) {
    if (condition) return;
    std::fprintf(stderr, "==%d== ERROR: quorvel-fuzz: invariant broken: %.*s\n", static_cast<int>(getpid()),
                 static_cast<int>(what.size()), what.data());
    __sanitizer_print_stack_trace();
    std::abort();
}

// Adds up the lengths of every text, so each one is built; the total must not be zero.
void render(const DatError& error) {
    std::size_t total = error.message().size() + error.debug().size();
    if (const auto cause = error.cause()) total += cause->size();
    require(total > 0, "an error has no text");
}

void render(const RecordError& error) { require(!error.text().empty(), "a record error has no text"); }

MemoryFile::MemoryFile(std::span<const std::uint8_t> data) {
    fd_ = memfd_create("fuzz-input", MFD_CLOEXEC);
    require(fd_ >= 0, "memfd_create failed");
    // Repeats until all bytes are written, since write may write fewer than asked.
    for (std::size_t written = 0; written < data.size();) {
        const ssize_t n = write(fd_, data.data() + written, data.size() - written);
        require(n > 0, "writing the input to memory failed");
        written += static_cast<std::size_t>(n);
    }
    // Opening this path gives a new description of the same file, reading from offset 0 although
    // fd_ is left at the end.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() { close(fd_); }

}  // namespace quorvel::fuzz

// Installed once at startup, before any input runs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __sanitizer_install_malloc_and_free_hooks(quorvel::fuzz::on_malloc, quorvel::fuzz::on_free);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvel::fuzz;
    input_size = size;
    // For a 100 KiB input, 8 x 100 KiB is below the floor, so the limit is 1 MiB + 64 KiB; a 1 MiB
    // input gets 8 MiB + 64 KiB.
    allocation_limit = std::max(8 * size, allocation_floor) + allocation_slack;
    run_one(std::span(data, size));
    // Back to 0 so libFuzzer's own allocations between inputs are not judged.
    allocation_limit = 0;
    return 0;
}
