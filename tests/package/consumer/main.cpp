// Lists a DAT file's entries with their sizes and checksums, through the installed library only.
#include <cstdio>

#include "quorvel/dat/dat_database.hpp"
#include "package_listing.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    auto database = quorvel::DatDatabase::open(argv[1]);
    if (!database) {
        fmt::print(stderr, "{}\n", database.error().message());
        return 1;
    }
    // The directory iterates in id order.
    for (const auto& entry : database->entries()) {
        auto data = database->get_file(entry.id);
        if (!data) {
            fmt::print(stderr, "{}\n", data.error().message());
            return 1;
        }
        fmt::print("{}", quorvel::package_listing_line(entry.id, *data));
    }
    return 0;
}
