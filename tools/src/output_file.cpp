// Output paths: standard output recognised, inputs refused, and the bytes written to either.
#include "quorvel/tools/output_file.hpp"

#include <algorithm>
#include <unistd.h>

#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/tools/file_io.hpp"

namespace quorvel {

Result<OutputTarget> OutputTarget::resolve(const std::filesystem::path& path, std::span<const FileIdentity> inputs) {
    // A path that names the file standard output already is (/dev/stdout, or the file it was redirected
    // to) is written through standard output: replacing that file by a new one would hide the bytes
    // from whoever reads the old one.
    const auto standard_output = file_identity(STDOUT_FILENO);
    const auto identity = path == "-" ? standard_output : file_identity(path);
    if (identity && std::ranges::find(inputs, *identity) != inputs.end())
        return std::unexpected(Error(fmt::format("Refusing to write {}: it is the same file as the input", quote_path(path))));
    return OutputTarget(path, path == "-" || (identity && identity == standard_output));
}

Result<OutputTarget> OutputTarget::resolve(const std::filesystem::path& path, const Source& input) {
    const auto identity = input.file_identity();
    return resolve(path, identity ? std::span(&*identity, 1) : std::span<const FileIdentity>());
}

Result<OutputFile> OutputFile::create(const OutputTarget& target, Output& out) {
    if (target.standard_output()) return OutputFile(out, std::nullopt);
    auto file = AtomicFile::create(target.path());
    if (!file) return std::unexpected(Error(file.error().message()));
    return OutputFile(out, std::move(*file));
}

Result<> OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (!file_) {
        out_->write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return {};
    }
    if (auto written = file_->write(bytes); !written) return std::unexpected(Error(written.error().message()));
    return {};
}

Result<> OutputFile::commit() && {
    if (!file_) return {};
    if (auto committed = std::move(*file_).commit(); !committed) return std::unexpected(Error(committed.error().message()));
    return {};
}

Result<> write_output(const OutputTarget& target, std::span<const std::uint8_t> bytes, Output& out) {
    if (!target.standard_output()) return write_whole_file(target.path(), bytes);
    out.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return {};
}

}  // namespace quorvel
