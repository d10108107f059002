// Tests of the command line: every subcommand's fields, list options, help, version and usage errors.
#include "quorvel/tools/cli.hpp"

#include <sstream>

#include "quorvel/dat/utils/quote_path.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using Args = std::vector<std::string>;

// Holds either the Commands of a successful parse or the exit status the parser chose, together
// with everything it wrote to each stream.
struct Parsed {
    std::variant<Commands, int> result;
    std::string out;
    std::string err;
};

// Runs parse_command_line with string streams in place of stdout and stderr, so tests can compare
// the printed text exactly.
Parsed parse(const Args& args) {
    std::ostringstream out;
    std::ostringstream err;
    auto result = parse_command_line(args, out, err);
    return {std::move(result), out.str(), err.str()};
}

// The command of a successful parse; fails the test (and gives a Meta "") otherwise.
Commands command_of(const Args& args) {
    Parsed parsed = parse(args);
    // A status means the parser stopped without a command: help, version or a usage error. Its
    // stderr text goes into the failure message.
    if (const int* status = std::get_if<int>(&parsed.result)) {
        ADD_FAILURE() << "status " << *status << ": " << parsed.err;
        // Returning a value here, rather than falling through, keeps the std::get below from
        // throwing. The caller's own comparison then fails as well.
        return MetaCommand{};
    }
    // A successful parse prints nothing to either stream.
    EXPECT_EQ(parsed.out, "");
    EXPECT_EQ(parsed.err, "");
    return std::get<Commands>(parsed.result);
}

// Joins the arguments with single spaces, each passed through quote_text. The first argument is
// found by address, so no leading space is written.
void print_args(const Args& args, std::ostream* os) {
    for (const auto& arg : args) *os << (&arg == &args.front() ? "" : " ") << quote_text(arg);
}

// One row: the arguments after the program name, and the exact Commands value they must parse to.
struct CommandCase {
    Args args;
    Commands expected;

    // gtest finds this PrintTo by argument-dependent lookup and uses it for the parameter in
    // failure messages, so a case shows as its command line.
    friend void PrintTo(const CommandCase& c, std::ostream* os) { print_args(c.args, os); }
};

class ParseCommandTest : public testing::TestWithParam<CommandCase> {};

// Compares the whole variant, so both the subcommand alternative and every field must match.
TEST_P(ParseCommandTest, GivesTheSubcommandWithItsFields) { EXPECT_EQ(command_of(GetParam().args), GetParam().expected); }

// The rows put options before, between and after the positionals. They cover both "--opt value"
// and "--opt=value", an empty option value, and "--" ending the options so that "-1" is taken as
// an id. Fields whose options are omitted take their defaults: for qva-pack, compress is false,
// jobs is 0 and dict is false.
INSTANTIATE_TEST_SUITE_P(
    Subcommands, ParseCommandTest,
    testing::Values(
        CommandCase{{"meta", "portal.dat"}, MetaCommand{"portal.dat"}},
        CommandCase{{"list", "a.qva"}, ListCommand{"a.qva"}},
        CommandCase{{"meta", "--json", "portal.dat"}, MetaCommand{"portal.dat", true}},
        CommandCase{{"list", "a.qva", "--json"}, ListCommand{"a.qva", true}},
        CommandCase{{"info", "a.qva", "--json", "5", "--namespace", "n"}, InfoCommand{"a.qva", "5", "n", true}},
        CommandCase{{"info", "a.dat", "0x10"}, InfoCommand{"a.dat", "0x10", std::nullopt}},
        CommandCase{{"info", "a.qva", "0x10", "--namespace", "eor/portal"}, InfoCommand{"a.qva", "0x10", "eor/portal"}},
        CommandCase{{"info", "--namespace=eor/cell", "a.qva", "5"}, InfoCommand{"a.qva", "5", "eor/cell"}},
        CommandCase{{"info", "a.qva", "--namespace", "", "5"}, InfoCommand{"a.qva", "5", ""}},
        // Ids are kept as typed; parsing them is the handler's job.
        CommandCase{{"info", "a.dat", " 0x1a "}, InfoCommand{"a.dat", " 0x1a ", std::nullopt}},
        CommandCase{{"info", "a.dat", "--", "-1"}, InfoCommand{"a.dat", "-1", std::nullopt}},
        CommandCase{{"export", "a.dat", "5"}, ExportCommand{"a.dat", "5", std::nullopt, std::nullopt}},
        CommandCase{{"export", "a.dat", "5", "-o", "out.bin"}, ExportCommand{"a.dat", "5", std::nullopt, "out.bin"}},
        CommandCase{{"extract", "a.dat", "--output", "o.jpg", "5", "--namespace", "n"},
                    ExtractCommand{"a.dat", "5", "n", "o.jpg"}},
        CommandCase{{"weenie", "a.dat", "7"}, WeenieCommand{"a.dat", "7", std::nullopt}},
        CommandCase{{"weenie-find", "a.dat", "42"}, WeenieFindCommand{"a.dat", "42"}},
        CommandCase{{"landblock", "cell.dat", "0xA9B4FFFF"}, LandblockCommand{"cell.dat", "0xA9B4FFFF", std::nullopt}},
        CommandCase{{"qva-pack", "in", "out.qva"}, QvaPackCommand{"in", "out.qva", false}},
        // The flag before, between and after the positional arguments.
        CommandCase{{"qva-pack", "-c", "in", "out.qva"}, QvaPackCommand{"in", "out.qva", true}},
        CommandCase{{"qva-pack", "in", "-c", "out.qva"}, QvaPackCommand{"in", "out.qva", true}},
        CommandCase{{"qva-pack", "in", "out.qva", "--compress"}, QvaPackCommand{"in", "out.qva", true}},
        CommandCase{{"qva-pack", "-c", "-j", "2", "in", "out.qva"}, QvaPackCommand{"in", "out.qva", true, 2}},
        CommandCase{{"qva-pack", "in", "out.qva", "--jobs", "8"}, QvaPackCommand{"in", "out.qva", false, 8}},
        CommandCase{{"qva-pack", "-c", "--dict", "-j", "2", "in", "out.qva"}, QvaPackCommand{"in", "out.qva", true, 2, true}},
        CommandCase{{"qva-pack", "in", "out.qva", "--namespace", "mod/ui"},
                    QvaPackCommand{"in", "out.qva", false, 0, false, "mod/ui"}},
        CommandCase{{"unpack", "a.dat", "out"}, UnpackCommand{"a.dat", "out", std::nullopt, false}},
        CommandCase{{"unpack", "-f", "a.qva", "out", "--namespace", "eor/cell"},
                    UnpackCommand{"a.qva", "out", "eor/cell", true}},
        CommandCase{{"unpack", "a.qva", "--force", "out"}, UnpackCommand{"a.qva", "out", std::nullopt, true}},
        CommandCase{{"mount", "a.dat", "mnt"}, MountCommand{"a.dat", "mnt", std::nullopt}},
        CommandCase{{"mount", "--foreground", "a.qva", "mnt", "--namespace", "eor/cell", "--convert"},
                    MountCommand{"a.qva", "mnt", "eor/cell", true, true}},
        CommandCase{{"verify", "a.qva"}, VerifyCommand{"a.qva"}},
        CommandCase{{"completion", "zsh"}, CompletionCommand{"zsh"}},
        // A positional that names another subcommand is just a value.
        CommandCase{{"info", "list", "meta"}, InfoCommand{"list", "meta", std::nullopt}}));

// Returns the request of a spell-export parse, or a default request when the parse failed or gave
// another subcommand. command_of has already recorded that failure, and the comparison still runs.
SpellExportRequest request_of(const Args& args) {
    const Commands command = command_of(args);
    const auto* spell = std::get_if<SpellExportCommand>(&command);
    if (spell == nullptr) return {};
    return spell->request;
}

// With no options, the request is the default one, whose preset is Base, and the namespace and
// output stay unset.
TEST(ParseCommandLineTest, SpellExportDefaults) {
    EXPECT_EQ(command_of({"spell-export", "p.dat"}),
              Commands(SpellExportCommand{"p.dat", std::nullopt, SpellExportRequest{}, std::nullopt}));
    EXPECT_EQ(SpellExportRequest{}.preset, SpellFieldPreset::Base);
}

// Repeated list options append to what earlier ones gave, in command-line order, whether written
// with a space or with "=". Positionals may sit between them. 4294967295 is the largest category
// accepted; the usage error rows reject 4294967296.
TEST(ParseCommandLineTest, SpellExportListsAppendInOrderAcrossOccurrences) {
    EXPECT_EQ(command_of({"spell-export", "--schools", "war,void", "p.dat", "--schools", "life", "--categories",
                          "1,4294967295", "--categories=0", "--fields", "base-mana,name", "--fields", "formula-version",
                          "--preset", "minimal", "--namespace", "eor/portal", "-o", "spells.json"}),
              Commands(SpellExportCommand{
                  "p.dat", "eor/portal",
                  SpellExportRequest{{SpellSchool::War, SpellSchool::Void, SpellSchool::Life},
                                     {1, 4294967295u, 0},
                                     {SpellExportField::BaseMana, SpellExportField::Name, SpellExportField::FormulaVersion},
                                     SpellFieldPreset::Minimal},
                  "spells.json"}));
}

// A comma list and the same values given as repeated options build equal requests.
TEST(ParseCommandLineTest, CommaListEqualsRepeatedOption) {
    EXPECT_EQ(request_of({"spell-export", "p.dat", "--schools", "war,life"}),
              request_of({"spell-export", "p.dat", "--schools", "war", "--schools", "life"}));
    EXPECT_EQ(request_of({"spell-export", "p.dat", "--categories", "7,8"}),
              request_of({"spell-export", "p.dat", "--categories", "7", "--categories", "8"}));
}

// Names every school and every field in a single option each.
TEST(ParseCommandLineTest, EveryValueOfTheSetsIsAccepted) {
    const SpellExportRequest request =
        request_of({"spell-export", "p.dat", "--schools", "war,life,item,creature,void", "--fields",
                    "name,description,school,category,bitfield,base-mana,base-range-constant,base-range-mod,power,"
                    "raw-components,mana-mod,formula-version"});
    EXPECT_EQ(request.schools, (std::vector<SpellSchool>{SpellSchool::War, SpellSchool::Life, SpellSchool::Item,
                                                         SpellSchool::Creature, SpellSchool::Void}));
    // The parsed fields must equal spell_export_fields in size and order, so this list has to
    // track that table.
    ASSERT_EQ(request.fields.size(), spell_export_fields.size());
    for (std::size_t i = 0; i < spell_export_fields.size(); ++i) EXPECT_EQ(request.fields[i], spell_export_fields[i].field);
}

// Arguments are bytes, not text. A doubled slash, invalid UTF-8 bytes and an embedded space all
// reach path.native() unchanged, and so does the -o value.
TEST(ParseCommandLineTest, PathsAreTakenVerbatim) {
    const std::string bytes = "dir//\xff\xfe name.dat";
    const Commands command = command_of({"export", bytes, "1", "-o", "\x80.bin"});
    const auto& exported = std::get<ExportCommand>(command);
    EXPECT_EQ(exported.path.native(), bytes);
    EXPECT_EQ(exported.output->native(), "\x80.bin");
}

// The first stderr line and the usage line expected when the arguments are rejected.
struct UsageErrorCase {
    Args args;
    std::string first_line;
    std::string usage_line;

    friend void PrintTo(const UsageErrorCase& c, std::ostream* os) { print_args(c.args, os); }
};

class UsageErrorTest : public testing::TestWithParam<UsageErrorCase> {};

// Every usage error exits with status 2 and leaves stdout empty. Stderr gets the error, a blank
// line, the usage line, a blank line and the --help pointer, in that order.
TEST_P(UsageErrorTest, PrintsErrorUsageAndHelpPointer) {
    const UsageErrorCase& c = GetParam();
    const Parsed parsed = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<int>(parsed.result));
    EXPECT_EQ(std::get<int>(parsed.result), 2);
    EXPECT_EQ(parsed.out, "");
    EXPECT_EQ(parsed.err, c.first_line + "\n\n" + c.usage_line + "\n\nFor more information, try '--help'.\n");
}

// These usage lines are shared by several rows below.
constexpr const char* top_usage = "Usage: quorvel-tools [OPTIONS] SUBCOMMAND";
constexpr const char* info_usage = "Usage: quorvel-tools info [OPTIONS] PATH ID";
constexpr const char* spell_usage = "Usage: quorvel-tools spell-export [OPTIONS] PATH";
// The list of accepted schools that follows the rejected value in every --schools error.
constexpr const char* schools_values = "[possible values: war, life, item, creature, void]";

// The rows show several rules. "war,,life" reports the empty item between the commas. Values are
// case-sensitive. --preset takes one word, not a comma list. --categories accepts only plain
// unsigned decimal, so "-1" and "0x10" fail as invalid digits and 4294967296 fails as too large.
// -V after a subcommand is an unexpected argument. help rejects an unknown topic.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrorTest,
    testing::Values(
        UsageErrorCase{{"bogus"}, "error: unrecognized subcommand 'bogus'", top_usage},
        UsageErrorCase{{"--bogus"}, "error: unexpected argument '--bogus' found", top_usage},
        UsageErrorCase{{"info", "a.dat"}, "error: ID is required", info_usage},
        UsageErrorCase{{"meta"}, "error: PATH is required", "Usage: quorvel-tools meta [OPTIONS] PATH"},
        UsageErrorCase{{"info", "a.dat", "1", "2"}, "error: The following argument was not expected: 2", info_usage},
        UsageErrorCase{{"info", "a.dat", "1", "-V"}, "error: The following argument was not expected: -V", info_usage},
        // A later argument naming a subcommand: parsed with every subcommand declared.
        UsageErrorCase{{"info", "a.dat", "1", "list"}, "error: The following argument was not expected: list",
                       info_usage},
        UsageErrorCase{{"info", "a.dat", "1", "--namespace"}, "error: --namespace: 1 required NAMESPACE missing",
                       info_usage},
        UsageErrorCase{{"info", "a.dat", "\xff"}, "error: ID: invalid UTF-8 was detected", info_usage},
        UsageErrorCase{{"qva-pack", "in"}, "error: OUTPUT is required",
                       "Usage: quorvel-tools qva-pack [OPTIONS] INPUT OUTPUT"},
        UsageErrorCase{{"spell-export", "p.dat", "--schools", "War"},
                       std::string("error: --schools: invalid value 'War' ") + schools_values, spell_usage},
        UsageErrorCase{{"spell-export", "p.dat", "--schools", "war,,life"},
                       std::string("error: --schools: invalid value '' ") + schools_values, spell_usage},
        UsageErrorCase{{"spell-export", "p.dat", "--fields", "Name"},
                       "error: --fields: invalid value 'Name' [possible values: name, description, school, category, "
                       "bitfield, base-mana, base-range-constant, base-range-mod, power, raw-components, mana-mod, "
                       "formula-version]",
                       spell_usage},
        UsageErrorCase{{"spell-export", "p.dat", "--preset", "base,minimal"},
                       "error: --preset: invalid value 'base,minimal' [possible values: base, minimal]", spell_usage},
        UsageErrorCase{{"spell-export", "p.dat", "--categories", "x"},
                       "error: --categories: invalid value 'x': invalid digit found in string", spell_usage},
        UsageErrorCase{{"spell-export", "p.dat", "--categories", "-1"},
                       "error: --categories: invalid value '-1': invalid digit found in string", spell_usage},
        UsageErrorCase{{"spell-export", "p.dat", "--categories", "0x10"},
                       "error: --categories: invalid value '0x10': invalid digit found in string", spell_usage},
        UsageErrorCase{{"spell-export", "p.dat", "--categories", "1,4294967296"},
                       "error: --categories: invalid value '4294967296': number too large to fit in target type",
                       spell_usage},
        UsageErrorCase{{"unpack", "a.dat"}, "error: OUTDIR is required",
                       "Usage: quorvel-tools unpack [OPTIONS] PATH OUTDIR"},
        UsageErrorCase{{"mount", "a.dat"}, "error: MOUNTPOINT is required",
                       "Usage: quorvel-tools mount [OPTIONS] PATH MOUNTPOINT"},
        UsageErrorCase{{"verify", "a.dat", "-f"}, "error: The following argument was not expected: -f",
                       "Usage: quorvel-tools verify [OPTIONS] PATH"},
        UsageErrorCase{{"completion", "tcsh"},
                       "error: SHELL: invalid value 'tcsh' [possible values: bash, zsh, fish]",
                       "Usage: quorvel-tools completion [OPTIONS] SHELL"},
        UsageErrorCase{{"help", "nope"}, "error: unrecognized subcommand 'nope'",
                       "Usage: quorvel-tools help [OPTIONS] [SUBCOMMAND]"}));

// With no arguments the parser exits with 2 and prints on stderr the same text that --help prints
// on stdout.
TEST(ParseCommandLineTest, NoArgumentsPrintsHelpOnStandardError) {
    const Parsed none = parse({});
    const Parsed help = parse({"--help"});
    EXPECT_EQ(none.result, (std::variant<Commands, int>(2)));
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, help.out);
}

TEST(ParseCommandLineTest, HelpRequestsPrintTheSameHelpOnStandardOutput) {
    // Each pair must print identical help. The pairs cover -h against --help, the help subcommand
    // with and without a topic, and -h given after a positional.
    const std::vector<std::pair<Args, Args>> same = {
        {{"--help"}, {"-h"}}, {{"--help"}, {"help"}}, {{"info", "--help"}, {"help", "info"}},
        {{"info", "--help"}, {"info", "a.dat", "-h"}}, {{"qva-pack", "-h"}, {"help", "qva-pack"}}};
    for (const auto& [a, b] : same) {
        const Parsed first = parse(a);
        const Parsed second = parse(b);
        // Help requests are not errors: both forms exit with 0 and leave stderr empty.
        EXPECT_EQ(first.result, (std::variant<Commands, int>(0)));
        EXPECT_EQ(second.result, (std::variant<Commands, int>(0)));
        EXPECT_EQ(first.err, "");
        EXPECT_EQ(first.out, second.out) << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
    }
}

// Each name is searched as "\n", two spaces, the name and a space. That anchors it to the start of
// its help line, so "weenie" cannot match inside "weenie-find".
TEST(ParseCommandLineTest, TopLevelHelpListsEverySubcommandInOrder) {
    const std::string help = parse({"--help"}).out;
    const std::vector<std::pair<std::string, std::string>> subcommands = {
        {"meta", "List meta info about the QVA/DAT file itself"},
        {"list", "List all files in the DAT"},
        {"info", "Get info about a specific file ID"},
        {"export", "Export a file to disk"},
        {"spell-export", "Export the spell table to JSON"},
        {"extract", "Extract a file to its native format if possible"},
        {"weenie", "Inspect a Weenie template"},
        {"weenie-find", "Scan table records for a WCID-based Weenie entry"},
        {"landblock", "Inspect a Landblock"},
        {"qva-pack", "Pack a directory into an QVA archive"},
        {"unpack", "Write every entry into a directory of [ID].[TYPE] files"},
        {"mount", "Show the entries as a read-only folder of [ID].[TYPE] files"},
        {"verify", "Read every entry and check the sizes the file records"},
    };
    std::size_t previous = 0;
    for (const auto& [name, description] : subcommands) {
        const std::size_t at = help.find("\n  " + name + " ");
        ASSERT_NE(at, std::string::npos) << name;
        // Each position must be strictly greater than the last, so the help lists these
        // subcommands in the vector's order.
        EXPECT_GT(at, previous) << name;
        // The description is searched only from its name onward, which ties it to that entry
        // rather than to any earlier text.
        EXPECT_NE(help.find(description, at), std::string::npos) << name;
        previous = at;
    }
    EXPECT_THAT(help, testing::HasSubstr("-V,--version"));
    EXPECT_THAT(help, testing::StartsWith("Usage: quorvel-tools [OPTIONS] SUBCOMMAND\n"));
}

TEST(ParseCommandLineTest, SubcommandHelpShowsValueNamesAndHelpTexts) {
    const std::string spell = parse({"spell-export", "--help"}).out;
    // Each text checks the help's value names, the {words} sets of restricted options, and the
    // "=base" default after the preset's set.
    for (const char* text :
         {"Export the spell table to JSON", "Usage: quorvel-tools spell-export [OPTIONS] PATH",
          "Path to the DAT or QVA file", "--namespace NAMESPACE", "Namespace label for multi-namespace QVA archives",
          "--schools SCHOOLS:{war,life,item,creature,void}", "Spell schools to include in the export",
          "--categories CATEGORIES", "Spell category IDs to include in the export", "--fields FIELDS:{name,",
          "Spell fields to include in the export", "--preset PRESET:{base,minimal}=base",
          "Field preset to use when no explicit fields are provided", "-o,--output OUT",
          "Output JSON file; prints to stdout when omitted"})
        EXPECT_THAT(spell, testing::HasSubstr(text));

    const std::string pack = parse({"qva-pack", "--help"}).out;
    for (const char* text : {"Usage: quorvel-tools qva-pack [OPTIONS] INPUT OUTPUT",
                             "Input directory containing files named [ID].[TYPE] (hex)", "Output QVA file",
                             "-c,--compress", "Enable compression", "-j,--jobs N",
                             "Threads that compress (default: one per core)"})
        EXPECT_THAT(pack, testing::HasSubstr(text));

    EXPECT_THAT(parse({"weenie-find", "-h"}).out, testing::HasSubstr("Usage: quorvel-tools weenie-find [OPTIONS] PATH WCID"));
    // The newline right after OUT means nothing follows the value name on extract's -o line.
    EXPECT_THAT(parse({"extract", "-h"}).out, testing::HasSubstr("-o,--output OUT\n"));
    // --version appears only in the top-level help, not in a subcommand's help.
    EXPECT_THAT(parse({"info", "-h"}).out, testing::Not(testing::HasSubstr("--version")));
    for (const char* name : {"meta", "list", "info"})
        EXPECT_THAT(parse({name, "-h"}).out, testing::ContainsRegex("\n  --json +Print the result as JSON\n")) << name;
}

// -V and --version print the program name and version to stdout and exit with 0. After a
// subcommand, the same flag is a usage error with status 2.
TEST(ParseCommandLineTest, VersionAtTopLevelOnly) {
    for (const char* flag : {"-V", "--version"}) {
        const Parsed parsed = parse({flag});
        EXPECT_EQ(parsed.result, (std::variant<Commands, int>(0)));
        EXPECT_EQ(parsed.out, "quorvel-tools 0.1.0\n");
        EXPECT_EQ(parsed.err, "");
    }
    EXPECT_EQ(parse({"meta", "--version"}).result, (std::variant<Commands, int>(2)));
}

}  // namespace
}  // namespace quorvel
