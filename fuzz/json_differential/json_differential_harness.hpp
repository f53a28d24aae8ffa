// One fuzz input through both JSON readers, shared by the fuzzer and by the test that runs the
// seed corpus.
//
// The bytes are read as JSON text under the default limits and under tight ones, by the fast
// reader whole and in small pieces (as it reads large documents). Whatever the fast reader
// accepts, the reference must accept as the very same tree: kinds, integers,
// floating numbers to the bit and with their text, strings, and members in their order.
// Data::parseJSON, which picks between the two, must give what the reference gives: the
// same tree or the same message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data_walk.hpp"
#include "json_parse.hpp"
#include "quorlane/data.hpp"
#include "quorlane/exceptions.hpp"

namespace json_differential_fuzz {

using quorlane::Data;

/// "" when `a` and `b` hold the same tree, else where they first differ.
inline std::string differences(const Data& a, const Data& b) {
    using T = Data::Type;
    std::vector<std::pair<const Data*, const Data*>> pending{{&a, &b}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (x->type() != y->type()) return "kinds differ";
        switch (x->type()) {
            case T::String:
                if (x->stringValue() != y->stringValue()) return "strings differ";
                break;
            case T::Integer:
                if (x->integerValue() != y->integerValue()) return "integers differ";
                break;
            case T::Floating: {
                const double u = x->floatingValue();
                const double v = y->floatingValue();
                if (std::memcmp(&u, &v, sizeof u) != 0) return "floating values differ";
                if (x->toString() != y->toString()) return "floating texts differ";
                break;
            }
            case T::Boolean:
                if (x->booleanValue() != y->booleanValue()) return "booleans differ";
                break;
            case T::Array:
            case T::List: {
                const auto& p = x->type() == T::Array ? x->arrayItems() : x->listItems();
                const auto& q = y->type() == T::Array ? y->arrayItems() : y->listItems();
                if (p.size() != q.size()) return "item counts differ";
                for (std::size_t i = 0; i < p.size(); ++i) pending.emplace_back(&p[i], &q[i]);
                break;
            }
            case T::Object: {
                const auto& p = x->objectItems();
                const auto& q = y->objectItems();
                if (p.size() != q.size()) return "member counts differ";
                for (std::size_t i = 0; i < p.size(); ++i) {
                    if (p[i].first != q[i].first) return "keys or their order differ";
                    pending.emplace_back(&p[i].second, &q[i].second);
                }
                break;
            }
            case T::Null:
            case T::Lambda: break;
        }
    }
    return "";
}

/// A conversion's result: the tree, or the message it was refused with.
struct Outcome {
    std::optional<Data> data;
    std::string message;
};

template <class Convert>
Outcome outcomeOf(Convert convert) {
    Outcome outcome;
    try {
        outcome.data = convert();
    } catch (const quorlane::Exception& e) {
        outcome.message = e.what();
        if (outcome.message.empty()) outcome.message = "(empty message)";
    }
    return outcome;
}

inline std::string compareUnder(std::string_view text, const Data::ParseLimits& limits) {
    const Outcome reference = outcomeOf([&] { return quorlane::detail::parseJSONReference(text, limits); });
    // Pieces of a few bytes put every container of a fuzz input through the piece reader.
    for (const std::size_t pieceBytes : {quorlane::detail::jsonPieceBytes, std::size_t(4), std::size_t(24)}) {
        std::optional<Data> fast = quorlane::detail::parseJSONFast(text, limits, pieceBytes);
        if (!fast) continue;
        const std::string reader = "fast reader (pieces of " + std::to_string(pieceBytes) + " bytes): ";
        if (!reference.data) return reader + "accepted what the reference refuses: " + reference.message;
        if (std::string problem = differences(*fast, *reference.data); !problem.empty()) return reader + problem;
        if (std::string problem = data_fuzz::checkWithinLimits(*fast, limits); !problem.empty()) return problem;
    }
    const Outcome chosen = outcomeOf([&] { return Data::parseJSON(text, limits); });
    if (reference.data.has_value() != chosen.data.has_value())
        return "parseJSON and the reference disagree on acceptance: '" + reference.message + "' / '" +
               chosen.message + "'";
    if (!reference.data) return reference.message == chosen.message ? "" : "messages differ: '" +
                                                                             reference.message + "' / '" +
                                                                             chosen.message + "'";
    if (std::string problem = differences(*chosen.data, *reference.data); !problem.empty())
        return "parseJSON: " + problem;
    return "";
}

/// The whole harness for one input; "" when both readers agreed.
inline std::string runJsonDifferentialInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    if (std::string problem = compareUnder(text, Data::ParseLimits()); !problem.empty()) return problem;
    if (std::string problem = compareUnder(text, data_fuzz::tightDataLimits()); !problem.empty())
        return "tight: " + problem;
    return "";
}

}  // namespace json_differential_fuzz
