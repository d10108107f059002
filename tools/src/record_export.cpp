// JSON Lines of decoded records to standard output or a file, and the report of skipped entries.
#include "quorvel/tools/record_export.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/count_text.hpp"
#include "quorvel/dat/utils/quote_path.hpp"

namespace quorvel {

void declare_record_export(CLI::App& sub, RecordExportArguments& arguments, const char* keep_going_help) {
    add_path(sub, arguments.path);
    add_output(sub, arguments.output, "Output JSON Lines file; prints to stdout when omitted");
    add_namespace(sub, arguments.namespace_label, "Only this namespace of a QVA archive; every one when omitted");
    add_flag(sub, "--keep-going", arguments.keep_going, keep_going_help);
}

Result<RecordExport> RecordExport::open(const std::optional<OutputTarget>& target, bool keep_going, Output& out) {
    if (!target || target->standard_output()) return RecordExport(out, std::nullopt, {}, keep_going);
    const std::filesystem::path& file = target->path();
    auto created = AtomicFile::create(file);
    if (!created)
        return std::unexpected(Error(created.error().message()).context(fmt::format("Failed to write {}", quote_path(file))));
    return RecordExport(out, std::move(*created), file, keep_going);
}

Result<> RecordExport::write_chunk() {
    if (!file_) {
        out_->write(buffer_);
    } else if (auto written = file_->write(std::span(reinterpret_cast<const std::uint8_t*>(buffer_.data()), buffer_.size()));
               !written) {
        return std::unexpected(Error(written.error().message()).context(fmt::format("Failed to write {}", quote_path(path_))));
    }
    buffer_.clear();
    return {};
}

Result<> RecordExport::skip(RecordFailure failure) {
    if (!keep_going_) {
        // Standard output keeps the complete lines before the entry, as a stream would have shown them.
        if (!file_) (void)write_chunk();  // cannot fail: standard output reports its failure at the end
        return std::unexpected(std::move(failure).stop());
    }
    // One line per entry: the causes joined, line breaks inside a message flattened.
    std::string line = entry_label(failure.entry);
    for (const auto& message : failure.error.messages()) {
        line += ": ";
        for (const char c : message) {
            if (c == '\n') line += "; ";
            else line += c;
        }
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    ++skipped_;
    return {};
}

Result<> RecordExport::finish() {
    if (auto written = write_chunk(); !written) return written;
    if (!file_) return {};
    auto committed = std::move(*file_).commit();
    if (!committed)
        return std::unexpected(Error(committed.error().message()).context(fmt::format("Failed to write {}", quote_path(path_))));
    return {};
}

Result<> RecordExport::verdict() const {
    if (skipped_ > 0)
        return std::unexpected(Error(fmt::format("{} could not be decoded and {} skipped",
                                                 count_of(skipped_, "entry", "entries"), plural(skipped_, "was", "were"))));
    return {};
}

}  // namespace quorvel
