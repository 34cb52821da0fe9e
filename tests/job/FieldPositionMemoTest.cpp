#include "job/FieldPositionMemo.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using baselift::FieldPositionMemo;

// Positions are the names' places in a fixed field list; every resolve is
// counted, so a memo that answers a name wrongly or asks twice fails.
struct Fields {
    std::vector<std::string> names{"nomer", "w_name", "b_name", "data", "pos_mas"};
    int resolves = 0;
    size_t operator()(std::string_view name) {
        ++resolves;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return i;
        throw std::runtime_error("no field " + std::string(name));
    }
};

// Asked in the order of a record copy, then out of that order, repeated,
// and from the middle of the cycle: each answer is the name's own position,
// and each spelling is resolved once.
TEST(FieldPositionMemo, AnswersEveryNameInAnyOrderAndResolvesEachSpellingOnce) {
    Fields fields;
    FieldPositionMemo<size_t> memo;
    auto find = [&](std::string_view name) { return memo.Find(name, [&](std::string_view n) { return fields(n); }); };
    const std::vector<std::vector<std::string>> rounds = {
        {"nomer", "w_name", "b_name", "data", "pos_mas"},
        {"nomer", "w_name", "b_name", "data", "pos_mas"},
        {"data", "nomer", "pos_mas", "pos_mas", "b_name"},
        {"w_name", "w_name", "nomer"},
        {"b_name", "data", "pos_mas", "nomer", "w_name"},
    };
    for (const auto& round : rounds)
        for (const std::string& name : round) {
            SCOPED_TRACE(name);
            EXPECT_EQ(fields.names[find(name)], name);
        }
    EXPECT_EQ(fields.resolves, 5);
}

// A name the list lacks is asked again each time (nothing is stored for
// it), and the names found before it keep their answers.
TEST(FieldPositionMemo, AFailedResolveStoresNothing) {
    Fields fields;
    FieldPositionMemo<size_t> memo;
    auto find = [&](std::string_view name) { return memo.Find(name, [&](std::string_view n) { return fields(n); }); };
    EXPECT_EQ(find("data"), 3u);
    EXPECT_THROW(find("missing"), std::runtime_error);
    EXPECT_THROW(find("missing"), std::runtime_error);
    EXPECT_EQ(find("data"), 3u);
    EXPECT_EQ(find("nomer"), 0u);
    EXPECT_EQ(fields.resolves, 4);
}

}  // namespace
