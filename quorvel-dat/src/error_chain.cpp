// The chained error: built from library errors and wrapped with context.
#include "quorvel/dat/error_chain.hpp"

namespace quorvel {

Error::Error(const DatError& error) {
    messages_.push_back(error.message());
    if (auto cause = error.cause()) messages_.push_back(std::move(*cause));
}

Error::Error(const RecordError& error) { messages_.push_back(error.text()); }

Error Error::context(std::string message) && {
    messages_.insert(messages_.begin(), std::move(message));
    return std::move(*this);
}

Error Error::named(std::string_view name) && {
    if (!messages_.empty()) messages_.front().insert(0, std::string(name) + ": ");
    return std::move(*this);
}

}  // namespace quorvel
