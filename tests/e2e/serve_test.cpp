// End-to-end tests of serve: every endpoint's body against the matching command's output, the error
// statuses, ranges and tags, many clients at once, and how the server starts and stops.
#include <csignal>
#include <filesystem>
#include <thread>

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e_test.hpp"
#include "served_program.hpp"

namespace quorvel::test {
namespace {

// Each test gets a fresh sample plus p.qva, packed without -c from its pack directory, so the
// served inputs can mix DAT files and an archive.
class ServeTest : public E2eTest {
protected:
    void SetUp() override {
        const ProgramResult made = run_program(QUORVEL_MAKE_SAMPLE_EXE, {"sample"}, dir.path());
        ASSERT_EQ(made.status, 0) << made;
        const ProgramResult packed = run_tools({"qva-pack", "pack", "p.qva"}, sample());
        ASSERT_EQ(packed.status, 0) << packed;
    }

    std::filesystem::path sample() const { return dir / "sample"; }

    // Standard output of a command run on the sample, which must succeed.
    std::string command_out(const std::vector<std::string>& args) const {
        const ProgramResult r = run_tools(args, sample());
        EXPECT_EQ(r.status, 0) << r;
        return r.out;
    }

    // Each line is cut at its newline, and a trailing newline adds no empty last line: "a\nb\n"
    // gives {"a", "b"}. These lines are the JSON objects the API pages are compared with.
    std::vector<std::string> lines_of(const std::vector<std::string>& args) const {
        std::vector<std::string> lines;
        const std::string out = command_out(args);
        for (std::size_t at = 0; at < out.size();) {
            const auto end = out.find('\n', at);
            lines.push_back(out.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }

    // The range [first, first + count) is clipped to the size before joining. With 10 items, first
    // 9 and count 5 give just item 9, and a first past the end gives "", which matches an empty
    // JSON array body.
    static std::string joined(const std::vector<std::string>& items, std::size_t first, std::size_t count) {
        std::string text;
        for (std::size_t i = first; i < std::min(items.size(), first + count); ++i) text += (i > first ? "," : "") + items[i];
        return text;
    }
};

TEST_F(ServeTest, EntryBodiesAreTheCommandsOutput) {
    // Inputs are numbered in the order given, so in the targets below 0 is portal.dat, 1 is
    // cell.dat and 2 is p.qva.
    ServedProgram server({"portal.dat", "cell.dat", "p.qva"}, sample());
    ASSERT_EQ(server.first_line(), fmt::format("Serving 3 inputs at http://127.0.0.1:{}/", server.port()));
    std::string all_fields;
    // The field list is built in full because the spell table's /decoded body must equal
    // spell-export with every field.
    for (const char* field : {"name", "description", "school", "category", "bitfield", "base-mana", "base-range-constant",
                              "base-range-mod", "power", "raw-components", "mana-mod", "formula-version"})
        all_fields += std::string(all_fields.empty() ? "" : ",") + field;
    // Each target pairs with the command whose stdout must equal its body. Ids are read in hex or
    // decimal (100663299 is 0x06000003), "%2F" must decode to '/', and both landblock ids must
    // give the landblock output for 0xA9B4FFFF.
    const struct {
        std::string target;
        std::vector<std::string> command;
    } cases[] = {
        {"/api/inputs/0/entries/0x06000001", {"info", "portal.dat", "0x06000001", "--json"}},
        {"/api/inputs/2/entries/0x06000003?namespace=eor%2Fportal",
         {"info", "p.qva", "0x06000003", "--namespace", "eor/portal", "--json"}},
        {"/api/inputs/0/entries/0x06000001/raw", {"export", "portal.dat", "0x06000001", "-o", "-"}},
        {"/api/inputs/2/entries/100663299/raw", {"export", "p.qva", "0x06000003", "-o", "-"}},
        {"/api/inputs/0/entries/0x06000001/native", {"extract", "portal.dat", "0x06000001", "-o", "-"}},
        {"/api/inputs/0/entries/0x0A000001/native", {"extract", "portal.dat", "0x0A000001", "-o", "-"}},
        {"/api/inputs/0/entries/0x0E100001/decoded", {"weenie", "portal.dat", "0x0E100001", "--json"}},
        {"/api/inputs/0/entries/0x0E00000E/decoded", {"spell-export", "portal.dat", "--fields", all_fields}},
        {"/api/inputs/1/entries/0xA9B4FFFF/decoded", {"landblock", "cell.dat", "0xA9B4FFFF", "--json"}},
        {"/api/inputs/1/entries/0xA9B4FFFE/decoded", {"landblock", "cell.dat", "0xA9B4FFFF", "--json"}},
        {"/api/inputs/1/map.png?scale=2&gray16=1", {"map", "cell.dat", "--scale", "2", "--gray16", "-o", "-"}},
        {"/api/inputs/1/map.png?region=0x7D,0x64,0xA9,0xB4", {"map", "cell.dat", "--region", "0x7D,0x64,0xA9,0xB4", "-o", "-"}},
    };
    for (const auto& c : cases) EXPECT_EQ(http_body(server.port(), c.target), command_out(c.command)) << c.target;

    // old=0 and new=2 compare portal.dat with p.qva, in the same order as the command's arguments,
    // and records=1 stands for --records.
    const HttpReply diff = http_request(server.port(), "/api/diff?old=0&new=2&records=1");
    EXPECT_EQ(diff.status, 200);
    EXPECT_EQ(diff.headers.at("content-type"), "application/x-ndjson");
    EXPECT_EQ(diff.body, command_out({"diff", "portal.dat", "p.qva", "--records", "--json"}));

    // A template table: the objects weenie-export writes for its entry, as one array.
    std::vector<std::string> table;
    // 234881027 is 0x0E000003. Only weenie-export lines that start with that id belong to the
    // table entry, and the 99 merely bounds the join.
    for (const auto& line : lines_of({"weenie-export", "portal.dat"}))
        if (line.starts_with(R"({"id":234881027,)")) table.push_back(line);
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(http_body(server.port(), "/api/inputs/0/entries/0x0E000003/decoded"), "[" + joined(table, 0, 99) + "]\n");
}

TEST_F(ServeTest, ListingBodiesArePagesOfTheListing) {
    ServedProgram server({"portal.dat", "p.qva"}, sample());
    std::string inputs = "[";
    for (const auto& [n, name] : {std::pair{0, "portal.dat"}, std::pair{1, "p.qva"}}) {
        std::string meta = command_out({"meta", name, "--json"});
        // pop_back drops meta's trailing newline so the JSON can sit inside the object built
        // around it.
        meta.pop_back();
        inputs += fmt::format(R"({}{{"input":{},"name":"{}","meta":{}}})", n ? "," : "", n, name, meta);
    }
    EXPECT_EQ(http_body(server.port(), "/api/inputs"), inputs + "]\n");

    for (const char* input : {"portal.dat", "p.qva"}) {
        const std::string n = input == std::string("portal.dat") ? "0" : "1";
        const auto listing = lines_of({"list", input, "--json"});
        // The windows cover a full page, a middle slice, and offsets near or past the end. joined
        // clips each window, so an offset past the listing expects an empty entries array while
        // total stays the full count.
        for (const auto& [offset, limit] : {std::pair<std::size_t, std::size_t>{0, 100}, {3, 4}, {9, 5}, {40, 2}})
            EXPECT_EQ(http_body(server.port(), fmt::format("/api/inputs/{}/entries?offset={}&limit={}", n, offset, limit)),
                      fmt::format(R"({{"total":{},"offset":{},"entries":[{}]}})", listing.size(), offset,
                                  joined(listing, offset, limit)) + "\n")
                << input << " " << offset;
        // The filter mirrors the query: type 6 entries, minus 06000001, which falls below the ids
        // range starting at 0x06000002. total counts every match, while limit=1 keeps only the
        // first.
        std::vector<std::string> textures;
        for (const auto& line : listing)
            if (line.find(R"("type":6,)") != std::string::npos && line.find(R"("hex":"06000001")") == std::string::npos)
                textures.push_back(line);
        EXPECT_EQ(http_body(server.port(), fmt::format("/api/inputs/{}/entries?type=6&ids=0x06000002-0x06FFFFFF&limit=1", n)),
                  fmt::format(R"({{"total":{},"offset":0,"entries":[{}]}})", textures.size(), joined(textures, 0, 1)) + "\n")
            << input;
    }
}

// The text between the first `open` after `from` and the `close` after it; empty when absent.
std::string between(const std::string& text, const std::string& open, const std::string& close, std::size_t from = 0) {
    const auto start = text.find(open, from);
    if (start == std::string::npos) return {};
    // The search for close starts after open, so a close that overlaps open is not taken as the
    // end.
    const auto end = text.find(close, start + open.size());
    return end == std::string::npos ? std::string() : text.substr(start + open.size(), end - start - open.size());
}

std::string with_angles(std::string text) {
    // at is not advanced after a replace. The single '<' cannot match the six-character escape, so
    // the next find moves on from there.
    for (std::size_t at = 0; (at = text.find("\\u003c", at)) != std::string::npos;) text.replace(at, 6, "<");
    return text;
}

TEST_F(ServeTest, ThePageHoldsTheDefaultViewsAnswersAndFirstRows) {
    // A name with what HTML and a script element must not see raw.
    std::filesystem::copy_file(sample() / "p.qva", sample() / "<q>&.qva");
    // Each case names input 0, whether it is an archive, and one exact row the page must render.
    // Archive rows show a namespace, and DAT rows leave that cell empty.
    const struct {
        std::string first;
        bool archive;
        std::string row;
    } cases[] = {
        {"<q>&.qva", true,
         R"(<tr data-index="1" data-testid="entry-row" data-id="04000001"><td class="c-id mono">04000001</td>)"
         R"(<td class="c-type">Palette (PAL) · 4</td><td class="c-num num">1,032</td><td class="c-num num">1,032</td>)"
         R"(<td class="c-flags mono">00000000</td><td class="c-ns">eor/portal</td></tr>)"},
        {"portal.dat", false,
         R"(<tr data-index="4" data-testid="entry-row" data-id="0A000001"><td class="c-id mono">0A000001</td>)"
         R"(<td class="c-type">Audio (WAV) · A</td><td class="c-num num">8,850</td><td class="c-num num">8,850</td>)"
         R"(<td class="c-flags mono">00000000</td><td class="c-ns"></td></tr>)"},
    };
    for (const auto& [first, archive, row] : cases) {
        SCOPED_TRACE(first);
        ServedProgram server({first, "portal.dat"}, sample());
        const HttpReply page = http_request(server.port(), "/");
        ASSERT_EQ(page.status, 200);
        EXPECT_EQ(page.headers.at("content-type"), "text/html; charset=utf-8");
        EXPECT_EQ(page.body.find("<q>"), std::string::npos);
        EXPECT_EQ(page.body.find("{{"), std::string::npos);
        // The stylesheet is inlined in the page exactly as /page/style.css serves it.
        EXPECT_NE(page.body.find("<style>\n" + http_body(server.port(), "/page/style.css") + "</style>"), std::string::npos);
        const std::string inputs = between(page.body, R"(<script type="application/json" id="first-inputs">)", "</script>");
        EXPECT_EQ(with_angles(inputs), http_body(server.port(), "/api/inputs"));
        const std::string entries = between(page.body, R"(<script type="application/json" id="first-entries">)", "</script>");
        // The embedded entries must be input 0's first page of 100, so the page and the API agree
        // on the first view.
        EXPECT_EQ(with_angles(entries), http_body(server.port(), "/api/inputs/0/entries?offset=0&limit=100"));

        const auto listing = lines_of({"list", first, "--json"});
        std::vector<std::string> ids;
        // The data-id of each rendered row is collected in order. ++at moves past the match so no
        // row is found twice.
        for (std::size_t at = 0; (at = page.body.find("<tr data-index=", at)) != std::string::npos; ++at)
            ids.push_back(between(page.body, R"(data-id=")", "\"", at));
        // At most 40 rows are rendered into the page, and a shorter listing is rendered whole.
        ASSERT_EQ(ids.size(), std::min<std::size_t>(listing.size(), 40));
        // Rendered row i must be listing entry i, matched by its hex id.
        for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_NE(listing[i].find(R"("hex":")" + ids[i] + '"'), std::string::npos) << i;
        EXPECT_NE(page.body.find(row + '\n'), std::string::npos);
        EXPECT_NE(page.body.find(archive ? R"(class="entries-view first-view archive")" : R"(class="entries-view first-view")"),
                  std::string::npos);
        EXPECT_EQ(between(page.body, R"(<div class="table-status">)", "</div>"), fmt::format("{} entries", listing.size()));
        // The spacer is 22 px per entry of the whole listing, so 10 entries give "220px".
        EXPECT_EQ(between(page.body, R"(<div class="spacer" style="height: )", "\""), fmt::format("{}px", listing.size() * 22));
        // A tag for the page as filled: unchanged inputs give 304.
        EXPECT_EQ(http_request(server.port(), "/", {"If-None-Match: " + page.headers.at("etag")}).status, 304);
    }
}

TEST_F(ServeTest, ErrorsHaveTheirStatusAndTheServerGoesOn) {
    ServedProgram server({"portal.dat", "p.qva"}, sample());
    // An empty error string checks only the JSON shape of the reply. The \" sequences are there
    // because the message sits inside a JSON string.
    const struct {
        std::string method;
        std::string target;
        int status;
        std::string error;
    } cases[] = {
        {"GET", "/api/inputs/0/entries/0xZZ", 400, "invalid digit found in string"},
        {"GET", "/api/inputs/x/entries", 400, R"(Invalid input number \"x\")"},
        {"GET", "/api/inputs/0/entries?offset=-1", 400, R"(Invalid offset \"-1\": invalid digit found in string)"},
        {"GET", "/api/inputs/0/entries?offset=99999999999", 400, R"(Invalid offset \"99999999999\": number too large to fit in target type)"},
        {"GET", "/api/inputs/0/entries?limit=10001", 400, R"(Invalid limit \"10001\": more than 10000)"},
        {"GET", "/api/inputs/0/entries?type=6%zz", 400, R"(Invalid percent-escape in \"6%zz\")"},
        {"GET", "/api/inputs/0/entries?sort=id", 400, R"(Unknown parameter \"sort\")"},
        {"GET", "/api/inputs/0/entries?limit=1&limit=2", 400, R"(Parameter \"limit\" given twice)"},
        {"GET", "/api/inputs/1/entries?namespace=" + std::string(40, 'a'), 400, ""},
        {"GET", "/api/inputs/0/map.png?scale=9", 400, R"(Invalid scale \"9\": more than 8)"},
        {"GET", "/api/diff?old=0", 400, R"(Missing parameter \"new\")"},
        {"GET", "/api/inputs/2/entries", 404, "No input 2"},
        {"GET", "/api/inputs/0/entries/0x06000099", 404, "File ID 06000099 not found in provider"},
        {"GET", "/api/inputs/1/entries?namespace=eor%2Fcell", 404, R"(No namespace \"eor/cell\" in the archive)"},
        {"GET", "/api/inputs/0/entries/0x06000001/thumbnail", 404, ""},
        {"GET", "/page/..%2F..%2Fportal.dat", 400, ""},
        {"GET", "/page/portal.dat", 404, R"(No page file \"portal.dat\")"},
        {"GET", "/nothing", 404, R"(No such path \"/nothing\")"},
        {"DELETE", "/api/inputs", 405, R"(Method \"DELETE\" is not allowed: only GET and HEAD)"},
        {"GET", "/api/inputs/0/entries/0x01000001/native", 415, "Entry 01000001 has no native form"},
        {"GET", "/api/inputs/0/entries/0x01000001/decoded", 415, "Entry 01000001 has no decoded form"},
        {"GET", "/api/inputs/0/map.png", 422, "No terrain records to draw"},
    };
    for (const auto& c : cases) {
        const HttpReply reply = http_request(server.port(), c.target, {}, c.method);
        EXPECT_EQ(reply.status, c.status) << c.target;
        EXPECT_EQ(reply.headers.at("content-type"), "application/json") << c.target;
        // Every error, whatever its status, is application/json of the form {"error":"..."}
        // followed by a newline.
        EXPECT_TRUE(reply.body.starts_with(R"({"error":")") && reply.body.ends_with("\"}\n")) << reply.body;
        if (!c.error.empty()) {
            EXPECT_EQ(reply.body, R"({"error":")" + c.error + "\"}\n") << c.target;
        }
    }
    // Requests past the server's bounds are refused before they reach the interface, in its form.
    const HttpReply long_headers = http_request(server.port(), "/api/inputs", {"X-Long: " + std::string(20'000, 'a')});
    EXPECT_EQ(long_headers.status, 431);
    EXPECT_EQ(long_headers.body, R"({"error":"Request refused with status 431"})" "\n");
    // A normal request after the refused one must still get 200, so a refusal leaves the server
    // running.
    EXPECT_EQ(http_request(server.port(), "/api/inputs").status, 200);
}

TEST_F(ServeTest, RawBytesAnswerRangesAndTags) {
    ServedProgram server({"portal.dat"}, sample());
    const std::string target = "/api/inputs/0/entries/0x0A000001/raw";
    const std::string bytes = command_out({"export", "portal.dat", "0x0A000001", "-o", "-"});
    const HttpReply whole = http_request(server.port(), target);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.headers.at("content-type"), "application/octet-stream");
    // The attachment name is the entry's hex id with ".A" after it.
    EXPECT_EQ(whole.headers.at("content-disposition"), R"(attachment; filename="0A000001.A")");
    const std::string tag = whole.headers.at("etag");

    const struct {
        std::string range;
        int status;
        std::string body;
        std::string content_range;
    } cases[] = {
        {"bytes=0-9", 206, bytes.substr(0, 10), fmt::format("bytes 0-9/{}", bytes.size())},
        {"bytes=100-", 206, bytes.substr(100), fmt::format("bytes 100-{}/{}", bytes.size() - 1, bytes.size())},
        {"bytes=-5", 206, bytes.substr(bytes.size() - 5), fmt::format("bytes {}-{}/{}", bytes.size() - 5, bytes.size() - 1, bytes.size())},
        {"bytes=10-99999999", 206, bytes.substr(10), fmt::format("bytes 10-{}/{}", bytes.size() - 1, bytes.size())},
        {fmt::format("bytes={}-", bytes.size()), 416, "", fmt::format("bytes */{}", bytes.size())},
        {"bytes=0-1,5-6", 200, bytes, ""},
    };
    for (const auto& c : cases) {
        const HttpReply reply = http_request(server.port(), target, {"Range: " + c.range});
        EXPECT_EQ(reply.status, c.status) << c.range;
        // The body of a 416 reply is not compared; only its Content-Range is checked.
        if (c.status != 416) {
            EXPECT_EQ(reply.body, c.body) << c.range;
        }
        if (!c.content_range.empty()) {
            EXPECT_EQ(reply.headers.at("content-range"), c.content_range) << c.range;
        }
    }
    // The tag from the full reply yields 304 with an empty body. An unrelated tag gets the full
    // 200, and HEAD gets 200 with no body.
    const HttpReply cached = http_request(server.port(), target, {"If-None-Match: " + tag});
    EXPECT_EQ(cached.status, 304);
    EXPECT_EQ(cached.body, "");
    EXPECT_EQ(http_request(server.port(), target, {"If-None-Match: \"other\""}).status, 200);
    const HttpReply head = http_request(server.port(), target, {}, "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
}

TEST_F(ServeTest, ManyClientsAtOnceGetTheSameBytes) {
    ServedProgram server({"portal.dat", "p.qva"}, sample());
    const std::vector<std::string> targets{"/api/inputs/0/entries/0x0A000001/raw", "/api/inputs/1/entries/0x06000003/raw",
                                           "/api/inputs/0/entries?limit=5", "/api/inputs/1/entries/0x06000003"};
    std::vector<std::string> expected;
    // Expected bodies are fetched one at a time before any client starts, so every concurrent
    // reply is compared with a reply the server gave on its own.
    for (const auto& target : targets) expected.push_back(http_body(server.port(), target));
    std::atomic<int> wrong{0};
    std::vector<std::thread> clients;
    // 16 threads make 20 requests each, 320 in all. (t + i) % 4 rotates the four targets, so at
    // any moment different threads ask for different ones.
    for (int t = 0; t < 16; ++t)
        clients.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const std::size_t k = static_cast<std::size_t>(t + i) % targets.size();
                try {
                    if (http_body(server.port(), targets[k]) != expected[k]) ++wrong;
                } catch (const std::exception&) {
                    ++wrong;
                }
            }
        });
    for (auto& client : clients) client.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(ServeTest, AnInputCutShortGivesErrorsNotACrash) {
    // The cut is made on a copy, so portal.dat stays whole for the other commands.
    std::filesystem::copy_file(sample() / "portal.dat", sample() / "cut.dat");
    ServedProgram server({"cut.dat"}, sample());
    // Port 0 means the server never came up, and error_text shows why.
    ASSERT_NE(server.port(), 0) << server.error_text();
    // The file is shrunk to 0x2000 (8192) bytes after serving began, so reads meet the short file
    // at request time. 0x0A000001 is expected to fail with 422 while 0x06000001 still reads in
    // full.
    std::filesystem::resize_file(sample() / "cut.dat", 0x2000);
    EXPECT_EQ(http_request(server.port(), "/api/inputs/0/entries/0x0A000001/raw").status, 422);
    EXPECT_EQ(http_request(server.port(), "/api/inputs/0/entries/0x06000001/raw").status, 200);
    // After the failed reads, SIGTERM must still end the server with status 0.
    EXPECT_EQ(server.stop(SIGTERM), 0);
}

TEST_F(ServeTest, SignalsStopTheServerWithStatusZero) {
    for (const int signal : {SIGTERM, SIGINT}) {
        ServedProgram server({"portal.dat"}, sample());
        ASSERT_NE(server.port(), 0) << server.error_text();
        EXPECT_EQ(http_request(server.port(), "/").status, 200);
        // stop sends the signal and returns the exit status. Both SIGTERM and SIGINT must give 0
        // and leave stderr empty.
        EXPECT_EQ(server.stop(signal), 0) << signal;
        EXPECT_EQ(server.error_text(), "");
    }
}

TEST_F(ServeTest, FailuresBeforeServingExitWithStatusOne) {
    // A port in use: one held here.
    const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding loopback with port 0 makes the kernel choose a free port, and getsockname reads that
    // port back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(held, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // listen keeps the port taken while serve tries to bind it. The socket is closed only after
    // serve has exited.
    ASSERT_EQ(::listen(held, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string port = std::to_string(ntohs(address.sin_port));
    const ProgramResult in_use = run_tools({"serve", "portal.dat", "--host", "127.0.0.1", "--port", port}, sample());
    ::close(held);
    EXPECT_EQ(in_use.status, 1) << in_use;
    EXPECT_EQ(in_use.out, "");
    EXPECT_EQ(in_use.err, "Error: Cannot listen on \"127.0.0.1\" port " + port + ": Address already in use\n");

    // With "--port 0" the port cannot clash, so only the missing input can fail. Just the first
    // line of stderr is checked.
    const ProgramResult missing = run_tools({"serve", "portal.dat", "missing.dat", "--port", "0"}, sample());
    EXPECT_EQ(missing.status, 1) << missing;
    EXPECT_EQ(missing.out, "");
    EXPECT_TRUE(missing.err.starts_with("Error: Cannot serve \"missing.dat\"\n")) << missing;
}

}  // namespace
}  // namespace quorvel::test
