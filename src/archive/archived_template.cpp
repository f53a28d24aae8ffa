// The public archive exception. Its out-of-line destructor anchors the type information in
// the library, so that a throw inside it and a catch outside it agree on the type.
#include "quorlane/archive.hpp"

namespace quorlane {

ArchivedTemplateException::ArchivedTemplateException(ArchivedTemplateError error,
                                                     const std::string& message)
    : Exception(message), error_(error) {}

ArchivedTemplateException::~ArchivedTemplateException() = default;

}  // namespace quorlane
