#include "quorlane/tokenizer.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "name_lookup.hpp"
#include "node_kinds.hpp"
#include "quorlane/exceptions.hpp"

namespace quorlane {

namespace {

using detail::isBlank;
bool isTagSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) noexcept {
    while (!s.empty() && isTagSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isTagSpace(s.back())) s.remove_suffix(1);
    return s;
}

// One run of the tokenizer over one text; the tree is built without recursion, so the
// depth of a template costs heap, not stack.
class Parse {
public:
    Parse(std::string_view text, Node* root, const Tokenizer::Limits& limits,
          std::string start, std::string stop, bool escapeSections,
          std::shared_ptr<const std::string> source)
        : text_(text), limits_(limits), start_(std::move(start)), stop_(std::move(stop)),
          escapeSections_(escapeSections), source_(std::move(source)) {
        open_.push_back(Open{root, 0, std::string_view()});
    }

    void run();

private:
    struct Open {
        Node* node;
        std::size_t tagBegin;  // where the opening tag starts, for messages
        std::string_view name;
    };

    [[noreturn]] void fail(const std::string& message, std::size_t offset) const;
    bool startsSetDelimiter(std::size_t contentBegin) const noexcept;
    std::size_t setDelimiterEnd(std::size_t tagBegin, std::size_t firstStop) const noexcept;
    Node* add(Node::Type type);
    void addText(std::size_t begin, std::size_t end, std::uint32_t flags);
    Node* addNamed(Node::Type type, std::string_view name);

    std::string_view text_;
    const Tokenizer::Limits& limits_;
    std::string start_;
    std::string stop_;
    bool escapeSections_;
    std::shared_ptr<const std::string> source_;
    std::vector<Open> open_;
    std::uint64_t nodes_ = 0;
    std::size_t tagBegin_ = 0;  // the tag being read, for limit messages
};

void Parse::fail(const std::string& message, std::size_t offset) const {
    std::size_t line = 1;
    std::size_t lineBegin = 0;
    for (std::size_t i = 0; i < offset && i < text_.size(); ++i) {
        if (text_[i] == '\n') {
            ++line;
            lineBegin = i + 1;
        }
    }
    auto clamp = [](std::size_t v) {
        return static_cast<std::int32_t>(std::min<std::size_t>(v, INT32_MAX));
    };
    throw TokenizerException(message, clamp(line), clamp(offset - lineBegin + 1));
}

bool Parse::startsSetDelimiter(std::size_t contentBegin) const noexcept {
    while (contentBegin < text_.size() && isTagSpace(text_[contentBegin])) ++contentBegin;
    return contentBegin < text_.size() && text_[contentBegin] == '=';
}

// A set-delimiter tag ends at "=" and the closing delimiter, not at the first closing
// delimiter: its new pair may well contain the current one ("{{={{ }}=}}"). Blanks may
// stand between that "=" and the delimiter. Only candidates within the tag length limit
// are tried; without one, the tag ends at the first closing delimiter, which then reports
// the fault.
std::size_t Parse::setDelimiterEnd(std::size_t tagBegin, std::size_t firstStop) const noexcept {
    std::size_t opening = text_.find('=', tagBegin + start_.size());
    for (std::size_t at = firstStop; at != std::string_view::npos; at = text_.find(stop_, at + 1)) {
        if (at + stop_.size() - tagBegin > limits_.maxTagBytes) break;
        std::size_t last = at;
        while (last > opening + 1 && isTagSpace(text_[last - 1])) --last;
        if (last > opening + 1 && text_[last - 1] == '=') return at;
    }
    return firstStop;
}

Node* Parse::add(Node::Type type) {
    if (nodes_ >= limits_.maxNodes) fail("Template node count limit exceeded", tagBegin_);
    ++nodes_;
    auto node = std::make_unique<Node>();
    node->type = type;
    node->sourceText = source_;
    Node* raw = node.get();
    open_.back().node->children.push_back(std::move(node));
    return raw;
}

void Parse::addText(std::size_t begin, std::size_t end, std::uint32_t flags) {
    if (begin >= end && flags != (Node::StandaloneWhitespace | Node::PartialIndentation)) return;
    Node* node = add(Node::Type::Text);
    node->flags = flags;
    node->data.emplace(text_.substr(begin, end - begin));
}

Node* Parse::addNamed(Node::Type type, std::string_view name) {
    Node* node = add(type);
    node->data.emplace(name);
    node->dataParts = detail::splitDottedName(name);
    return node;
}

void Parse::run() {
    const std::size_t size = text_.size();
    std::size_t pos = 0;        // start of text not yet placed in the tree
    std::size_t lineBegin = 0;  // start of the current line
    bool lineHasContent = false;  // something other than blanks precedes, on this line

    while (pos <= size) {
        std::size_t tagBegin = text_.find(start_, pos);
        if (tagBegin == std::string_view::npos) {
            addText(pos, size, 0);
            break;
        }
        tagBegin_ = tagBegin;

        // Where the tag's line starts, and whether anything but blanks stands before it.
        // Only the text since the last tag is searched, so compiling stays linear.
        for (std::size_t i = tagBegin; i > pos; --i) {
            if (text_[i - 1] == '\n') {
                lineBegin = i;
                lineHasContent = false;
                break;
            }
        }
        for (std::size_t i = std::max(lineBegin, pos); i < tagBegin && !lineHasContent; ++i)
            if (!isBlank(text_[i])) lineHasContent = true;

        // Read the tag.
        std::size_t contentBegin = tagBegin + start_.size();
        std::size_t contentEnd;
        std::size_t tagEnd;
        bool triple = contentBegin < size && text_[contentBegin] == '{';
        if (triple) {
            std::string close = "}" + stop_;
            contentEnd = text_.find(close, contentBegin + 1);
            if (contentEnd == std::string_view::npos) fail("Unclosed tag", tagBegin);
            tagEnd = contentEnd + close.size();
            ++contentBegin;
        } else {
            contentEnd = text_.find(stop_, contentBegin);
            if (contentEnd == std::string_view::npos) fail("Unclosed tag", tagBegin);
            if (startsSetDelimiter(contentBegin)) contentEnd = setDelimiterEnd(tagBegin, contentEnd);
            tagEnd = contentEnd + stop_.size();
        }
        if (tagEnd - tagBegin > limits_.maxTagBytes)
            fail("Template tag length limit exceeded", tagBegin);

        std::string_view content = text_.substr(contentBegin, contentEnd - contentBegin);
        std::string_view trimmed = trim(content);
        char sigil = triple ? '{' : (trimmed.empty() ? '\0' : trimmed.front());
        bool canStandAlone = sigil == '#' || sigil == '^' || sigil == '/' || sigil == '!' ||
                             sigil == '>' || sigil == '=';
        if (!canStandAlone) sigil = triple ? '{' : (sigil == '&' ? '&' : '\0');
        std::string_view name = trim(sigil == '\0' || sigil == '{' ? trimmed : trimmed.substr(1));

        // A standalone tag: only blanks before it on its line, only blanks and a line end
        // (or the end of the text) after it.
        bool standalone = false;
        std::size_t lineEnd = tagEnd;  // end of the standalone line's whitespace and line end
        if (canStandAlone && !lineHasContent) {
            std::size_t q = tagEnd;
            while (q < size && isBlank(text_[q])) ++q;
            if (q == size) {
                standalone = true;
                lineEnd = q;
            } else if (text_[q] == '\n') {
                standalone = true;
                lineEnd = q + 1;
            } else if (text_[q] == '\r' && q + 1 < size && text_[q + 1] == '\n') {
                standalone = true;
                lineEnd = q + 2;
            }
        }

        // The text before the tag; a standalone line's leading blanks become a node of their own.
        std::size_t textEnd = standalone ? std::max(lineBegin, pos) : tagBegin;
        addText(pos, textEnd, 0);
        if (standalone && sigil != '>') addText(textEnd, tagBegin, Node::StandaloneWhitespace);

        switch (sigil) {
            case '#':
            case '^': {
                if (name.empty()) fail("Empty tag name", tagBegin);
                if (open_.size() - 1 >= limits_.maxSectionDepth)
                    fail("Template section nesting limit exceeded", tagBegin);
                Node* section =
                    addNamed(sigil == '#' ? Node::Type::Section : Node::Type::InvertedSection, name);
                if (sigil == '#') {
                    section->startSequence = start_;
                    section->stopSequence = stop_;
                    if (escapeSections_) section->flags |= Node::Escape;
                    section->sectionTextOffset = tagEnd;
                }
                open_.push_back(Open{section, tagBegin, name});
                break;
            }
            case '/': {
                if (name.empty()) fail("Empty tag name", tagBegin);
                if (open_.size() == 1)
                    fail("Closing tag '" + std::string(name) + "' has no open section", tagBegin);
                const Open& top = open_.back();
                if (top.name != name)
                    fail("Closing tag '" + std::string(name) + "' does not match open section '" +
                             std::string(top.name) + "'",
                         tagBegin);
                Node* section = top.node;
                if (section->type == Node::Type::Section && source_) {
                    section->sectionTextLength = tagBegin - section->sectionTextOffset;
                    section->hasSectionText = true;
                }
                addNamed(Node::Type::SectionEnd, name);
                open_.pop_back();
                break;
            }
            case '!': {
                // The comment's own text, as written after the sigil.
                Node* comment = add(Node::Type::Comment);
                comment->data.emplace(content.substr(content.find('!') + 1));
                break;
            }
            case '>': {
                if (name.empty()) fail("Empty tag name", tagBegin);
                if (standalone)
                    addText(textEnd, tagBegin, Node::StandaloneWhitespace | Node::PartialIndentation);
                Node* partial = add(Node::Type::Partial);
                partial->data.emplace(name);
                break;
            }
            case '=': {
                if (trimmed.size() < 2 || trimmed.back() != '=')
                    fail("Invalid set-delimiter tag", tagBegin);
                std::string_view inner = trim(trimmed.substr(1, trimmed.size() - 2));
                std::size_t gap = 0;
                while (gap < inner.size() && !isTagSpace(inner[gap])) ++gap;
                std::string_view open = inner.substr(0, gap);
                std::string_view close = trim(inner.substr(gap));
                bool bad = open.empty() || close.empty() ||
                           open.find('=') != std::string_view::npos ||
                           close.find('=') != std::string_view::npos ||
                           std::any_of(close.begin(), close.end(), isTagSpace);
                if (bad) fail("Invalid set-delimiter tag", tagBegin);
                start_.assign(open);
                stop_.assign(close);
                break;
            }
            default: {
                if (name.empty()) fail("Empty tag name", tagBegin);
                Node* variable = addNamed(Node::Type::Variable, name);
                if (sigil == '\0') variable->flags = Node::Escape;
                break;
            }
        }

        if (standalone) {
            addText(tagEnd, lineEnd, Node::StandaloneWhitespace);
            pos = lineEnd;
            lineBegin = lineEnd;
            lineHasContent = false;
        } else {
            pos = tagEnd;
            lineHasContent = true;
        }
        if (pos == size) break;
    }

    if (open_.size() > 1) {
        const Open& top = open_.back();
        fail("Unclosed section '" + std::string(top.name) + "'", top.tagBegin);
    }
}

}  // namespace

void Tokenizer::tokenize(std::string_view text, Node* root, const Limits& limits,
                         bool escapeSections) {
    if (root == nullptr) throw Exception("Missing root node");
    if (text.size() > limits.maxInputBytes)
        throw TokenizerException("Template input byte limit exceeded", 0, 0);

    std::shared_ptr<const std::string> source;
    if (keepSectionText_) source = std::make_shared<const std::string>(text);
    // Parse the shared copy when there is one, so that offsets into it are offsets into text.
    std::string_view parsed = source ? std::string_view(*source) : text;

    root->type = Node::Type::Root;
    root->sourceText = source;
    Parse(parsed, root, limits, startSequence_, stopSequence_, escapeSections, source).run();
}

}  // namespace quorlane
