// Data::fromYAML: one YAML document to data, built straight from the parser's events.
//
// Values follow the YAML 1.2 core schema (yaml_core_schema.hpp). The limits are charged to the
// same budget as JSON's (parse_budget.hpp), in the same order, with every node
// that an alias expands to charged as if it had been written out. To make that possible
// without copying data values, the events of every anchored node are logged and an alias
// replays them.
//
// Aliases let a few bytes of text stand for an exponential number of nodes. Charging the
// expansion node by node alone would still build everything up to the limit before it
// fails, so the first alias met while building starts a counting pass over the whole text
// that builds nothing and charges each anchored node's known totals in one step. A
// document that passes a limit fails there, before a single expanded node is built.
#include <yaml.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data_arena.hpp"
#include "data_node.hpp"
#include "parse_budget.hpp"
#include "yaml_core_schema.hpp"
#include "quorlane/data.hpp"
#include "quorlane/exceptions.hpp"

namespace quorlane {
namespace {

using namespace detail::yaml;

constexpr std::size_t noIndex = std::numeric_limits<std::size_t>::max();
constexpr std::string_view coreTagPrefix = "tag:yaml.org,2002:";
constexpr const char* mergeProblem = "merge key '<<' needs a mapping or a sequence of mappings";

struct Position {
    std::uint64_t line;  // 1-based
    std::uint64_t column;
};

[[noreturn]] void failAt(Position position, const std::string& problem) {
    throw Exception("Invalid YAML data at line " + std::to_string(position.line) + ", column " +
                    std::to_string(position.column) + ": " + problem);
}

Position positionOf(const yaml_mark_t& mark) {
    return {static_cast<std::uint64_t>(mark.line) + 1, static_cast<std::uint64_t>(mark.column) + 1};
}

// Where an event begins. A live event points at the parser's mark, read only when a message
// needs it: the parser has just written that mark field by field, and reading it back at once
// for every event stalls. A logged event keeps its position.
class Where {
public:
    explicit Where(const yaml_mark_t& mark) : mark_(&mark) {}
    explicit Where(Position position) : position_(position) {}
    Position position() const { return mark_ != nullptr ? positionOf(*mark_) : position_; }

private:
    const yaml_mark_t* mark_ = nullptr;
    Position position_{0, 0};
};

[[noreturn]] void failAt(const Where& where, const std::string& problem) {
    failAt(where.position(), problem);
}

// The reader reports encoding faults as a byte offset only; turn it into the line and
// column that the scanner's own errors carry (columns count characters, not bytes).
Position positionOfOffset(std::string_view text, std::size_t offset) {
    Position position{1, 1};
    const std::size_t end = std::min(offset, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++position.line;
            position.column = 1;
        } else if ((c & 0xC0) != 0x80 && c != '\r') {
            ++position.column;
        }
    }
    return position;
}

[[noreturn]] void failParser(const yaml_parser_t& parser, std::string_view text) {
    if (parser.error == YAML_MEMORY_ERROR) throw std::bad_alloc();
    const std::string problem = parser.problem != nullptr ? parser.problem : "unknown parser error";
    if (parser.error == YAML_READER_ERROR) failAt(positionOfOffset(text, parser.problem_offset), problem);
    failAt(positionOf(parser.problem_mark), problem);
}

enum class Tag : std::uint8_t { None, NonSpecific, Str, Int, Float, Bool, Null, Seq, Map };

std::string tagDisplay(std::string_view tag) {
    if (tag.substr(0, coreTagPrefix.size()) == coreTagPrefix) {
        return "!!" + std::string(tag.substr(coreTagPrefix.size()));
    }
    return std::string(tag);
}

Tag classifyTag(const yaml_char_t* raw, const Where& where) {
    if (raw == nullptr) return Tag::None;
    const std::string_view tag(reinterpret_cast<const char*>(raw));
    if (tag == "!") return Tag::NonSpecific;
    if (tag.substr(0, coreTagPrefix.size()) == coreTagPrefix) {
        const std::string_view name = tag.substr(coreTagPrefix.size());
        if (name == "str") return Tag::Str;
        if (name == "int") return Tag::Int;
        if (name == "float") return Tag::Float;
        if (name == "bool") return Tag::Bool;
        if (name == "null") return Tag::Null;
        if (name == "seq") return Tag::Seq;
        if (name == "map") return Tag::Map;
    }
    failAt(where, "unsupported tag '" + tagDisplay(tag) + "'");
}

const char* tagName(Tag tag) {
    switch (tag) {
    case Tag::Str: return "!!str";
    case Tag::Int: return "!!int";
    case Tag::Float: return "!!float";
    case Tag::Bool: return "!!bool";
    case Tag::Null: return "!!null";
    case Tag::Seq: return "!!seq";
    case Tag::Map: return "!!map";
    case Tag::None:
    case Tag::NonSpecific: break;
    }
    return "!";
}

// ---- Scalars: the core schema's rules, under the tags a node may carry ------------------

std::string atPosition(const Where& where) {
    const Position position = where.position();
    return " at line " + std::to_string(position.line) + ", column " + std::to_string(position.column);
}
// A value out of range is no syntax error, but it is found in the text all the same: its
// message names the place, in the words a syntax error uses.
[[noreturn]] void failRange(const Where& where) {
    throw Exception("YAML integer is outside the supported range" + atPosition(where));
}
[[noreturn]] void failNonFinite(const Where& where) {
    throw Exception("Invalid YAML floating-point value" + atPosition(where));
}
[[noreturn]] void failTagMismatch(Tag tag, const Where& where) {
    failAt(where, std::string("value does not match its tag '") + tagName(tag) + "'");
}

Scalar resolveScalar(std::string_view text, Tag tag, bool plain, const Where& where) {
    Scalar s;
    switch (tag) {
    case Tag::None:
        if (!plain) return s;
        if (resolvePlain(text, s) == Outcome::OutOfRange) {
            if (s.kind == ScalarKind::Integer) failRange(where);
            failNonFinite(where);
        }
        return s;
    case Tag::NonSpecific:
    case Tag::Str:
        return s;
    case Tag::Null:
        if (!isNullText(text)) failTagMismatch(tag, where);
        s.kind = ScalarKind::Null;
        return s;
    case Tag::Bool:
        if (!readBoolean(text, s.boolean)) failTagMismatch(tag, where);
        s.kind = ScalarKind::Boolean;
        return s;
    case Tag::Int: {
        const Outcome i = readInteger(text, s.integer);
        if (i == Outcome::NoMatch) failTagMismatch(tag, where);
        if (i == Outcome::OutOfRange) failRange(where);
        s.kind = ScalarKind::Integer;
        return s;
    }
    case Tag::Float: {
        const Outcome f = readFloating(text, s.floating);
        if (f == Outcome::NoMatch) failTagMismatch(tag, where);
        if (f == Outcome::OutOfRange) failNonFinite(where);
        s.kind = ScalarKind::Floating;
        return s;
    }
    case Tag::Seq:
    case Tag::Map:
        break;
    }
    failAt(where, std::string("tag '") + tagName(tag) + "' cannot be used on a scalar");
}


// ---- Events, logged events and anchors ------------------------------------------------

enum class EventKind : std::uint8_t { Scalar, SequenceStart, SequenceEnd, MappingStart, MappingEnd, Alias };
enum class NodeKind : std::uint8_t { Scalar, Sequence, Mapping };

// One parser event as the builder sees it, live or replayed from the log.
struct Event {
    EventKind kind;
    Tag tag;
    bool plain;
    std::string_view text;
    std::size_t anchor;  // the anchor an alias refers to
    Where where;
};

// An event kept for replay; scalar text lives in the loader's text arena.
struct LoggedEvent {
    EventKind kind;
    Tag tag;
    bool plain;
    std::size_t textBegin;
    std::size_t textSize;
    std::size_t anchor;
    Position position;
};

// What one expansion of an anchored node charges: its nodes, the entries and string bytes
// inside it, and how many levels below itself its deepest value begins.
struct Cost {
    std::uint64_t nodes = 0;
    std::uint64_t containerEntries = 0;
    std::uint64_t stringBytes = 0;
    std::uint64_t depth = 0;
};

struct Anchor {
    std::size_t logBegin = 0;
    std::size_t logEnd = 0;
    NodeKind kind = NodeKind::Scalar;
    bool complete = false;
    bool itemsAreMappings = false;  // a sequence that may serve as a list of merge sources
    Cost cost;
};

// An anchored container being read: the counters when it began, to take its cost at its end.
struct OpenAnchor {
    std::size_t anchor;
    std::uint64_t nodes;
    std::uint64_t containerEntries;
    std::uint64_t stringBytes;
    std::uint64_t depth;
    std::uint64_t deepest;
};

enum class FrameKind : std::uint8_t { Sequence, Mapping, MergeList };

struct Frame {
    FrameKind kind = FrameKind::Sequence;
    bool anchored = false;
    bool hasKey = false;            // a mapping's key waits for its value
    bool mergePending = false;      // a mapping's key was the merge key
    bool itemsAreMappings = true;   // every item of a sequence so far is a mapping
    std::size_t mergeTarget = noIndex;  // the mapping frame that merge sources feed
    std::size_t firstItem = 0;          // a sequence's items begin here on the item stack
    std::size_t firstMember = 0;        // a mapping's members begin here on the member stack
    // A merge source's own members, which move on at its end; for any mapping, the
    // members merged into it, which its own keys override.
    Data::ObjectMap mergedMembers;
};

class ParserHandle {
public:
    explicit ParserHandle(std::string_view text) {
        if (yaml_parser_initialize(&parser) == 0) throw std::bad_alloc();
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size());
    }
    ~ParserHandle() { yaml_parser_delete(&parser); }
    ParserHandle(const ParserHandle&) = delete;
    ParserHandle& operator=(const ParserHandle&) = delete;

    yaml_parser_t parser;
};

class EventHandle {
public:
    EventHandle() = default;
    ~EventHandle() { yaml_event_delete(&event); }
    EventHandle(const EventHandle&) = delete;
    EventHandle& operator=(const EventHandle&) = delete;

    yaml_event_t event{};
};

// ---- The loader -----------------------------------------------------------------------

class Loader {
public:
    Loader(std::string_view text, const Data::ParseLimits& limits, bool build)
        : text_(text), limits_(limits), build_(build) {}

    Data load() {
        ParserHandle handle(text_);
        // One event for the whole stream: the parser clears it before filling it, so only
        // what each event owns is freed between them.
        EventHandle event;
        for (;;) {
            if (yaml_parser_parse(&handle.parser, &event.event) == 0) failParser(handle.parser, text_);
            if (event.event.type == YAML_STREAM_END_EVENT) break;
            onParserEvent(event.event);
            yaml_event_delete(&event.event);
        }
        if (documents_ == 0) throw Exception("Invalid YAML data: no document in the stream");
        if (!build_) return Data();
        return detail::DataArena::adoptRoot(std::move(tree_), std::move(result_));
    }

private:
    bool parentIsSequence() const {
        return depth_ != 0 && top().kind != FrameKind::Mapping;
    }

    // The checks every value begins with; returns whether it opened the pending anchor.
    bool beginValue() {
        if (parentIsSequence()) budget_.chargeContainerEntry();
        bool opened = false;
        const std::uint64_t depth = depth_;
        if (pendingAnchor_ != noIndex) {
            openAnchors_.push_back(
                {pendingAnchor_, budget_.nodes, budget_.containerEntries, budget_.stringBytes, depth, depth});
            pendingAnchor_ = noIndex;
            opened = true;
        }
        budget_.chargeNode(depth);
        noteDepth(depth);
        return opened;
    }

    void noteDepth(std::uint64_t depth) {
        if (!openAnchors_.empty()) openAnchors_.back().deepest = std::max(openAnchors_.back().deepest, depth);
    }

    // Frames stay in place when their containers end, so opening the next one builds nothing.
    Frame& top() { return frames_[depth_ - 1]; }
    const Frame& top() const { return frames_[depth_ - 1]; }

    bool expectsKey() const {
        if (depth_ == 0) return false;
        const Frame& frame = top();
        return frame.kind == FrameKind::Mapping && !frame.hasKey && !frame.mergePending;
    }

    bool expectsMergeSource() const {
        if (depth_ == 0) return false;
        const Frame& frame = top();
        return (frame.kind == FrameKind::Mapping && frame.mergePending) || frame.kind == FrameKind::MergeList;
    }

    // ---- Live events ----

    void onParserEvent(const yaml_event_t& e) {
        switch (e.type) {
        case YAML_DOCUMENT_START_EVENT:
            if (documents_++ > 0) failAt(positionOf(e.start_mark), "more than one document in the stream");
            return;
        case YAML_ALIAS_EVENT: {
            const Where where(e.start_mark);
            const std::string name(reinterpret_cast<const char*>(e.data.alias.anchor));
            const auto found = anchorNames_.find(name);
            if (found == anchorNames_.end()) failAt(where, "unknown alias '*" + name + "'");
            if (!anchors_[found->second].complete) {
                failAt(where, "alias '*" + name + "' refers to a node that contains it");
            }
            live(Event{EventKind::Alias, Tag::None, false, {}, found->second, where});
            return;
        }
        case YAML_SCALAR_EVENT: {
            Event event{EventKind::Scalar, Tag::None, e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE,
                        std::string_view(reinterpret_cast<const char*>(e.data.scalar.value),
                                         e.data.scalar.length),
                        noIndex, Where(e.start_mark)};
            event.tag = classifyTag(e.data.scalar.tag, event.where);
            if (e.data.scalar.anchor == nullptr) {
                live(event);
                return;
            }
            handle(event);
            defineScalarAnchor(reinterpret_cast<const char*>(e.data.scalar.anchor), event);
            return;
        }
        case YAML_SEQUENCE_START_EVENT:
            startContainer(e, EventKind::SequenceStart, e.data.sequence_start.tag,
                           e.data.sequence_start.anchor);
            return;
        case YAML_MAPPING_START_EVENT:
            startContainer(e, EventKind::MappingStart, e.data.mapping_start.tag, e.data.mapping_start.anchor);
            return;
        case YAML_SEQUENCE_END_EVENT:
            live(Event{EventKind::SequenceEnd, Tag::None, false, {}, noIndex, Where(e.start_mark)});
            return;
        case YAML_MAPPING_END_EVENT:
            live(Event{EventKind::MappingEnd, Tag::None, false, {}, noIndex, Where(e.start_mark)});
            return;
        default:
            return;
        }
    }

    void startContainer(const yaml_event_t& e, EventKind kind, const yaml_char_t* rawTag,
                        const yaml_char_t* anchor) {
        Event event{kind, Tag::None, false, {}, noIndex, Where(e.start_mark)};
        const Tag tag = event.tag = classifyTag(rawTag, event.where);
        const bool sequence = kind == EventKind::SequenceStart;
        if (tag != Tag::None && tag != Tag::NonSpecific && tag != (sequence ? Tag::Seq : Tag::Map)) {
            failAt(event.where, std::string("tag '") + tagName(tag) + "' cannot be used on a " +
                                    (sequence ? "sequence" : "mapping"));
        }
        if (anchor != nullptr) {
            Anchor entry;
            entry.logBegin = log_.size();
            entry.kind = sequence ? NodeKind::Sequence : NodeKind::Mapping;
            pendingAnchor_ = addAnchor(reinterpret_cast<const char*>(anchor), entry);
            append(event);
            handle(event);
            return;
        }
        live(event);
    }

    // A live event: logged while an anchored node is open, so that aliases can replay it.
    void live(const Event& event) {
        if (!openAnchors_.empty()) append(event);
        handle(event);
    }

    void append(const Event& event) {
        const std::size_t textBegin = arena_.size();
        arena_.append(event.text);
        log_.push_back({event.kind, event.tag, event.plain, textBegin, event.text.size(), event.anchor,
                        event.where.position()});
    }

    std::size_t addAnchor(const std::string& name, const Anchor& anchor) {
        anchors_.push_back(anchor);
        anchorNames_[name] = anchors_.size() - 1;
        return anchors_.size() - 1;
    }

    void defineScalarAnchor(const std::string& name, const Event& event) {
        Anchor anchor;
        anchor.logBegin = log_.size();
        append(event);
        anchor.logEnd = log_.size();
        anchor.kind = NodeKind::Scalar;
        anchor.complete = true;
        const Scalar scalar = resolveScalar(event.text, event.tag, event.plain, event.where);
        anchor.cost.nodes = 1;
        anchor.cost.stringBytes = chargesStringBytes(scalar.kind) ? event.text.size() : 0;
        addAnchor(name, anchor);
    }

    void closeAnchor(FrameKind kind, bool itemsAreMappings) {
        const OpenAnchor open = openAnchors_.back();
        openAnchors_.pop_back();
        Anchor& anchor = anchors_[open.anchor];
        anchor.logEnd = log_.size();
        anchor.complete = true;
        anchor.itemsAreMappings = kind != FrameKind::Mapping && itemsAreMappings;
        anchor.cost.nodes = budget_.nodes - open.nodes;
        anchor.cost.containerEntries = budget_.containerEntries - open.containerEntries;
        anchor.cost.stringBytes = budget_.stringBytes - open.stringBytes;
        anchor.cost.depth = open.deepest - open.depth;
        noteDepth(open.deepest);
    }

    // ---- Building, for live and replayed events alike ----

    void handle(const Event& event) {
        switch (event.kind) {
        case EventKind::Scalar: onScalar(event); return;
        case EventKind::SequenceStart: onStart(event, FrameKind::Sequence); return;
        case EventKind::MappingStart: onStart(event, FrameKind::Mapping); return;
        case EventKind::SequenceEnd:
        case EventKind::MappingEnd: onEnd(); return;
        case EventKind::Alias: onAlias(event); return;
        }
    }

    void takeKey(std::string_view text, bool merge) {
        budget_.chargeContainerEntry();
        budget_.chargeStringBytes(text.size());
        Frame& frame = top();
        if (merge) {
            frame.mergePending = true;
            return;
        }
        frame.hasKey = true;
        // The key waits on the member stack, where its value joins it: its text is copied once.
        if (build_) members_.push_back(detail::PendingMember{tree_->key(text), Data()});
    }

    void onScalar(const Event& event) {
        if (expectsKey()) {
            takeKey(event.text, event.plain && event.tag == Tag::None && event.text == "<<");
            resolveScalar(event.text, event.tag, event.plain, event.where);
            return;
        }
        if (expectsMergeSource()) failAt(event.where, mergeProblem);
        beginValue();
        const Scalar scalar = resolveScalar(event.text, event.tag, event.plain, event.where);
        if (chargesStringBytes(scalar.kind)) budget_.chargeStringBytes(event.text.size());
        addValue(build_ ? scalarValue(scalar, event.text) : Data(), NodeKind::Scalar);
    }

    // Returned, not assigned: each value is made once, where the caller takes it.
    Data scalarValue(const Scalar& scalar, std::string_view text) {
        switch (scalar.kind) {
        case ScalarKind::Boolean: return Data::boolean(scalar.boolean);
        case ScalarKind::Integer: return tree_->integer(scalar.integer);
        case ScalarKind::Floating: return tree_->floating(scalar.floating, text);
        case ScalarKind::String: return tree_->string(text);
        case ScalarKind::Null: break;
        }
        return Data();
    }

    void onStart(const Event& event, FrameKind kind) {
        if (expectsKey()) failAt(event.where, "mapping keys must be scalars");
        std::size_t mergeTarget = noIndex;
        if (depth_ != 0) {
            const Frame& parent = top();
            if (parent.kind == FrameKind::Mapping && parent.mergePending) {
                mergeTarget = depth_ - 1;
                if (kind == FrameKind::Sequence) kind = FrameKind::MergeList;
            } else if (parent.kind == FrameKind::MergeList) {
                if (kind != FrameKind::Mapping) failAt(event.where, mergeProblem);
                mergeTarget = parent.mergeTarget;
            }
        }
        const bool anchored = beginValue();
        if (depth_ == frames_.size()) frames_.emplace_back();
        Frame& frame = frames_[depth_++];
        frame.kind = kind;
        frame.anchored = anchored;
        frame.hasKey = false;
        frame.mergePending = false;
        frame.itemsAreMappings = true;
        frame.mergeTarget = mergeTarget;
        frame.firstItem = items_.size();
        frame.firstMember = members_.size();
    }

    // Merged members never replace a key the target already has: keys written in the
    // mapping itself (applied over them when it ends), or brought by an earlier merge
    // source, win.
    void mergeInto(Frame& target, Data::ObjectMap& source) {
        while (!source.empty()) target.mergedMembers.insert(source.extract(source.begin()));
    }

    // A mapping's members wait on one shared stack, so each object is made once at its size
    // when it ends. Its own keys win over merged ones, and a repeated key keeps its last value.
    Data buildMapping(Frame& frame) {
        const std::size_t first = frame.firstMember;
        Data object = tree_->object(members_.data() + first, members_.size() - first);
        members_.resize(first);
        if (frame.mergedMembers.empty()) return object;
        // Merged members only add keys the mapping lacks: the object is made again with them
        // after its own members, which it shares with the first one.
        const auto* own = static_cast<const detail::ArenaObject*>(detail::DataNode::of(object));
        for (std::size_t i = 0; i < own->length(); ++i) {
            const detail::ArenaMember& member = own->members()[i];
            members_.push_back(
                detail::PendingMember{member.key, detail::DataNode::wrap(detail::DataNode::of(member.value))});
        }
        for (auto& member : frame.mergedMembers)
            if (own->find(member.first) == nullptr)
                members_.push_back(detail::PendingMember{tree_->key(member.first), std::move(member.second)});
        frame.mergedMembers.clear();
        Data merged = tree_->object(members_.data() + first, members_.size() - first);
        members_.resize(first);
        return merged;
    }

    void onEnd() {
        Frame& frame = top();
        const FrameKind kind = frame.kind;
        const bool anchored = frame.anchored;
        const bool itemsAreMappings = frame.itemsAreMappings;
        if (kind == FrameKind::MergeList) {
            --depth_;
            valueDone(NodeKind::Sequence);
        } else if (kind == FrameKind::Mapping && frame.mergeTarget != noIndex) {
            mergeInto(frames_[frame.mergeTarget], frame.mergedMembers);
            --depth_;
            valueDone(NodeKind::Mapping);
        } else if (kind == FrameKind::Mapping) {
            Data object = build_ ? buildMapping(frame) : Data();
            --depth_;
            addValue(std::move(object), NodeKind::Mapping);
        } else {
            Data array;
            if (build_) {
                // Items wait on one shared stack, so each array is made once at its size.
                array = tree_->items(Data::Type::Array, items_.data() + frame.firstItem,
                                     items_.size() - frame.firstItem);
                items_.resize(frame.firstItem);
            }
            --depth_;
            addValue(std::move(array), NodeKind::Sequence);
        }
        if (anchored) closeAnchor(kind, itemsAreMappings);
    }

    void onAlias(const Event& event) {
        const Anchor anchor = anchors_[event.anchor];
        if (expectsKey()) {
            if (anchor.kind != NodeKind::Scalar) failAt(event.where, "mapping keys must be scalars");
            const LoggedEvent& key = log_[anchor.logBegin];
            takeKey(std::string_view(arena_).substr(key.textBegin, key.textSize),
                    false);
            return;
        }
        if (depth_ != 0) {
            const Frame& parent = top();
            const bool mergeList = parent.kind == FrameKind::MergeList;
            if (mergeList && anchor.kind != NodeKind::Mapping) failAt(event.where, mergeProblem);
            if (parent.kind == FrameKind::Mapping && parent.mergePending && anchor.kind != NodeKind::Mapping &&
                !(anchor.kind == NodeKind::Sequence && anchor.itemsAreMappings)) {
                failAt(event.where, mergeProblem);
            }
        }
        if (!build_ && fitsWhole(anchor.cost)) {
            chargeWhole(anchor.cost);
            valueDone(anchor.kind);
            return;
        }
        if (build_ && !counted_) {
            counted_ = true;
            Loader(text_, limits_, false).load();
        }
        for (std::size_t i = anchor.logBegin; i < anchor.logEnd; ++i) {
            const LoggedEvent& logged = log_[i];
            handle(Event{logged.kind, logged.tag, logged.plain,
                         std::string_view(arena_).substr(logged.textBegin, logged.textSize), logged.anchor,
                         Where(logged.position)});
        }
    }

    // Whether a whole expansion passes no limit, so it may be charged in one step; when it
    // would pass one, it is replayed instead to fail at exactly the node that passes it.
    bool fitsWhole(const Cost& cost) const {
        return budget_.fits(cost.containerEntries + (parentIsSequence() ? 1 : 0), cost.nodes, cost.stringBytes,
                            depth_ + cost.depth);
    }

    void chargeWhole(const Cost& cost) {
        budget_.chargeWhole(cost.containerEntries + (parentIsSequence() ? 1 : 0), cost.nodes, cost.stringBytes);
        noteDepth(depth_ + cost.depth);
    }

    void addValue(Data&& value, NodeKind kind) {
        if (build_) {
            if (depth_ == 0) {
                result_ = std::move(value);
            } else if (top().kind == FrameKind::Sequence) {
                items_.push_back(std::move(value));
            } else if (top().kind == FrameKind::Mapping) {
                // The key waits on top of the member stack: whatever the value put there is gone.
                detail::PendingMember& member = members_.back();
                if (top().mergeTarget == noIndex) {
                    member.value = std::move(value);
                } else {
                    top().mergedMembers.insert_or_assign(std::string(member.key->view()), std::move(value));
                    members_.pop_back();
                }
            }
        }
        valueDone(kind);
    }

    void valueDone(NodeKind kind) {
        if (depth_ == 0) return;
        Frame& frame = top();
        if (frame.kind == FrameKind::Sequence) {
            if (kind != NodeKind::Mapping) frame.itemsAreMappings = false;
        } else if (frame.kind == FrameKind::Mapping) {
            frame.hasKey = false;
            frame.mergePending = false;
        }
    }

    std::string_view text_;
    const Data::ParseLimits& limits_;
    const bool build_;
    bool counted_ = false;
    std::uint64_t documents_ = 0;

    detail::ParseBudget budget_{&limits_, "YAML", 0, 0, 0};

    // Before every value below, so that it is freed after them: they are words of its nodes.
    std::unique_ptr<detail::DataArena> tree_ = build_ ? std::make_unique<detail::DataArena>() : nullptr;
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;  // the open frames; those above are kept for reuse
    std::vector<Data> items_;
    std::vector<detail::PendingMember> members_;
    Data result_;

    std::vector<LoggedEvent> log_;
    std::string arena_;
    std::vector<Anchor> anchors_;
    std::unordered_map<std::string, std::size_t> anchorNames_;
    std::vector<OpenAnchor> openAnchors_;
    std::size_t pendingAnchor_ = noIndex;
};

}  // namespace

Data Data::fromYAML(std::string_view text, const ParseLimits& limits) {
    // As fromJSON does: a caller that sets the byte limit must not see it ignored.
    if (text.size() > limits.maxInputBytes) throw Exception("YAML input byte limit exceeded");
    return Loader(text, limits, true).load();
}

}  // namespace quorlane
