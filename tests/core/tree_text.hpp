// A compact text form of a compiled tree, so tests can state a whole tree in one line.
#pragma once

#include <string>

#include "quorlane/node.hpp"

namespace quorlane_test {

inline std::string describe(const quorlane::Node& node) {
    using T = quorlane::Node::Type;
    std::string out;
    switch (node.type) {
        case T::Root: out = "Root"; break;
        case T::Text:
            // Labels follow the flag bits as the code reads them: exactly 0x6 prints Indent, any
            // other value with bit 0x2 prints WS, and bit 0x1 selects Var over Raw and Sec! over
            // Sec.
            out = node.flags == 0x6 ? "Indent" : (node.flags & 0x2) ? "WS" : "Text";
            break;
        case T::Variable: out = (node.flags & 0x1) ? "Var" : "Raw"; break;
        case T::Section: out = (node.flags & 0x1) ? "Sec!" : "Sec"; break;
        case T::InvertedSection: out = "Inv"; break;
        case T::SectionEnd: out = "End"; break;
        case T::Comment: out = "Comment"; break;
        case T::Partial: out = "Partial"; break;
        case T::Parent: out = "Parent"; break;
        case T::Block: out = "Block"; break;
        case T::DynamicPartial: out = "Partial*"; break;
        case T::DynamicParent: out = "Parent*"; break;
        default: out = "?"; break;
    }
    // The name is quoted only when data is set; children follow in brackets through recursion, so
    // the text nests exactly as the tree does.
    if (node.data) out += "'" + *node.data + "'";
    if (!node.children.empty()) {
        out += "[";
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            if (i) out += " ";
            out += describe(*node.children[i]);
        }
        out += "]";
    }
    return out;
}

}  // namespace quorlane_test
