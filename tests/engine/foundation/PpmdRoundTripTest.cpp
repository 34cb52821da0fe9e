// Encoder and decoder stay in step on data unlike the reference vectors:
// skewed alphabets, long runs, counters and noise, in a heap small enough
// to restart the model several times.
#include "engine/foundation/PpmdModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Generate(int kind, size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 0x9E3779B9u + static_cast<uint32_t>(kind);
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (size_t i = 0; i < n; ++i) {
        switch (kind) {
            case 0: v[i] = static_cast<uint8_t>(next() >> 24); break;                      // noise
            case 1: v[i] = static_cast<uint8_t>(next() % 3); break;                         // tiny alphabet
            case 2: v[i] = (i % 1000 < 950) ? 'a' : static_cast<uint8_t>(next()); break;    // runs
            case 3: v[i] = static_cast<uint8_t>(i * (i >> 9)); break;                       // drifting pattern
            default: v[i] = next() % 16 == 0 ? static_cast<uint8_t>(next()) : static_cast<uint8_t>(i ? v[i - 1] + 1 : 0);
        }
    }
    return v;
}

TEST(PpmdRoundTripTest, VariedDataWithRestarts) {
    int restarts = 0;
    for (int order : {3, 16}) {
        TNEVPpmdModel model(order, 1);
        for (int kind = 0; kind < 5; ++kind) {
            SCOPED_TRACE("order " + std::to_string(order) + " kind " + std::to_string(kind));
            const std::vector<uint8_t> data = Generate(kind, 80000);
            const std::vector<uint8_t> coded = model.Encode(data.data(), data.size(), SIZE_MAX);
            restarts += model.Restarts();
            size_t consumed = 0;
            EXPECT_EQ(model.Decode(coded.data(), coded.size(), data.size(), &consumed), data);
            EXPECT_EQ(consumed, coded.size());
        }
    }
    EXPECT_GT(restarts, 0);
}

}  // namespace
