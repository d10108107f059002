// The frame the record exports share: JSON Lines streamed to standard output or through the atomic
// writer, and what happens to an entry that cannot be decoded.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quorvel/dat/record_walks.hpp"
#include "quorvel/dat/source.hpp"
#include "quorvel/dat/utils/atomic_file.hpp"
#include "quorvel/tools/error.hpp"
#include "quorvel/tools/json_writer.hpp"
#include "quorvel/tools/output.hpp"
#include "quorvel/tools/output_file.hpp"
#include "quorvel/tools/progress.hpp"
#include "quorvel/tools/provider.hpp"

namespace CLI {
class App;
}

namespace quorvel {

/// One export run. Lines are built in a buffer and written in large chunks, so the output is never
/// held whole; with a file, nothing appears at its path until `finish` commits it.
class RecordExport {
public:
    /// Writes to `out` (without a target, or one that is standard output), or to the target's file
    /// through the atomic writer. Fails when the file cannot be created.
    static Result<RecordExport> open(const std::optional<OutputTarget>& target, bool keep_going, Output& out);

    /// Appends one line: `write(JsonWriter&)` writes one object. Fails when a text in it is not valid
    /// UTF-8; the line is then dropped.
    template <class Write>
    Result<> line(Write&& write) {
        const std::size_t start = buffer_.size();
        JsonWriter w(buffer_);
        write(w);
        if (auto checked = w.finish(); !checked) {
            buffer_.resize(start);
            return std::unexpected(std::move(checked.error()));
        }
        buffer_ += '\n';
        return {};
    }

    /// Writes the lines so far once they fill a chunk; call it between entries. Fails when the file
    /// cannot be written.
    Result<> write_full_chunk() { return buffer_.size() >= chunk_size ? write_chunk() : Result<>{}; }

    /// An entry that could not be decoded or written: without keep-going the error, naming the entry,
    /// which stops the export; with it one line "LABEL: what" on standard error, and success.
    Result<> skip(RecordFailure failure);

    /// Writes the rest and commits the file. Fails when that fails.
    Result<> finish();

    /// After `finish`: an error counting the skipped entries when there were any.
    Result<> verdict() const;

    /// The entries skipped so far.
    std::uint64_t skipped() const { return skipped_; }

private:
    static constexpr std::size_t chunk_size = 1 << 20;

    RecordExport(Output& out, std::optional<AtomicFile> file, std::filesystem::path path, bool keep_going)
        : out_(&out), file_(std::move(file)), path_(std::move(path)), keep_going_(keep_going) {}

    Result<> write_chunk();

    Output* out_;
    std::optional<AtomicFile> file_;
    std::filesystem::path path_;
    bool keep_going_;
    std::uint64_t skipped_ = 0;
    std::string buffer_;
};

/// What every record export is given on the command line.
struct RecordExportArguments {
    std::filesystem::path path;
    std::optional<std::filesystem::path> output;
    std::optional<std::string> namespace_label;
    bool keep_going = false;
    bool operator==(const RecordExportArguments&) const = default;
};

/// Declares the arguments of a record export; `keep_going_help` says what is skipped.
void declare_record_export(CLI::App& sub, RecordExportArguments& arguments, const char* keep_going_help);

/// The run every record export makes: the entries of the library's walk `select(const Source&, label)`
/// (template_entries, landblock_entries), each handed to `export_entry(const Source&, const
/// SourceEntry&, RecordExport&)` under the progress line `label`, then the lines committed. With an
/// output file, prints the line `summary(entries, skipped)` returns.
template <class Select, class ExportEntry, class Summary>
Result<> run_record_export(std::string label, const RecordExportArguments& arguments, Output& out, Select&& select,
                           ExportEntry&& export_entry, Summary&& summary) {
    auto provider = Provider::open(arguments.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    auto entries = select(provider->source(), arguments.namespace_label);
    if (!entries) return std::unexpected(std::move(entries.error()));
    std::optional<OutputTarget> target;
    if (arguments.output) {
        auto resolved = OutputTarget::resolve(*arguments.output, provider->source());
        if (!resolved) return std::unexpected(std::move(resolved.error()));
        target = std::move(*resolved);
    }
    auto lines = RecordExport::open(target, arguments.keep_going, out);
    if (!lines) return std::unexpected(std::move(lines.error()));
    {
        Progress progress(std::move(label), entries->size());
        for (const auto& entry : *entries) {
            if (auto exported = export_entry(provider->source(), entry, *lines); !exported) return exported;
            if (auto written = lines->write_full_chunk(); !written) return written;
            progress.advance(entry.size);
        }
    }
    if (auto finished = lines->finish(); !finished) return finished;
    if (target) target->report(out, "{}\n", summary(entries->size(), lines->skipped()));
    return lines->verdict();
}

}  // namespace quorvel
