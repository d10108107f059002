// The file a command writes at a path the user gave: "-" (or the very file standard output is) means
// standard output, and a path naming one of the command's inputs is refused before anything is written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include <fmt/format.h>

#include "quorvel/dat/source.hpp"
#include "quorvel/dat/utils/atomic_file.hpp"
#include "quorvel/dat/utils/file.hpp"
#include "quorvel/tools/error.hpp"
#include "quorvel/tools/output.hpp"

namespace quorvel {

/// Where a command's file goes.
class OutputTarget {
public:
    /// `path` as given. Fails with "Refusing to write PATH: it is the same file as the input" when
    /// it names (a link to, or another name of) a file in `inputs`, or when it means standard output and
    /// standard output is such a file.
    static Result<OutputTarget> resolve(const std::filesystem::path& path, std::span<const FileIdentity> inputs);
    /// The same with the file `input` reads as the one input.
    static Result<OutputTarget> resolve(const std::filesystem::path& path, const Source& input);

    const std::filesystem::path& path() const { return path_; }
    /// Whether the bytes go to standard output: "-", or a path naming the file descriptor 1 has open.
    bool standard_output() const { return standard_output_; }

    /// Prints a line that reports the write. It goes to standard error when the file is standard
    /// output, so that it never lands among the file's bytes; to `out` otherwise.
    template <class... Args>
    void report(Output& out, fmt::format_string<Args...> format, Args&&... args) const {
        if (!standard_output_) {
            out.print(format, std::forward<Args>(args)...);
            return;
        }
        std::string line = fmt::format(format, std::forward<Args>(args)...);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

private:
    OutputTarget(std::filesystem::path path, bool standard_output)
        : path_(std::move(path)), standard_output_(standard_output) {}

    std::filesystem::path path_;
    bool standard_output_ = false;
};

/// A file being written to its target: through the atomic writer, so that a path shows the old or the
/// complete new file, or into standard output's buffer, whose final write `main` checks.
class OutputFile {
public:
    /// Fails with the operating system's message when the file cannot be created.
    static Result<OutputFile> create(const OutputTarget& target, Output& out);

    /// Fails with the operating system's message.
    Result<> write(std::span<const std::uint8_t> bytes);
    Result<> write(std::string_view text) {
        return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }

    /// Makes the file appear whole at its path. Fails with the operating system's message.
    Result<> commit() &&;

private:
    OutputFile(Output& out, std::optional<AtomicFile> file) : out_(&out), file_(std::move(file)) {}

    Output* out_;
    std::optional<AtomicFile> file_;  // none for standard output
};

/// Writes all of `bytes` to `target`. Fails with the operating system's message.
Result<> write_output(const OutputTarget& target, std::span<const std::uint8_t> bytes, Output& out);

}  // namespace quorvel
