// Roff for the man pages: the declared names, help texts and value sets, laid out in sections.
#include "man_page.hpp"

#include <cctype>

#include <fmt/format.h>

namespace quorvel {

namespace {

// The one-line description that follows the program's name in the NAME section of the program
// page.
constexpr const char* summary = "inspect, unpack, verify and pack game DAT files and QVA archives";

// One line of text: backslashes escaped, the dashes that start an option's name made minus signs
// (as in `name`), and a line that would start a request kept as text.
std::string text_line(std::string_view text) {
    // Roff reads a line starting with '.' or '\'' as a request, so such a line gets the zero-width
    // "\&" in front, e.g. ".foo" becomes "\&.foo" and prints as text.
    std::string out = text.starts_with('.') || text.starts_with('\'') ? "\\&" : "";
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A dash counts as starting a word at the start, after a space, '(' or another dash, so
        // "--jobs" becomes "\-\-jobs"; a dash before a space or at the end, as in " - ", and one
        // inside a word, as in "read-only", stay hyphens.
        const bool starts_word = i == 0 || text[i - 1] == ' ' || text[i - 1] == '(' || text[i - 1] == '-';
        if (text[i] == '\\') out += "\\e";
        else if (text[i] == '-' && starts_word && i + 1 < text.size() && text[i + 1] != ' ') out += "\\-";
        else out += text[i];
    }
    return out;
}

// A name typed as it is shown: its hyphens are minus signs, so that it can be copied.
std::string name(std::string_view text) {
    std::string out;
    // Unlike text_line, every hyphen becomes a minus sign, wherever it stands, and backslashes
    // become "\e" as well.
    for (const char c : text) out += c == '-' ? std::string("\\-") : c == '\\' ? std::string("\\e") : std::string(1, c);
    return out;
}

std::string sentence(std::string text) {
    // A full stop is added only when the text does not already end in one; empty text stays empty
    // rather than becoming a lone ".".
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

std::string listed(const std::vector<std::string>& words) {
    std::string out;
    // Each word is escaped as a name and joined with ", ", e.g. {"json", "text"} gives "json,
    // text".
    for (const auto& word : words) out += (out.empty() ? "" : ", ") + name(word);
    return out;
}

std::string header(const CommandLineModel& model, const std::string& page, const std::string& description) {
    std::string title;
    // Each byte is upper-cased through unsigned char, because std::toupper is undefined for
    // negative char values; e.g. "quorvel-tools-help" becomes "QUORVEL-TOOLS-HELP", whose hyphens
    // name() then makes minus signs.
    for (const char c : page) title += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return fmt::format(".TH {} 1 \"\" \"{} {}\" \"User Commands\"\n.SH NAME\n{} \\- {}\n", name(title),
                       name(model.program), model.version, name(page), text_line(description));
}

// Help text lines as filled text, and lines indented as in a table kept as they are.
void append_paragraphs(std::string& out, std::string_view text) {
    bool verbatim = false;
    while (!text.empty()) {
        // Each pass takes the text up to the next newline; the last line, without one, is taken
        // whole and the text emptied, so a trailing newline adds no empty line.
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const bool indented = line.starts_with("  ");
        // The mode changes only between runs: the first indented line opens no-fill (.nf) and an
        // indent (.RS), the first unindented line after them closes both; verbatim records which
        // of the two is open.
        if (indented != verbatim) out += indented ? ".nf\n.RS\n" : ".RE\n.fi\n";
        verbatim = indented;
        out += text_line(line) + "\n";
    }
    // A block still open at the end of the text is closed, so that the sections after it are not
    // left unfilled and indented.
    if (verbatim) out += ".RE\n.fi\n";
}

void append_argument(std::string& out, const ArgumentModel& argument) {
    // Each argument is a tagged paragraph: the next line is the tag, the lines after it the
    // indented body.
    out += ".TP\n";
    std::string names;
    // Names are bold and comma-joined, the value name italic after a space; e.g. {-j, --jobs} with
    // N gives "\fB\-j\fR, \fB\-\-jobs\fR \fIN\fR", while a positional, having no names, shows the
    // italic value name alone.
    for (const auto& alias : argument.names) names += (names.empty() ? "" : ", ") + fmt::format("\\fB{}\\fR", name(alias));
    if (!argument.value_name.empty()) names += (names.empty() ? "" : " ") + fmt::format("\\fI{}\\fR", name(argument.value_name));
    out += names + "\n";
    if (!argument.help.empty()) out += text_line(sentence(argument.help)) + "\n";
    // Set for options read back with the take-all policy, which add_list declares.
    if (argument.list) out += "It may be given more than once, each time with a comma-separated list.\n";
    if (!argument.words.empty()) out += "Values: " + listed(argument.words) + ".\n";
    if (!argument.default_value.empty()) out += "Default: " + name(argument.default_value) + ".\n";
}

void append_options(std::string& out, const std::vector<ArgumentModel>& options) {
    out += ".SH OPTIONS\n";
    for (const auto& option : options) append_argument(out, option);
}

}  // namespace

std::string program_page(const CommandLineModel& model) {
    std::string out = header(model, model.program, summary);
    fmt::format_to(std::back_inserter(out),
                   ".SH SYNOPSIS\n.B {0}\n[\\fIOPTIONS\\fR] \\fISUBCOMMAND\\fR [\\fIARGUMENTS\\fR]\n"
                   ".SH DESCRIPTION\n"
                   "\\fB{0}\\fR reads the block-structured DAT files of a game client and its own packed\n"
                   "archive format, QVA: it inspects them, copies entries out, decodes records into text or\n"
                   "JSON, and packs directories of loose entry files into archives.\n"
                   ".PP\n"
                   "Each subcommand has its own page, listed below; \\fB{0} help\\fR \\fISUBCOMMAND\\fR\n"
                   "prints the same arguments. Ids are typed in decimal or hexadecimal: 0x06000123, 7F\n"
                   "(letters mean hexadecimal), 100 (digits only mean decimal).\n",
                   name(model.program));
    append_options(out, model.options);
    out += ".SH SUBCOMMANDS\n";
    // Each entry names the subcommand's page as PROGRAM-SUB(1), the same name the page generator
    // writes it under.
    for (const auto& sub : model.subcommands)
        fmt::format_to(std::back_inserter(out), ".TP\n.BR {}\\-{} (1)\n{}\n", name(model.program), name(sub.name),
                       text_line(sub.description));
    out += ".SH \"EXIT STATUS\"\n"
           "0 on success, 1 when a subcommand fails (with an error report on standard error), 2 for a\n"
           "usage error.\n";
    return out;
}

std::string subcommand_page(const CommandLineModel& model, const SubcommandModel& sub) {
    // The page title is PROGRAM-SUB, so the header, the file name and the program page's reference
    // all agree.
    std::string out = header(model, model.program + "-" + sub.name, sub.description);
    fmt::format_to(std::back_inserter(out), ".SH SYNOPSIS\n.B {} {}\n[\\fIOPTIONS\\fR]", name(model.program),
                   name(sub.name));
    for (const auto& positional : sub.positionals)
        out += fmt::format(fmt::runtime(positional.required ? " \\fI{}\\fR" : " [\\fI{}\\fR]"),
                           name(positional.value_name));
    out += "\n.SH DESCRIPTION\n" + text_line(sentence(sub.description)) + "\n";
    if (!sub.footer.empty()) {
        out += ".PP\n";
        // The footer is kept as written: its indented lines stay a verbatim block, the rest is
        // filled.
        append_paragraphs(out, sub.footer);
    }
    if (!sub.positionals.empty()) {
        out += ".SH ARGUMENTS\n";
        // Positionals get the same tagged-paragraph layout as options, in their own section before
        // OPTIONS.
        for (const auto& positional : sub.positionals) append_argument(out, positional);
    }
    append_options(out, sub.options);
    fmt::format_to(std::back_inserter(out), ".SH \"SEE ALSO\"\n.BR {} (1)\n", name(model.program));
    return out;
}

}  // namespace quorvel
