#include <map>
#include <optional>
#include <quorlane/quorlane.hpp>
#include <string>
#include <vector>

quorlane::Data makePerson() {
    // Members keep the order they are written in; strings, numbers and booleans convert.
    return quorlane::Data::object({{"name", "Ada"},
                                   {"age", 36},
                                   {"tags", quorlane::Data::array({"x", "y"})},
                                   {"active", true}});
}

quorlane::Data withRank(const quorlane::Data& record) {
    quorlane::Data copy = record.clone();  // a deep copy: the record stays as it was
    copy["rank"] = 1;                      // absent, so added after the other members
    if (quorlane::Data* age = copy.find("age")) *age = 37;
    return copy;
}

quorlane::Data fromContainers() {
    std::map<std::string, std::vector<int>> scores{{"grace", {8}}, {"ada", {9, 10}}};
    std::optional<std::string> nickname;  // empty: null
    quorlane::Data data = quorlane::Data::from(scores);  // an object, in the map's key order
    data["nickname"] = quorlane::Data::from(nickname);
    return data;
}
