// The facts of an input, read from its header and, for an archive, counted over its index.
#include "quorvel/dat/input_facts.hpp"

#include "quorvel/dat/archive/qva_index_walk.hpp"
#include "quorvel/dat/dataset_labels.hpp"

namespace quorvel {

namespace {

// The namespace label comes from the database kind and may be absent, which add_members writes as
// null.
DatFacts dat_facts(const DatDatabase& database) {
    const DatHeader& header = database.header();
    return {header.magic, header.block_size, header.dataset, dataset_namespace_label(database.kind())};
}

// Counting the stated namespaces walks the index and may fail. That result is stored as it is and
// only checked later by to_value.
QvaFacts qva_facts(const QvaReader& reader) {
    const QvaHeader& header = reader.header();
    return {header.version, header.index_offset, header.metadata_size, reader.dictionary_totals(),
            count_stated_namespaces(reader)};
}

void add_members(ValueObject& members, const DatFacts& facts) {
    members.emplace_back("magic", facts.magic);
    members.emplace_back("blockSize", facts.block_size);
    members.emplace_back("dataset", facts.dataset);
    members.emplace_back("namespace", facts.namespace_label ? Value(*facts.namespace_label) : Value(nullptr));
}

// Relies on to_value having rejected a failed namespace count before dereferencing it. The
// dictionaries member is left out entirely when there are none.
void add_members(ValueObject& members, const QvaFacts& facts) {
    members.emplace_back("version", facts.version);
    members.emplace_back("indexOffset", facts.index_offset);
    members.emplace_back("metadataSize", facts.metadata_size);
    if (facts.dictionaries)
        members.emplace_back("dictionaries",
                             ValueObject{{"count", facts.dictionaries->count}, {"bytes", facts.dictionaries->bytes}});
    ValueArray namespaces;
    for (const auto& [ns, count] : *facts.namespaces)
        namespaces.emplace_back(ValueObject{{"namespace", ns.as_str()}, {"entryCount", count}});
    members.emplace_back("namespaces", std::move(namespaces));
}

}  // namespace

// Any kind other than Dat is labelled QVA.
std::string_view kind_label(SourceKind kind) { return kind == SourceKind::Dat ? "DAT" : "QVA"; }

// format starts as an empty DatFacts placeholder and is always overwritten by one of the two
// branches.
InputFacts input_facts(const Source& source) {
    InputFacts facts{kind_label(source.kind()), source.entry_count(), DatFacts{}};
    if (const auto* database = source.dat()) facts.format = dat_facts(*database);
    else facts.format = qva_facts(*source.qva());
    return facts;
}

// Returns the namespace-count error before building anything, so add_members never sees a failed
// count. The members come out as kind, then fileCount, then the format's own members.
DatResult<Value> to_value(const InputFacts& facts) {
    if (const auto* qva = std::get_if<QvaFacts>(&facts.format); qva && !qva->namespaces)
        return std::unexpected(qva->namespaces.error());
    ValueObject members{{"kind", facts.kind}, {"fileCount", facts.file_count}};
    std::visit([&](const auto& format) { add_members(members, format); }, facts.format);
    return members;
}

}  // namespace quorvel
