// Writes the archive fuzzer's seed corpus: the tests' example archives and a few refusals
// at the first checks. Run it when the format changes:
//   quorlane_archive_seeds fuzz/corpus/archive_load
#include <fstream>
#include <map>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "archive_tables.hpp"
#include "quorlane/quorlane.hpp"

// A page over a layout with a partial named by the data.
static archive_tables::Bytes layoutSeed() {
    // Builds an archive with partial inheritance and a partial named by data. Default limits apply
    // here, unlike the table-built seeds.
    quorlane::Quorlane q;
    // Both tokenizer options are set before any compile, so that `{{<a}}`, `{{$t}}` and
    // `{{>*kind}}` are read as those tags.
    q.tokenizer.setInheritance(true);
    q.tokenizer.setDynamicNames(true);
    const std::map<std::string, quorlane::CompiledTemplate> partials = {
        {"a", q.compile("<{{$t}}T{{/t}}>\n  {{$b}}\n  B\n  {{/b}}\n{{>*kind}}")}, {"b", q.compile("{{name}}")}};
    return quorlane::serializeArchivedTemplate(
        q.compile("{{<a}}\n{{$t}}{{name}}{{/t}}\n{{$b}}\nx\n{{/b}}\n{{/a}}\n{{<*kind}}{{/kind}}"), partials,
        quorlane::ArchivedTemplateLimits());
}

// Writes each seed as DIRECTORY/name and returns 1 on a bad argument count or a failed write.
int main(int argc, char** argv) {
    namespace at = archive_tables;
    if (argc != 2) {
        std::cerr << "usage: quorlane_archive_seeds DIRECTORY\n";
        return 1;
    }
    std::vector<std::pair<std::string, at::Bytes>> seeds = {
        {"seed-hi", at::encode(at::exampleHi())},
        {"seed-section", at::encode(at::exampleSection())},
        {"seed-indented", at::encode(at::exampleIndented())},
        {"seed-two-partials", at::encode(at::exampleTwoPartials())},
        {"seed-empty-root", at::encode(at::exampleEmptyRoot())},
        {"seed-chain", at::encode(at::exampleChain(6))},
        {"seed-names", at::encode(at::exampleNames())},
        {"seed-deep-chain", at::encode(at::exampleChain(20))},
        {"seed-layout", layoutSeed()},
    };
    at::Bytes truncated = at::encode(at::exampleHi());
    // Nodes start at byte 136, so 135 bytes stop one byte short of the end of the graph header.
    truncated.resize(135);
    // emplace_back copies the vector, so shrinking it again below leaves this seed whole.
    seeds.emplace_back("seed-refused-graph-header", truncated);
    // Keeps only the 24-byte preamble.
    truncated.resize(24);
    seeds.emplace_back("seed-refused-preamble-only", truncated);
    at::Bytes damaged = at::encode(at::exampleSection());
    // Flips one bit of the last pool byte. The checksum covers bytes 40 to the end, so the stored
    // value no longer matches.
    damaged.back() ^= 0x20;
    seeds.emplace_back("seed-refused-checksum", damaged);
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // The stream's state catches a failed open as well as a failed write.
        if (!out) {
            std::cerr << "quorlane_archive_seeds: cannot write " << name << "\n";
            return 1;
        }
    }
    return 0;
}
