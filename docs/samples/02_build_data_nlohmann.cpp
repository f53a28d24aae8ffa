#include <nlohmann/json.hpp>
#include <quorlane/nlohmann.hpp>
#include <quorlane/quorlane.hpp>

// The program's own JSON value, converted node by node, never through text.
quorlane::Data fromConfig(const nlohmann::json& config) { return quorlane::Data::from(config); }
