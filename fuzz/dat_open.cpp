// Fuzz target: a DAT file opened from the input, whole and for one entry, then every entry's bytes fetched.
#include <algorithm>

#include "harness.hpp"
#include "quorvel/dat/dat_database.hpp"

namespace quorvel::fuzz {

void run_one(std::span<const std::uint8_t> data) {
    const MemoryFile file(data);
    auto db = DatDatabase::open(file.path());
    // Opened for one entry (a present one when there is any), the walk must end the same way and keep
    // exactly the entry the whole directory holds under that id.
    const std::uint32_t wanted =
        db && !db->entries().empty() ? db->entries().begin()[db->entries().size() / 2].id : 0x06000000;
    const auto one = DatDatabase::open(file.path(), wanted);
    require(one.has_value() == db.has_value(), "opening for one entry succeeds or fails unlike the whole open");
    if (!db) {
        require(one.error().message() == db.error().message(), "opening for one entry fails with another error");
        return render(db.error());
    }
    const auto found = db->entries().find(wanted);
    require(one->entries().size() == (found == db->entries().end() ? 0u : 1u) &&
                (found == db->entries().end() || *one->entries().begin() == *found),
            "opening for one entry keeps another entry than the whole directory has");
    require(db->file_length() == data.size(), "file length differs from the input size");

    // Entries may all name one chain as long as the file, which makes reading every entry quadratic
    // in the input size; the budget keeps each run linear while still reading small files whole.
    std::uint64_t budget = 8 * std::uint64_t{data.size()} + 64 * 1024;
    for (const auto& entry : db->entries()) {
        const std::uint64_t cost = std::min<std::uint64_t>(entry.size, data.size()) + 1;
        if (cost > budget) break;
        budget -= cost;
        auto bytes = db->get_file(entry.id);
        if (!bytes) {
            render(bytes.error());
            continue;
        }
        if (!entry.is_compressed()) require(bytes->size() == entry.size, "an entry's bytes differ from its size");
    }
    auto missing = db->get_file(0);
    if (!missing) render(missing.error());
}

}  // namespace quorvel::fuzz
