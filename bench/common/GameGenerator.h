#pragma once
// Deterministic game databases of any size, for benchmarks, fuzz seeds and
// fault tests. The same (seed, N) always gives the same rows.
//
// Content, in proportion to N: players N/10, events N/50, sites N/100
// (each at least a few, at most 5000/2000/1000), with unique Cyrillic and
// Latin names; games with every field, nulls in a share of every field,
// duplicate nomer values, comments on about a third, and Pos_mas BLOBs whose
// sizes spread as real game records do: most a few hundred bytes, about 5 %
// several KB, one in two thousand over 100 KB, 2 % null. With
// largeBlobsPerMille > 0, that many games in a thousand (5: 0.5 %) carry a
// large BLOB instead (128 to 384 KiB, above the size at which an allocator
// maps memory of its own), the rest staying as they were.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace baselift::bench {

struct GameRow {
    std::optional<int64_t> nomer, w_name, b_name, event_name, site_name, rasmer, data, result, rnd, info;
    std::optional<std::string> kom_name;             // UTF-8
    std::optional<std::vector<uint8_t>> pos_mas;
};

struct NameRow {
    int64_t code;
    std::string name;  // UTF-8, unique within its table
};

class GameGenerator {
public:
    GameGenerator(int64_t games, uint64_t seed = 0x5EED, int largeBlobsPerMille = 0);

    int64_t Games() const { return games_; }
    int64_t Players() const { return players_; }
    int64_t Events() const { return events_; }
    int64_t Sites() const { return sites_; }

    // Row i (0-based) of each table; any i may be asked in any order.
    GameRow Game(int64_t i) const;
    NameRow Player(int64_t i) const;
    NameRow Event(int64_t i) const;
    NameRow Site(int64_t i) const;

private:
    uint64_t Mix(uint64_t a, uint64_t b) const;
    NameRow Name(const char* const* stems, size_t stemCount, int64_t i, uint64_t salt) const;

    int64_t games_;
    uint64_t seed_;
    int largeBlobsPerMille_;
    int64_t players_, events_, sites_;
};

// Inserts every row of the generator (games, then players, events and
// sites) into an open mobile database, one prepared statement a table, in
// whatever transaction the caller has open (none: one per row). With
// commitEvery > 0 the caller's transaction is committed and a new one begun
// after every commitEvery rows, as the store's fast mode does.
void InsertMobileRows(const GameGenerator& gen, sqlite3* db, int64_t commitEvery = 0);

// Writes the generator's rows into the empty mobile file at `path` (which
// it creates), all in one transaction.
void WriteMobileDatabase(const GameGenerator& gen, const std::string& path);

}  // namespace baselift::bench
