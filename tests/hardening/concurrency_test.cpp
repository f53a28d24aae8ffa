// Several threads share compiled templates, partials, a loaded archive, data and one
// Quorlane object, copy and drop handles and ask for the archive compatibility tag, all at
// once. Run under
// ThreadSanitizer (`make tsan`) this shows that the only shared writes are the reference
// counts and the tag's one-time set-up; in the ordinary suite it shows that every thread
// renders what a lone thread does.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "quorlane/quorlane.hpp"

namespace {

using quorlane::Data;

constexpr int threadCount = 4;
constexpr int rounds = 200;

/// Holds every thread at the line until all are there, so that first uses coincide.
class StartLine {
public:
    explicit StartLine(int count) : waiting_(count) {}
    void arriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--waiting_ == 0) {
            released_.notify_all();
            return;
        }
        released_.wait(lock, [this] { return waiting_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    int waiting_;
};

Data sharedData() {
    Data data = Data::fromJSON(R"({"title": "<T>", "items": [{"name": "a"}, {"name": "b"}, {"name": "c"}]})");
    // Lambdas are called from every thread at once: they hold no state.
    data.set("upper", Data::lambda([](const quorlane::LambdaCall& call) {
        // A result of the default kind: the shared Literal-mode object prints it as it is.
        return quorlane::LambdaResult("{{title}}:" + call.render(call.text()));
    }));
    return data;
}

TEST(Concurrency, ThreadsShareHandlesDataAndTheCompatibilityTag) {
    const quorlane::CompiledTemplate page = quorlane::compile(
        "{{title}}\n{{#items}}\n  {{>item}}\n{{/items}}\n{{#upper}}{{#items}}{{name}}{{/items}}{{/upper}}\n");
    const std::map<std::string, quorlane::CompiledTemplate> partials{
        {"item", quorlane::compile("<li>{{name}}</li>\n{{>note}}")}, {"note", quorlane::compile("({{title}})\n")}};
    const Data data = sharedData();
    quorlane::Quorlane literal;
    literal.setLambdaStringMode(quorlane::LambdaStringMode::Literal);
    const quorlane::Quorlane& sharedObject = literal;

    // The same template as an archive. Writing and loading do not build the compatibility
    // tag, so its first use is the threads' own, all at once.
    const quorlane::ArchivedTemplate archive = quorlane::loadArchivedTemplate(
        quorlane::serializeArchivedTemplate(page, partials, quorlane::ArchivedTemplateLimits()),
        quorlane::ArchivedTemplateLimits());

    // What a lone thread renders.
    const std::string expected = quorlane::render(page, data, partials);
    ASSERT_EQ(quorlane::render(archive, data), expected);
    const std::string expectedLiteral = sharedObject.render(page, data, partials);
    ASSERT_NE(expected, expectedLiteral);

    StartLine start(threadCount);
    std::vector<std::string> tags(threadCount);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            start.arriveAndWait();
            tags[t] = std::string(quorlane::archivedTemplateCompatibilityTag());
            for (int i = 0; i < rounds; ++i) {
                // Copies share the tree; the moved-from handle is empty; both are dropped here.
                quorlane::CompiledTemplate copy = page;
                std::map<std::string, quorlane::CompiledTemplate> ownPartials = partials;
                quorlane::CompiledTemplate moved = std::move(copy);
                if (!copy.empty() || moved.archivedTemplateRoot() != page.archivedTemplateRoot()) ++mismatches;
                if (quorlane::render(moved, data, ownPartials) != expected) ++mismatches;
                if (sharedObject.render(page, data, partials) != expectedLiteral) ++mismatches;
                quorlane::ArchivedTemplate archiveCopy = archive;
                quorlane::ArchivedTemplate archiveMoved = std::move(archiveCopy);
                if (!archiveCopy.empty() || archiveMoved.state != archive.state) ++mismatches;
                if (quorlane::render(archiveMoved, data) != expected) ++mismatches;
                if (quorlane::render(archive, data, quorlane::RenderLimits(), quorlane::LambdaStringMode::Literal) !=
                    expectedLiteral)
                    ++mismatches;
                if (quorlane::archivedTemplateCompatibilityTag() != tags[t]) ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(mismatches.load(), 0);
    for (const std::string& tag : tags) EXPECT_EQ(tag, tags[0]);
}

TEST(Concurrency, ThreadsReadOneLoadedTreeThroughEveryAccessor) {
    // Loaded and never changed, so it stays in its compact form: the accessors' views are
    // made by whichever thread asks first.
    const Data data = Data::fromJSON(R"({"title":"T","items":[{"name":"a"},{"name":"b"}]})");
    const quorlane::CompiledTemplate page = quorlane::compile("{{title}}{{#items}}<{{name}}>{{/items}}");
    StartLine start(threadCount);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            start.arriveAndWait();
            for (int i = 0; i < rounds; ++i) {
                if (data.objectItems().size() != 2 || data.objectItems()[0].second.stringValue() != "T") ++mismatches;
                const auto& items = data.find("items")->arrayItems();
                if (items.size() != 2 || items[1].find("name")->stringValue() != "b") ++mismatches;
                if (quorlane::render(page, data) != "T<a><b>") ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
