#include "quorlane/tokenizer.hpp"

#include <algorithm>
#include <cstring>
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

// One tag as read from the text, before anything is built for it.
struct Tag {
    std::size_t begin = 0;   // where its opening delimiter starts
    std::size_t end = 0;     // just past its closing delimiter
    std::string_view content;  // between the delimiters (for a triple, inside the braces)
    std::string_view trimmed;  // content without surrounding tag space
    char sigil = '\0';       // '#', '^', '/', '!', '>', '=', '&', '{' (triple), '\0' (variable)
    std::string_view name;   // the trimmed name after the sigil
};

// Where a standalone tag's line lies: the blanks before the tag start at `indentBegin`, and
// the line (blanks and line end after the tag included) ends at `lineEnd`. `beginsLine`: only
// blanks stand before the tag on its line (they start at `blanksBegin`), standalone or not.
struct Line {
    bool standalone = false;
    std::size_t indentBegin = 0;
    std::size_t lineEnd = 0;
    bool beginsLine = false;
    std::size_t blanksBegin = 0;
};

// One run of the tokenizer over one text; the tree is built without recursion, so the
// depth of a template costs heap, not stack. Each step of a tag is a method: read it,
// measure its line, and hand it to the handler of its sigil.
class Parse {
public:
    Parse(std::string_view text, Node* root, const Tokenizer::Limits& limits,
          std::string start, std::string stop, bool escapeSections,
          std::shared_ptr<const std::string> source, bool inheritance, bool dynamicNames)
        : text_(text), limits_(limits), start_(std::move(start)), stop_(std::move(stop)),
          escapeSections_(escapeSections), source_(std::move(source)), inheritance_(inheritance),
          dynamicNames_(dynamicNames) {
        open_.push_back(Open{root, 0, std::string_view(), std::string_view()});
    }

    void run();

private:
    struct Open {
        Node* node;
        std::size_t tagBegin;  // where the opening tag starts, for messages
        std::string_view name;
        // The indentation taken off every line start of the text inside: a standalone
        // block's, or the enclosing one's.
        std::string_view dedent;
    };

    // Who places the blanks before a tag that begins its line: the loop (as standalone
    // whitespace when the tag is standalone), or the handler, as the tag's indentation
    // when it is standalone, or whenever it begins its line.
    enum class Blanks { Loop, HandlerWhenStandalone, HandlerAtLineStart };
    // Which tokenizer switch a sigil needs.
    enum class Needs { Nothing, Inheritance };

    // What a sigil does: whether its tag may stand alone on a line, and its handler.
    struct SigilRule {
        char sigil;
        bool standsAlone;
        Blanks blanks;
        Needs needs;
        void (Parse::*handle)(const Tag&, const Line&);
    };
    static const SigilRule sigilRules[];
    const SigilRule* ruleOf(char sigil) const noexcept;

    [[noreturn]] void fail(const std::string& message, std::size_t offset) const;
    bool startsSetDelimiter(std::size_t contentBegin) const noexcept;
    std::size_t setDelimiterEnd(std::size_t tagBegin, std::size_t firstStop) const noexcept;

    Tag readTag(std::size_t tagBegin) const;
    void findLineStart(std::size_t pos, std::size_t tagBegin);
    Line measureLine(const Tag& tag, bool standsAlone, std::size_t pos) const;
    bool peekTag(std::size_t tagBegin, Tag* tag) const noexcept;
    bool measureRun(const Tag& first, std::size_t pos);
    Line runLine(const Tag& tag, std::size_t pos) const;

    void openSection(const Tag& tag, const Line& line);
    void closeSection(const Tag& tag, const Line& line);
    void addComment(const Tag& tag, const Line& line);
    void addPartial(const Tag& tag, const Line& line);
    void setDelimiters(const Tag& tag, const Line& line);
    void addVariable(const Tag& tag, const Line& line);
    void openParent(const Tag& tag, const Line& line);
    void openBlock(const Tag& tag, const Line& line);
    void open(Node* node, const Tag& tag, std::string_view name, std::string_view dedent);
    std::string_view dynamicName(std::string_view name) const noexcept;

    void advancePosition(std::size_t offset) noexcept;
    Node* add(Node::Type type);
    void addText(std::size_t begin, std::size_t end, std::uint32_t flags);
    Node* addTag(Node::Type type, std::string_view data);
    void requireName(const Tag& tag) const;

    std::string_view text_;
    const Tokenizer::Limits& limits_;
    std::string start_;
    std::string stop_;
    bool escapeSections_;
    std::shared_ptr<const std::string> source_;
    bool inheritance_;
    bool dynamicNames_;
    std::vector<Open> open_;
    // What a parent tag holds besides its blocks is read, and then dropped here.
    Node ignored_;
    // A line of parent and block tags only, standalone as a whole: where its first tag's
    // blanks begin, where its last tag ends, and where the line ends.
    std::size_t runBlanksBegin_ = 0;
    std::size_t runLastTagEnd_ = 0;
    std::size_t runLineEnd_ = 0;
    std::uint64_t nodes_ = 0;
    std::size_t tagBegin_ = 0;  // the tag being read, for limit messages
    std::size_t lineBegin_ = 0;  // start of the current line
    bool lineHasContent_ = false;  // something other than blanks precedes, on this line
    // The line and line start of `positionedTo_`, counted forward once over the whole text.
    std::size_t positionedTo_ = 0;
    std::size_t positionLine_ = 1;
    std::size_t positionLineBegin_ = 0;
};

// clang-format off
const Parse::SigilRule Parse::sigilRules[] = {
    {'#',  true,  Blanks::Loop,                  Needs::Nothing,     &Parse::openSection},
    {'^',  true,  Blanks::Loop,                  Needs::Nothing,     &Parse::openSection},
    {'/',  true,  Blanks::Loop,                  Needs::Nothing,     &Parse::closeSection},
    {'!',  true,  Blanks::Loop,                  Needs::Nothing,     &Parse::addComment},
    {'>',  true,  Blanks::HandlerWhenStandalone, Needs::Nothing,     &Parse::addPartial},
    {'=',  true,  Blanks::Loop,                  Needs::Nothing,     &Parse::setDelimiters},
    {'<',  true,  Blanks::HandlerWhenStandalone, Needs::Inheritance, &Parse::openParent},
    {'$',  true,  Blanks::HandlerAtLineStart,    Needs::Inheritance, &Parse::openBlock},
    {'&',  false, Blanks::Loop,                  Needs::Nothing,     &Parse::addVariable},
    {'{',  false, Blanks::Loop,                  Needs::Nothing,     &Parse::addVariable},
    {'\0', false, Blanks::Loop,                  Needs::Nothing,     &Parse::addVariable},
};
// clang-format on

// A sigil whose switch is off is no sigil: the character begins a variable's name.
const Parse::SigilRule* Parse::ruleOf(char sigil) const noexcept {
    for (const SigilRule& rule : sigilRules)
        if (rule.sigil == sigil) return rule.needs == Needs::Inheritance && !inheritance_ ? nullptr : &rule;
    return nullptr;
}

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

// The tag whose opening delimiter starts at `tagBegin`: its extent, content and sigil.
Tag Parse::readTag(std::size_t tagBegin) const {
    const std::size_t size = text_.size();
    Tag tag;
    tag.begin = tagBegin;
    std::size_t contentBegin = tagBegin + start_.size();
    std::size_t contentEnd;
    const bool triple = contentBegin < size && text_[contentBegin] == '{';
    if (triple) {
        std::string close = "}" + stop_;
        contentEnd = text_.find(close, contentBegin + 1);
        if (contentEnd == std::string_view::npos) fail("Unclosed tag", tagBegin);
        tag.end = contentEnd + close.size();
        ++contentBegin;
    } else {
        contentEnd = text_.find(stop_, contentBegin);
        if (contentEnd == std::string_view::npos) fail("Unclosed tag", tagBegin);
        if (startsSetDelimiter(contentBegin)) contentEnd = setDelimiterEnd(tagBegin, contentEnd);
        tag.end = contentEnd + stop_.size();
    }
    if (tag.end - tagBegin > limits_.maxTagBytes) fail("Template tag length limit exceeded", tagBegin);

    tag.content = text_.substr(contentBegin, contentEnd - contentBegin);
    tag.trimmed = trim(tag.content);
    char sigil = triple ? '{' : (tag.trimmed.empty() ? '\0' : tag.trimmed.front());
    const SigilRule* rule = ruleOf(sigil);
    // Any other first character is part of a variable's name.
    if (rule == nullptr || sigil == '{') sigil = triple ? '{' : '\0';
    tag.sigil = sigil;
    tag.name = trim(sigil == '\0' || sigil == '{' ? tag.trimmed : tag.trimmed.substr(1));
    return tag;
}

// Where the tag's line starts, and whether anything but blanks stands before it. Only the
// text since the last tag is searched, so compiling stays linear.
void Parse::findLineStart(std::size_t pos, std::size_t tagBegin) {
    for (std::size_t i = tagBegin; i > pos; --i) {
        if (text_[i - 1] == '\n') {
            lineBegin_ = i;
            lineHasContent_ = false;
            break;
        }
    }
    for (std::size_t i = std::max(lineBegin_, pos); i < tagBegin && !lineHasContent_; ++i)
        if (!isBlank(text_[i])) lineHasContent_ = true;
}

// A standalone tag: one that may stand alone, with only blanks before it on its line, only
// blanks and a line end (or the end of the text) after it.
Line Parse::measureLine(const Tag& tag, bool standsAlone, std::size_t pos) const {
    Line line;
    line.lineEnd = tag.end;
    line.indentBegin = tag.begin;
    line.beginsLine = !lineHasContent_;
    line.blanksBegin = lineHasContent_ ? tag.begin : std::max(lineBegin_, pos);
    if (!standsAlone || lineHasContent_) return line;
    const std::size_t size = text_.size();
    std::size_t q = tag.end;
    while (q < size && isBlank(text_[q])) ++q;
    if (q == size) {
        line.lineEnd = q;
    } else if (text_[q] == '\n') {
        line.lineEnd = q + 1;
    } else if (text_[q] == '\r' && q + 1 < size && text_[q + 1] == '\n') {
        line.lineEnd = q + 2;
    } else {
        return line;
    }
    line.standalone = true;
    line.indentBegin = std::max(lineBegin_, pos);
    return line;
}

// A tag that begins at `tagBegin` as `readTag` would read it, without failing: false for a
// tag `readTag` would refuse, and for triple and set-delimiter tags, which no run holds.
bool Parse::peekTag(std::size_t tagBegin, Tag* tag) const noexcept {
    const std::size_t contentBegin = tagBegin + start_.size();
    if (contentBegin >= text_.size() || text_[contentBegin] == '{' || startsSetDelimiter(contentBegin))
        return false;
    const std::size_t contentEnd = text_.find(stop_, contentBegin);
    if (contentEnd == std::string_view::npos) return false;
    tag->begin = tagBegin;
    tag->end = contentEnd + stop_.size();
    if (tag->end - tagBegin > limits_.maxTagBytes) return false;
    tag->content = text_.substr(contentBegin, contentEnd - contentBegin);
    tag->trimmed = trim(tag->content);
    tag->sigil = tag->trimmed.empty() ? '\0' : tag->trimmed.front();
    tag->name = tag->trimmed.empty() ? std::string_view() : trim(tag->trimmed.substr(1));
    return true;
}

// With inheritance on, a line that holds nothing but parent and block tags and blanks, two
// tags or more, one of them a parent's opening or closing tag, stands alone as a whole:
// `{{<layout}}{{$title}}`, `{{/title}}{{/layout}}`, `{{<layout}}{{/layout}}`. Records the run
// when `first` begins one.
bool Parse::measureRun(const Tag& first, std::size_t pos) {
    if (!inheritance_ || lineHasContent_) return false;
    const std::size_t size = text_.size();
    bool opened[16];  // the run's own open tags: whether each is a parent's
    std::size_t openCount = 0;
    std::size_t closedOutside = 0;  // tags of the run that close tags opened before it
    std::size_t tags = 0;
    bool parentTag = false;
    Tag tag = first;
    for (;;) {
        bool isParent = false;
        if ((tag.sigil == '<' || tag.sigil == '$') && !tag.name.empty() && openCount < 16) {
            isParent = tag.sigil == '<';
            opened[openCount++] = isParent;
        } else if (tag.sigil == '/' && !tag.name.empty() && openCount > 0) {
            isParent = opened[--openCount];
        } else if (tag.sigil == '/' && !tag.name.empty() && closedOutside + 1 < open_.size()) {
            const Node::Type type = open_[open_.size() - 1 - closedOutside].node->type;
            ++closedOutside;
            if (type != Node::Type::Block && type != Node::Type::Parent && type != Node::Type::DynamicParent)
                return false;
            isParent = type != Node::Type::Block;
        } else {
            return false;
        }
        parentTag = parentTag || isParent;
        ++tags;
        std::size_t q = tag.end;
        while (q < size && isBlank(text_[q])) ++q;
        std::size_t lineEnd = std::string_view::npos;
        if (q == size)
            lineEnd = q;
        else if (text_[q] == '\n')
            lineEnd = q + 1;
        else if (text_[q] == '\r' && q + 1 < size && text_[q + 1] == '\n')
            lineEnd = q + 2;
        if (lineEnd != std::string_view::npos) {
            if (tags < 2 || !parentTag) return false;
            runBlanksBegin_ = std::max(lineBegin_, pos);
            runLastTagEnd_ = tag.end;
            runLineEnd_ = lineEnd;
            return true;
        }
        if (text_.compare(q, start_.size(), start_) != 0 || !peekTag(q, &tag)) return false;
    }
}

// A tag of a standalone run: each stands alone, the first with the line's blanks before it,
// the last with the line's end after it.
Line Parse::runLine(const Tag& tag, std::size_t pos) const {
    Line line;
    line.standalone = true;
    line.beginsLine = true;
    line.indentBegin = line.blanksBegin = std::max(runBlanksBegin_, pos);
    line.lineEnd = tag.end == runLastTagEnd_ ? runLineEnd_ : tag.end;
    return line;
}

void Parse::requireName(const Tag& tag) const {
    if (tag.name.empty()) fail("Empty tag name", tag.begin);
}

void Parse::openSection(const Tag& tag, const Line&) {
    requireName(tag);
    if (open_.size() - 1 >= limits_.maxSectionDepth)
        fail("Template section nesting limit exceeded", tag.begin);
    const bool inverted = tag.sigil == '^';
    Node* section = addTag(inverted ? Node::Type::InvertedSection : Node::Type::Section, tag.name);
    if (!inverted) {
        section->startSequence = start_;
        section->stopSequence = stop_;
        if (escapeSections_) section->flags |= Node::Escape;
        section->sectionTextOffset = tag.end;
    }
    open(section, tag, tag.name, open_.back().dedent);
}

void Parse::open(Node* node, const Tag& tag, std::string_view name, std::string_view dedent) {
    open_.push_back(Open{node, tag.begin, name, dedent});
}

// The name after a dynamic name's '*': the name to look up.
std::string_view Parse::dynamicName(std::string_view name) const noexcept { return trim(name.substr(1)); }

// A parent renders a partial: standalone, it indents the partial as a standalone partial tag
// would.
void Parse::openParent(const Tag& tag, const Line& line) {
    requireName(tag);
    if (open_.size() - 1 >= limits_.maxSectionDepth)
        fail("Template section nesting limit exceeded", tag.begin);
    std::string_view name = tag.name;
    Node::Type type = Node::Type::Parent;
    if (dynamicNames_ && name.front() == '*') {
        name = dynamicName(name);
        type = Node::Type::DynamicParent;
        if (name.empty()) fail("Empty tag name", tag.begin);
    }
    if (line.standalone) addText(line.indentBegin, tag.begin, detail::indentationFlags);
    open(addTag(type, name), tag, name, open_.back().dedent);
}

// A block carries its indentation in the node before it, and its lines are kept without it,
// so that whichever content fills the block (its own or an override) is indented where the
// block stands. A block whose tag ends its line takes the indentation of the line after it;
// one that merely begins its line takes the blanks before it.
void Parse::openBlock(const Tag& tag, const Line& line) {
    requireName(tag);
    if (open_.size() - 1 >= limits_.maxSectionDepth)
        fail("Template section nesting limit exceeded", tag.begin);
    std::string_view dedent = open_.back().dedent;
    if (line.standalone && line.lineEnd > tag.end && text_[line.lineEnd - 1] == '\n') {
        std::size_t q = line.lineEnd;
        while (q < text_.size() && isBlank(text_[q])) ++q;
        addText(line.indentBegin, tag.begin, Node::StandaloneWhitespace);
        addText(line.lineEnd, q, detail::indentationFlags);
        dedent = text_.substr(line.lineEnd, q - line.lineEnd);
    } else if (line.standalone || line.beginsLine) {
        addText(line.standalone ? line.indentBegin : line.blanksBegin, tag.begin, detail::indentationFlags);
    }
    open(addTag(Node::Type::Block, tag.name), tag, tag.name, dedent);
}

void Parse::closeSection(const Tag& tag, const Line&) {
    requireName(tag);
    const std::string name(tag.name);
    if (open_.size() == 1) fail("Closing tag '" + name + "' has no open section", tag.begin);
    const Open& top = open_.back();
    if (top.name != tag.name)
        fail("Closing tag '" + name + "' does not match open section '" + std::string(top.name) + "'",
             tag.begin);
    Node* section = top.node;
    if (section->type == Node::Type::Section && source_) {
        section->sectionTextLength = tag.begin - section->sectionTextOffset;
        section->hasSectionText = true;
    }
    addTag(Node::Type::SectionEnd, tag.name);
    open_.pop_back();
}

void Parse::addComment(const Tag& tag, const Line&) {
    // The comment's own text, as written after the sigil.
    addTag(Node::Type::Comment, tag.content.substr(tag.content.find('!') + 1));
}

void Parse::addPartial(const Tag& tag, const Line& line) {
    requireName(tag);
    std::string_view name = tag.name;
    Node::Type type = Node::Type::Partial;
    if (dynamicNames_ && name.front() == '*') {
        name = dynamicName(name);
        type = Node::Type::DynamicPartial;
        if (name.empty()) fail("Empty tag name", tag.begin);
    }
    // A standalone partial's blanks are its indentation, kept in the node before it.
    if (line.standalone)
        addText(line.indentBegin, tag.begin, Node::StandaloneWhitespace | Node::PartialIndentation);
    addTag(type, name);
}

void Parse::setDelimiters(const Tag& tag, const Line&) {
    const std::string_view trimmed = tag.trimmed;
    if (trimmed.size() < 2 || trimmed.back() != '=') fail("Invalid set-delimiter tag", tag.begin);
    std::string_view inner = trim(trimmed.substr(1, trimmed.size() - 2));
    std::size_t gap = 0;
    while (gap < inner.size() && !isTagSpace(inner[gap])) ++gap;
    std::string_view open = inner.substr(0, gap);
    std::string_view close = trim(inner.substr(gap));
    bool bad = open.empty() || close.empty() || open.find('=') != std::string_view::npos ||
               close.find('=') != std::string_view::npos ||
               std::any_of(close.begin(), close.end(), isTagSpace);
    if (bad) fail("Invalid set-delimiter tag", tag.begin);
    start_.assign(open);
    stop_.assign(close);
}

void Parse::addVariable(const Tag& tag, const Line&) {
    requireName(tag);
    Node* variable = addTag(Node::Type::Variable, tag.name);
    if (tag.sigil == '\0') variable->flags = Node::Escape;
}

Node* Parse::add(Node::Type type) {
    if (nodes_ >= limits_.maxNodes) fail("Template node count limit exceeded", tagBegin_);
    ++nodes_;
    auto node = std::make_unique<Node>();
    node->type = type;
    node->sourceText = source_;
    Node* raw = node.get();
    Node* owner = open_.back().node;
    // A parent keeps its blocks and its end; whatever else it holds is read and ignored.
    if ((owner->type == Node::Type::Parent || owner->type == Node::Type::DynamicParent) &&
        type != Node::Type::Block && type != Node::Type::SectionEnd)
        owner = &ignored_;
    owner->children.push_back(std::move(node));
    return raw;
}

void Parse::addText(std::size_t begin, std::size_t end, std::uint32_t flags) {
    if (begin >= end && flags != (Node::StandaloneWhitespace | Node::PartialIndentation)) return;
    const std::string_view dedent = open_.back().dedent;
    if (dedent.empty()) {
        Node* node = add(Node::Type::Text);
        node->flags = flags;
        node->data.emplace(text_.substr(begin, end - begin));
        return;
    }
    // Inside a standalone block: each line loses the block's indentation.
    std::string text;
    text.reserve(end - begin);
    for (std::size_t i = begin; i < end;) {
        if (i == 0 || text_[i - 1] == '\n')
            for (std::size_t k = 0; k < dedent.size() && i < end && text_[i] == dedent[k]; ++k) ++i;
        std::size_t newline = text_.find('\n', i);
        std::size_t stop = newline == std::string_view::npos || newline >= end ? end : newline + 1;
        text.append(text_.substr(i, stop - i));
        i = stop;
    }
    if (text.empty() && flags != (Node::StandaloneWhitespace | Node::PartialIndentation)) return;
    Node* node = add(Node::Type::Text);
    node->flags = flags;
    node->data.emplace(std::move(text));
}

// Counts lines up to `offset` (never backwards: tags come in order).
void Parse::advancePosition(std::size_t offset) noexcept {
    const char* base = text_.data();
    while (positionedTo_ < offset) {
        const void* newline = std::memchr(base + positionedTo_, '\n', offset - positionedTo_);
        if (newline == nullptr) break;
        positionedTo_ = static_cast<std::size_t>(static_cast<const char*>(newline) - base) + 1;
        ++positionLine_;
        positionLineBegin_ = positionedTo_;
    }
    positionedTo_ = offset;
}

// A node of a tag kind with its data and the tag's position; names of the kinds that take
// dotted names are split.
Node* Parse::addTag(Node::Type type, std::string_view data) {
    Node* node = add(type);
    advancePosition(tagBegin_);
    auto clamp = [](std::size_t v) { return static_cast<std::uint32_t>(std::min<std::size_t>(v, UINT32_MAX)); };
    node->line = clamp(positionLine_);
    node->character = clamp(tagBegin_ - positionLineBegin_ + 1);
    node->data.emplace(data);
    if (detail::kindHasDottedName(static_cast<std::uint32_t>(type))) node->dataParts = detail::splitDottedName(data);
    return node;
}

void Parse::run() {
    const std::size_t size = text_.size();
    std::size_t pos = 0;  // start of text not yet placed in the tree

    while (pos <= size) {
        std::size_t tagBegin = text_.find(start_, pos);
        if (tagBegin == std::string_view::npos) {
            addText(pos, size, 0);
            break;
        }
        tagBegin_ = tagBegin;
        findLineStart(pos, tagBegin);
        const Tag tag = readTag(tagBegin);
        const SigilRule& rule = *ruleOf(tag.sigil);
        const bool inRun = tag.begin < runLastTagEnd_ || measureRun(tag, pos);
        const Line line = inRun ? runLine(tag, pos) : measureLine(tag, rule.standsAlone, pos);

        // The text before the tag; a standalone line's leading blanks become a node of their
        // own (a partial keeps them as its indentation instead, a block whenever it begins
        // its line).
        const bool handlerBlanks =
            (rule.blanks == Blanks::HandlerWhenStandalone && line.standalone) ||
            (rule.blanks == Blanks::HandlerAtLineStart && (line.standalone || line.beginsLine));
        addText(pos, line.standalone || handlerBlanks ? line.blanksBegin : tag.begin, 0);
        if (line.standalone && !handlerBlanks) addText(line.indentBegin, tag.begin, Node::StandaloneWhitespace);

        (this->*rule.handle)(tag, line);

        if (inRun && line.lineEnd != runLineEnd_) {
            pos = tag.end;  // the next tag of the run follows on the same line
        } else if (line.standalone) {
            addText(tag.end, line.lineEnd, Node::StandaloneWhitespace);
            pos = line.lineEnd;
            lineBegin_ = line.lineEnd;
            lineHasContent_ = false;
        } else {
            pos = tag.end;
            lineHasContent_ = true;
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
    if (inheritance_) root->flags |= Node::Inheritance;
    if (dynamicNames_) root->flags |= Node::DynamicNames;
    Parse(parsed, root, limits, startSequence_, stopSequence_, escapeSections, source, inheritance_,
          dynamicNames_)
        .run();
}

}  // namespace quorlane
