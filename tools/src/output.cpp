// Buffered writes to a file descriptor with the first failure remembered.
#include "quorvel/tools/output.hpp"

#include "quorvel/dat/utils/write_all.hpp"

namespace quorvel {

void Output::write_out() {
    // After the first failure nothing more is written; `flush` reports it.
    if (!write_error_) {
        if (auto written = write_all(fd_, std::string_view(buffer_.data(), buffer_.size())); !written)
            write_error_ = written.error();
    }
    buffer_.clear();
}

Result<> Output::flush() {
    if (fd_ >= 0) write_out();
    if (write_error_)
        return std::unexpected(Error(write_error_->message()).context("Failed to write to standard output"));
    return {};
}

}  // namespace quorvel
