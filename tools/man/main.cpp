// Writes the man pages of the program and of each subcommand into a directory, at build time.
#include <cstdio>
#include <span>

#include "man_page.hpp"
#include "quorvel/tools/cli.hpp"
#include "quorvel/tools/file_io.hpp"

namespace {

// Writes the page's roff as raw bytes to DIR/PAGE.1; the ".1" suffix matches the section 1 that
// every page header declares in its .TH line.
quorvel::Result<> write_page(const std::filesystem::path& dir, const std::string& page, const std::string& text) {
    return quorvel::write_whole_file(dir / (page + ".1"),
                                     std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the target directory, is accepted; anything else prints usage and
    // exits with 2, the status the program page gives for a usage error.
    if (argc != 2) {
        std::fputs("usage: quorvel-man-pages DIRECTORY\n", stderr);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const quorvel::CommandLineModel model = quorvel::describe_command_line();
    auto written = write_page(dir, model.program, quorvel::program_page(model));
    // The check sits at the top of the loop, so the first failed write stops all later pages,
    // including every subcommand page when the program page itself fails.
    for (const auto& sub : model.subcommands) {
        if (!written) break;
        written = write_page(dir, model.program + "-" + sub.name, quorvel::subcommand_page(model, sub));
    }
    // Only the error of the first failed write is reported, on standard error, with exit status 1.
    if (!written) {
        const std::string report = quorvel::format_error_report(written.error());
        std::fwrite(report.data(), 1, report.size(), stderr);
        return 1;
    }
    return 0;
}
