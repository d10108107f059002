// Writes the benchmark inputs into a cache folder; an input already there is kept.
//
//   quorvel-bench-gen CACHE_DIR
//
// Every input is written beside its final name and renamed into place, so an interrupted run
// leaves no half-written input behind. CACHE_DIR/probes.env names entries the benchmarks fetch.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fmt/format.h>

#include "payload.hpp"
#include "quorvel/dat/archive/qva_stream_writer.hpp"
#include "quorvel/test_support/dat_writer.hpp"
#include "quorvel/test_support/packing_corpus.hpp"
#include "quorvel/test_support/weenie_builder.hpp"
#include "quorvel/test_support/world_terrain.hpp"
#include "zip_writer.hpp"

namespace fs = std::filesystem;
using namespace quorvel;
using namespace quorvel::bench;

namespace {

// Prints the reason and ends the process with status 1.
[[noreturn]] void die(const std::string& what) {
    fmt::print(stderr, "quorvel-bench-gen: {}\n", what);
    std::exit(1);
}

/// Runs `make(temporary)` unless `target` exists, then renames the temporary into place.
void produce(const fs::path& target, const std::function<void(const fs::path&)>& make) {
    // Only the final name is checked, so an input is rebuilt only after it is deleted.
    if (fs::exists(target)) return;
    fmt::print(stderr, "generating {}\n", target.filename().string());
    const fs::path temporary = target.string() + ".partial";
    // A partial from an interrupted run is cleared first; remove_all also covers makers that build
    // a directory.
    fs::remove_all(temporary);
    make(temporary);
    fs::rename(temporary, target);
}

// The id as eight uppercase hex digits, then the type in hex: id 0x06000012 of type 6 becomes
// "06000012.6"; cell entries, whose type is 0, end in ".0".
std::string entry_name(const BenchEntry& e) { return fmt::format("{:08X}.{:X}", e.id, e.type); }

// Each payload is generated as it is added; an entry is stored compressed exactly when its
// compressed flag is set.
void write_dat(const fs::path& path, DatHeader header, const std::vector<BenchEntry>& entries) {
    test::DatWriter writer({.header = header});
    for (const auto& e : entries) writer.add(e.id, payload_of(e), {.compress = e.compressed});
    if (!std::move(writer).finish().write(path)) die(fmt::format("cannot write {}", path.string()));
}

void write_zip(const fs::path& path, const std::vector<BenchEntry>& entries) {
    ZipWriter zip(path);
    // Zip members take the same names as the loose files of write_directory.
    for (const auto& e : entries) zip.add(entry_name(e), payload_of(e));
    zip.finish();
}

// Every entry goes under "eor/portal" with its own id and type; the first error from create, add
// or finish ends the program.
void write_qva(const fs::path& path, const std::vector<BenchEntry>& entries) {
    auto writer = QvaStreamWriter::create(path, true);
    if (!writer) die(writer.error().message());
    for (const auto& e : entries)
        if (auto added = writer->add("eor/portal", e.id, e.type, payload_of(e)); !added) die(added.error().message());
    if (auto done = std::move(*writer).finish(); !done) die(done.error().message());
}

// One file per entry, named by entry_name; the stream is checked after every write, so the first
// failure ends the program.
void write_directory(const fs::path& path, const std::vector<BenchEntry>& entries) {
    fs::create_directories(path);
    for (const auto& e : entries) {
        const auto bytes = payload_of(e);
        std::ofstream out(path / entry_name(e), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) die(fmt::format("cannot write into {}", path.string()));
    }
}

// One object template of varied shape: a name and a few properties of every family, more of some.
test::WeenieBuilder bench_weenie(std::uint32_t wcid) {
    // The generator's state starts from the wcid alone, so a wcid always gets the same template.
    std::uint32_t state = wcid * 2654435761u + 1;
    const auto next = [&](std::uint32_t below) {
        // A linear congruential step; the low 8 bits are dropped before the modulo.
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    static constexpr const char* words[] = {"Copper", "Iron", "Ancient", "Wandering", "Sword", "Drudge",
                                            "Lantern", "Key", "Robe", "Shield", "Golem", "Scroll"};
    // The second argument is 1 to 40.
    test::WeenieBuilder w(wcid, 1 + next(40));
    w.string_property(1, fmt::format("{} {} {}", words[next(12)], words[next(12)], wcid));
    // 3 to 14 int properties with keys 1 to 390 and values below 100000.
    for (std::uint32_t i = 0, n = 3 + next(12); i < n; ++i) w.int_property(1 + next(390), static_cast<std::int32_t>(next(100000)));
    for (std::uint32_t i = 0, n = next(3); i < n; ++i) w.int64_property(1 + next(8), static_cast<std::int64_t>(next(1u << 30)) << 8);
    for (std::uint32_t i = 0, n = next(6); i < n; ++i) w.bool_property(next(131), static_cast<std::uint8_t>(next(2)));
    // At least one float property; values are multiples of 1/64 below 1562.5.
    for (std::uint32_t i = 0, n = 1 + next(5); i < n; ++i) w.float_property(next(172), next(100000) / 64.0);
    if (next(2) == 0) w.string_property(16, fmt::format("A {} made long ago; it weighs {} units.", words[next(12)], next(500)));
    for (std::uint32_t i = 0, n = 2 + next(4); i < n; ++i) w.data_id_property(1 + next(61), 0x02000000 + next(1u << 20));
    if (next(4) == 0) w.instance_id_property(1 + next(45), 0x80000000 + next(1u << 20));
    return w;
}

// A portal-like DAT of `tables` table files of `per_table` templates each.
void write_weenie_dat(const fs::path& path, std::uint32_t tables, std::uint32_t per_table) {
    test::DatWriter writer({.header = test::portal_header()});
    for (std::uint32_t t = 0; t < tables; ++t) {
        test::WeenieTableBuilder table(0x0E010000 + t);
        for (std::uint32_t i = 0; i < per_table; ++i) {
            const std::uint32_t wcid = 1 + t * per_table + i;
            // wcids run from 1 across all tables: table 2 of 1000 starts at 2001.
            table.add(wcid, bench_weenie(wcid));
        }
        // Even tables are stored compressed and odd ones raw, so both read paths are timed.
        writer.add(0x0E010000 + t, table.bytes(), {.compress = t % 2 == 0});
    }
    if (!std::move(writer).finish().write(path)) die(fmt::format("cannot write {}", path.string()));
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument is accepted.
    if (argc != 2) die("usage: quorvel-bench-gen CACHE_DIR");
    const fs::path cache = argv[1];
    fs::create_directories(cache);

    // Built once and shared, so portal.dat and portal.zip hold the same entries.
    const auto portal = portal_entries(30'000);
    produce(cache / "portal.dat", [&](const fs::path& p) { write_dat(p, test::portal_header(), portal); });
    produce(cache / "portal.zip", [&](const fs::path& p) { write_zip(p, portal); });

    for (const auto& [count, tag] : {std::pair{10'000, "10k"}, {100'000, "100k"}, {600'000, "600k"}}) {
        const auto cells = cell_entries(count);
        // cell_entries stops early when the landblock grid runs out, so a short list is an error
        // rather than a smaller input.
        if (cells.size() != static_cast<std::size_t>(count)) die("cell layout holds too few entries");
        produce(cache / fmt::format("cell-{}.dat", tag), [&](const fs::path& p) { write_dat(p, test::cell_header(), cells); });
        produce(cache / fmt::format("cell-{}.zip", tag), [&](const fs::path& p) { write_zip(p, cells); });
    }

    for (const auto& [count, tag] : {std::pair{1'000, "1k"}, {100'000, "100k"}, {1'000'000, "1m"}}) {
        // Because qva_entries lists are prefixes of larger ones, the 1k set is the start of the
        // 100k and 1m sets.
        const auto entries = qva_entries(count);
        produce(cache / fmt::format("qva-{}.qva", tag), [&](const fs::path& p) { write_qva(p, entries); });
        produce(cache / fmt::format("qva-{}.zip", tag), [&](const fs::path& p) { write_zip(p, entries); });
    }

    // qva-1m with every 1000th entry's bytes changed: the diff benchmark's newer version.
    produce(cache / "qva-1m-changed.qva", [](const fs::path& p) {
        // Rebuilt identically and then changed only in the seeds of entries 0, 1000, ..., 999000:
        // 1000 entries keep their ids, types and sizes but get new bytes.
        auto entries = qva_entries(1'000'000);
        for (std::size_t i = 0; i < entries.size(); i += 1000) entries[i].seed += 0x9E3779B9;
        write_qva(p, entries);
    });

    // Every landblock of the world but the last row and column: the map benchmark's 2041 x 2041 pixels.
    produce(cache / "world-255.dat", [](const fs::path& p) {
        // Landblocks 0 to 254 on each axis.
        if (!test::write_world_dat(p, 0, 0, 254, 254)) die(fmt::format("cannot write {}", p.string()));
    });

    // Realistic small records for dictionary packing, as loose files and as a zip of the same files:
    // the whole world's terrain and info records, and object templates.
    const auto cell_loose = test::cell_corpus(255);
    const auto portal_loose = test::template_corpus(60'000);
    // The corpora are held by pointer, so the loop copies neither.
    for (const auto& [files, tag] : {std::pair{&cell_loose, "cell-dict"}, {&portal_loose, "portal-dict"}}) {
        produce(cache / tag, [&](const fs::path& p) {
            if (!test::write_loose_files(p, *files)) die(fmt::format("cannot write {}", p.string()));
        });
        produce(cache / fmt::format("{}.zip", tag), [&](const fs::path& p) {
            ZipWriter zip(p);
            // Named like entry_name, from the file's own id and type.
            for (const auto& f : *files) zip.add(fmt::format("{:08X}.{:X}", f.id, f.type), f.bytes);
            zip.finish();
        });
    }

    // 100 tables of 1000 object templates: the weenie-export benchmark.
    produce(cache / "weenies-100k.dat", [](const fs::path& p) { write_weenie_dat(p, 100, 1000); });

    const auto loose = pack_entries(20'000);
    produce(cache / "pack", [&](const fs::path& p) { write_directory(p, loose); });

    // Probes: entries present in every size of their family, fetched by the single-entry benchmarks.
    const auto qva_probe = qva_entries(1'000)[500];
    // The search starts at the middle of the portal list and takes the first compressed entry
    // above 16384 bytes.
    const auto& portal_probe = *std::find_if(portal.begin() + portal.size() / 2, portal.end(),
                                             [](const BenchEntry& e) { return e.compressed && e.size > 16384; });
    // The middle entry of the pack directory.
    const auto& pack_probe = loose[loose.size() / 2];
    // probes.env is rewritten on every run, outside produce, so it matches the entries generated
    // here.
    std::ofstream env(cache / "probes.env");
    env << fmt::format("QVA_PROBE_ID=0x{:08X}\nQVA_PROBE_NAME={}\n", qva_probe.id, entry_name(qva_probe));
    env << fmt::format("PORTAL_PROBE_ID=0x{:08X}\nPORTAL_PROBE_NAME={}\n", portal_probe.id, entry_name(portal_probe));
    env << fmt::format("PACK_PROBE_NAME={}\n", entry_name(pack_probe));
    // The entry just past the middle of the cell corpus.
    const auto& cell_dict_probe = cell_loose[cell_loose.size() / 2 + 1];
    // Positional arguments let the id appear in both lines while the type appears only in the
    // name.
    env << fmt::format("CELL_DICT_PROBE_ID=0x{0:08X}\nCELL_DICT_PROBE_NAME={0:08X}.{1:X}\n", cell_dict_probe.id,
                       cell_dict_probe.type);
    // The stream state covers every write above, so one check is enough.
    if (!env) die("cannot write probes.env");
    return 0;
}
