// The file system's own floor for writing many files into one directory: creates the files a list
// names, with the sizes it gives, on THREADS threads, then syncs the file system once, as unpack does,
// but with nothing to read or decode. unpack's speed-up from more workers is bounded by this one's.
//
//   quorvel-bench-create-files THREADS LIST OUTDIR     (LIST: one "SIZE NAME" per line)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct File {
    std::size_t size;
    std::string name;
};

[[noreturn]] void fail(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: quorvel-bench-create-files THREADS LIST OUTDIR\n");
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    const std::string outdir = argv[3];
    std::vector<File> files;
    std::size_t largest = 0;
    std::ifstream list(argv[2]);
    for (File file; list >> file.size >> file.name;) {
        largest = std::max(largest, file.size);
        files.push_back(std::move(file));
    }
    if (::mkdir(outdir.c_str(), 0777) != 0) fail(outdir);
    const std::vector<char> bytes(largest, 'x');
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
                const std::string path = outdir + "/" + files[i].name;
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (fd < 0 || ::write(fd, bytes.data(), files[i].size) != static_cast<ssize_t>(files[i].size) ||
                    ::close(fd) != 0)
                    fail(path);
            }
        });
    for (auto& worker : workers) worker.join();
    const int dir = ::open(outdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::syncfs(dir) != 0) fail(outdir);
    return 0;
}
