// Small helpers for the quorlanec tests: a scratch folder, whole-file reads and writes,
// and a run of the driver with string streams.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

namespace quorlane_cli_test {

// Owns a uniquely named folder under the system temporary directory for one test. The constructor
// creates it and the destructor deletes it with everything inside, so copying is deleted to keep
// two owners from removing the same folder.
class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable buffer
        // that ends in those six letters.
        std::string pattern = (std::filesystem::temp_directory_path() / "quorlanec-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch folder");
        path_ = pattern;
    }
    ~ScratchDir() {
        // The error_code overload keeps remove_all from throwing inside a destructor; a folder
        // that cannot be removed is left behind silently.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Only joins the name onto the folder path, so dir / "a.txt" gives "<folder>/a.txt"; nothing
    // is created.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

    /// The names in the folder, sorted: shows leftovers such as temporary files.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            result.push_back(entry.path().filename().string());
        }
        // directory_iterator gives no fixed order, so sorting lets tests compare against a literal
        // list.
        std::sort(result.begin(), result.end());
        return result;
    }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::string& path, const std::string& content) {
    // Truncation makes shorter new content replace longer old content completely, and binary mode
    // keeps \r\n and NUL bytes as written.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    // A file that failed to open also leaves the stream failed, so both a failed open and a failed
    // write throw here.
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

inline std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// The exit status of one driver run together with everything it wrote to each stream.
struct RunResult {
    int status;
    std::string out;
    std::string err;
};

}  // namespace quorlane_cli_test
