// Opening the inputs of a server. Reads go through positional reads on descriptors held open, so any
// number of requests may read one input at once, and a file cut short while served gives read
// errors, not a signal.
#include "commands/serve/served_input.hpp"

#include <fmt/format.h>

#include "quorvel/dat/utils/quote_path.hpp"

namespace quorvel {

Result<std::vector<ServedInput>> open_served_inputs(const std::vector<std::filesystem::path>& paths) {
    std::vector<ServedInput> inputs;
    for (const auto& path : paths) {
        auto provider = Provider::open(path);
        if (!provider)
            return std::unexpected(std::move(provider.error()).context(fmt::format("Cannot serve {}", quote_path(path))));
        auto meta = to_value(input_facts(provider->source()));
        inputs.push_back(ServedInput{path, std::move(*provider), std::move(meta)});
    }
    return inputs;
}

}  // namespace quorvel
