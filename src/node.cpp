#include "quorlane/node.hpp"

namespace quorlane {

std::optional<std::string_view> Node::originalSectionText() const {
    if (type != Type::Section || !hasSectionText || !sourceText) return std::nullopt;
    const std::string& source = *sourceText;
    if (sectionTextOffset > source.size() || sectionTextLength > source.size() - sectionTextOffset)
        return std::nullopt;
    return std::string_view(source).substr(sectionTextOffset, sectionTextLength);
}

}  // namespace quorlane
