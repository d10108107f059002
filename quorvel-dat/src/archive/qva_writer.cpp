// In-memory QVA writer driving the stream writer in sorted order.
#include "quorvel/dat/archive/qva_writer.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace quorvel {

namespace {

// Groups payload pointers by `type_id`. `std::map` visits types in ascending order, and within a
// type payloads keep the key order of `sorted`. Each set records the type's total payload count
// and copies only the samples at the positions `qva_training_positions` picks from the sizes.
template <class Sorted>
std::vector<QvaTrainingSet> training_sets(const Sorted& sorted) {
    std::map<std::uint32_t, std::vector<const std::vector<std::uint8_t>*>> by_type;
    for (const auto& [key, entry] : sorted) by_type[entry.type_id].push_back(&entry.payload);
    std::vector<QvaTrainingSet> sets;
    for (const auto& [type, payloads] : by_type) {
        std::vector<std::uint64_t> sizes;
        for (const auto* payload : payloads) sizes.push_back(payload->size());
        QvaTrainingSet set{type, payloads.size(), {}};
        for (const auto position : qva_training_positions(sizes)) set.samples.push_back(*payloads[position]);
        sets.push_back(std::move(set));
    }
    return sets;
}

}  // namespace

// The payload is moved out first, so the caller's vector is consumed even when the label is
// invalid or the key is a duplicate. A duplicate leaves the first insertion untouched.
DatResult<void> QvaWriter::insert(std::string_view label, std::uint32_t file_id, std::uint32_t type_id,
                                  std::vector<std::uint8_t>&& payload, bool pruned) {
    std::vector<std::uint8_t> owned = std::move(payload);
    auto ns = ResourceNamespace::create(label);
    if (!ns) return std::unexpected(std::move(ns.error()));
    auto [it, inserted] = pending_.try_emplace(QvaEntryKey{*ns, file_id});
    if (!inserted) return std::unexpected(DatError::duplicate_namespaced_id(std::string(ns->as_str()), file_id));
    it->second = Pending{type_id, std::move(owned), pruned};
    return {};
}

DatResult<void> QvaWriter::add(std::string_view label, std::uint32_t file_id, std::uint32_t type_id,
                               std::vector<std::uint8_t>&& payload) {
    return insert(label, file_id, type_id, std::move(payload), false);
}

// Moving out `pending_` and then clearing it leaves the writer empty whatever happens below. Nodes
// are extracted so keys and payloads move into `sorted` without copying. Sorting by key puts
// entries in the order the stream writer writes them, and dictionaries are trained on that same
// sorted order before the stream writer is created.
DatResult<void> QvaWriter::write(const std::filesystem::path& path) && {
    auto pending = std::move(pending_);
    pending_.clear();

    std::vector<std::pair<QvaEntryKey, Pending>> sorted;
    sorted.reserve(pending.size());
    while (!pending.empty()) {
        auto node = pending.extract(pending.begin());
        sorted.emplace_back(node.key(), std::move(node.mapped()));
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<QvaDictionary> dictionaries;
    if (train_dictionaries) {
        auto trained = train_qva_dictionaries(training_sets(sorted));
        if (!trained) return std::unexpected(std::move(trained.error()));
        dictionaries = std::move(*trained);
    }
    auto stream = QvaStreamWriter::create(path, compress, std::move(dictionaries));
    if (!stream) return std::unexpected(std::move(stream.error()));

    // Each namespace is turned back into its text label, and `write_entry` parses it again.
    // Payloads are moved out one at a time, and the first failure stops the write.
    for (auto& [key, entry] : sorted) {
        auto added = stream->write_entry(key.namespace_.as_str(), key.file_id, entry.type_id, std::move(entry.payload),
                                         entry.pruned);
        if (!added) return added;
    }
    return std::move(*stream).finish();
}

}  // namespace quorvel
