/*
 * Computes synthetic chess-game rows from a seed and a row index, and stores them in a mobile
 * SQLite database. A row's fields come from hashes of the seed, the index and a per-field key, so
 * no state passes between rows and they can be built in any order. Games refer to players, events
 * and sites by code, and the name rows number their codes from 1 to the same counts, so the
 * references resolve. Writing creates the empty file first, then inserts everything inside one
 * transaction.
 */
#include "bench/common/GameGenerator.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

#include "mobile/SqliteStatement.h"
#include "mobile/MobileTemplate.h"

namespace baselift::bench {
namespace {

// splitmix64: a good 64-bit mix, so row i is a pure function of (seed, i).
uint64_t SplitMix(uint64_t x) {
    // Without this step an input of 0 would stay 0 through the shifts and multiplications below.
    // Unsigned overflow wraps, which the mix relies on.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Stems are picked by a draw modulo the list length, so adding, removing or reordering entries
// changes the rows a given seed produces. The same holds for the comment words.
const char* const kPlayerStems[] = {"Иванов", "Петров", "Сидорова", "Ёлкин", "Smith", "Kowalski",
                                    "Müller", "Кузнецова", "Novak", "Fedorov", "Orlova", "García"};
const char* const kEventStems[] = {"Кубок", "Турнир", "Open", "Чемпионат", "Memorial", "Блиц-турнир"};
const char* const kSiteStems[] = {"Москва", "Санкт-Петербург", "Kazan", "Новосибирск", "Riga", "Тула"};
const char* const kCommentWords[] = {"ход", "жертва", "ферзь", "эндшпиль", "ошибка", "!", "?", "move",
                                     "zugzwang", "ничья", "атака", "защита"};

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

// 1000 games give 100 players, 20 events and 10 sites; 0 games still give 10, 5 and 3, so the
// modulo draws in Game never divide by zero.
GameGenerator::GameGenerator(int64_t games, uint64_t seed, int largeBlobsPerMille)
    : games_(games),
      seed_(seed),
      largeBlobsPerMille_(largeBlobsPerMille),
      players_(Clamp(games / 10, 10, 5000)),
      events_(Clamp(games / 50, 5, 2000)),
      sites_(Clamp(games / 100, 3, 1000)) {}

// The pair is hashed before the seed is mixed in, then hashed again, so neighbouring rows and keys
// give unrelated values.
uint64_t GameGenerator::Mix(uint64_t a, uint64_t b) const { return SplitMix(seed_ ^ SplitMix(a * 1315423911u + b)); }

GameRow GameGenerator::Game(int64_t i) const {
    const auto u = static_cast<uint64_t>(i);
    // Each key is a separate draw for this row: 1 to 17 for values, 101 to 110 for nulls, 200
    // upwards for comment words. A new field needs an unused key; reusing one ties two fields
    // together.
    auto r = [&](uint64_t k) { return Mix(u, k); };
    auto maybe = [&](uint64_t k, int64_t value) -> std::optional<int64_t> {
        if (r(k + 100) % 50 == 0) return std::nullopt;  // 2 % null in every field
        return value;
    };
    GameRow g;
    // Mostly ascending with gaps, one in twenty a repeat of an earlier number.
    const int64_t nomer = r(1) % 20 == 0 ? static_cast<int64_t>(r(2) % (u + 1)) * 3 : i * 3;
    // The cap is the largest unsigned 32-bit value. Row 10 normally gets 30, or in the repeat case
    // a multiple of 3 from 0 to 30.
    g.nomer = maybe(1, std::min<int64_t>(nomer, 4294967295LL));
    // The added 1 matches the codes that Name assigns, which start at 1.
    g.w_name = maybe(2, static_cast<int64_t>(r(3) % static_cast<uint64_t>(players_)) + 1);
    g.b_name = maybe(3, static_cast<int64_t>(r(4) % static_cast<uint64_t>(players_)) + 1);
    g.event_name = maybe(4, static_cast<int64_t>(r(5) % static_cast<uint64_t>(events_)) + 1);
    g.site_name = maybe(5, static_cast<int64_t>(r(6) % static_cast<uint64_t>(sites_)) + 1);
    g.rasmer = maybe(6, static_cast<int64_t>(r(7) % 2000000) - 1000);
    g.data = maybe(7, 19900101 + static_cast<int64_t>(r(8) % 350000));
    g.result = maybe(8, static_cast<int64_t>(r(9) % 4));
    g.rnd = maybe(9, static_cast<int64_t>(r(10) % 20));
    g.info = maybe(10, static_cast<int64_t>(r(11) % 256));

    if (r(12) % 3 == 0) {
        std::string c;
        const int words = 2 + static_cast<int>(r(13) % 30);
        for (int w = 0; w < words; ++w) {
            if (w) c += ' ';
            c += kCommentWords[Mix(u, 200 + static_cast<uint64_t>(w)) % std::size(kCommentWords)];
        }
        g.kom_name = c;
    }

    // Rolls 0 to 39 of 2000 leave the BLOB null, unless the game was drawn as large, which
    // overrides the roll.
    const uint64_t sizeRoll = r(14) % 2000;
    const bool large = r(17) % 1000 < static_cast<uint64_t>(largeBlobsPerMille_);
    if (large || sizeRoll >= 40) {  // 2 % null
        size_t size;
        // From 131072 bytes up to one byte short of 384 KiB.
        if (large) size = 128 * 1024 + r(15) % (256 * 1024);
        else if (sizeRoll == 1999) size = 100000 + r(15) % 100000;                   // one in 2000 over 100 KB
        else if (sizeRoll >= 1900) size = 2000 + r(15) % 6000;                  // 5 % several KB
        else size = 100 + r(15) % 800;                                           // most a few hundred bytes
        std::vector<uint8_t> pos(size);
        // Moves: pairs of squares (0..63) with some repetition, as game records have.
        uint64_t x = r(16);
        // One 64-bit value supplies eight bytes, lowest first, and the mask keeps each within 0 to
        // 63. At k = 8 the value is mixed again.
        for (size_t k = 0; k < size; ++k) {
            if (k % 8 == 0) x = SplitMix(x);
            pos[k] = static_cast<uint8_t>((x >> ((k % 8) * 8)) & 63);
        }
        g.pos_mas = std::move(pos);
    }
    return g;
}

NameRow GameGenerator::Name(const char* const* stems, size_t stemCount, int64_t i, uint64_t salt) const {
    // The salt differs per table, so equal indexes in two tables draw their stems independently.
    const uint64_t pick = Mix(static_cast<uint64_t>(i), salt) % stemCount;
    return {i + 1, std::string(stems[pick]) + " " + std::to_string(i + 1)};  // the number keeps names unique
}

NameRow GameGenerator::Player(int64_t i) const { return Name(kPlayerStems, std::size(kPlayerStems), i, 1001); }
NameRow GameGenerator::Event(int64_t i) const { return Name(kEventStems, std::size(kEventStems), i, 1002); }
NameRow GameGenerator::Site(int64_t i) const { return Name(kSiteStems, std::size(kSiteStems), i, 1003); }

void InsertMobileRows(const GameGenerator& gen, sqlite3* db, int64_t commitEvery) {
    int64_t pending = 0;
    auto rowStored = [&] {
        // The count runs on across all four tables. With commitEvery at 1000, 2500 rows commit
        // after 1000 and 2000, and the last 500 stay in the open transaction for the caller to
        // commit. The zero test comes first, which also avoids a modulo by zero.
        if (commitEvery > 0 && ++pending % commitEvery == 0) ExecSql(db, "COMMIT; BEGIN");
    };
    {
        SqliteStatement insert(db,
                               "INSERT INTO BParty (nomer, w_name, b_name, Event_name, Site_name, Pos_mas, "
                               "Kom_name, rasmer, data, result, rnd, info) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
        auto bindInt = [&](int p, const std::optional<int64_t>& v) {
            if (v) sqlite3_bind_int64(insert.get(), p, *v);
            else sqlite3_bind_null(insert.get(), p);
        };
        for (int64_t i = 0; i < gen.Games(); ++i) {
            const GameRow g = gen.Game(i);
            insert.Reset();
            bindInt(1, g.nomer);
            bindInt(2, g.w_name);
            bindInt(3, g.b_name);
            bindInt(4, g.event_name);
            bindInt(5, g.site_name);
            // SQLITE_STATIC makes SQLite read the bytes in place, so `g` must stay alive and
            // unchanged until Step has run.
            if (g.pos_mas) sqlite3_bind_blob64(insert.get(), 6, g.pos_mas->data(), g.pos_mas->size(), SQLITE_STATIC);
            if (g.kom_name) sqlite3_bind_text(insert.get(), 7, g.kom_name->c_str(), -1, SQLITE_STATIC);
            bindInt(8, g.rasmer);
            bindInt(9, g.data);
            bindInt(10, g.result);
            bindInt(11, g.rnd);
            bindInt(12, g.info);
            insert.Step();
            rowStored();
        }
    }
    auto names = [&](const char* table, int64_t count, NameRow (GameGenerator::*row)(int64_t) const) {
        SqliteStatement insert(db, std::string("INSERT INTO ") + table + " (Code, Name) VALUES (?, ?)");
        for (int64_t i = 0; i < count; ++i) {
            const NameRow n = (gen.*row)(i);
            insert.Reset();
            sqlite3_bind_int64(insert.get(), 1, n.code);
            sqlite3_bind_text(insert.get(), 2, n.name.c_str(), -1, SQLITE_TRANSIENT);
            insert.Step();
            rowStored();
        }
    };
    names("P_name", gen.Players(), &GameGenerator::Player);
    names("Event", gen.Events(), &GameGenerator::Event);
    names("Site", gen.Sites(), &GameGenerator::Site);
}

void WriteMobileDatabase(const GameGenerator& gen, const std::string& path) {
    schema::WriteEmptyMobileFile(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    try {
        // SQLite does not allow the synchronous setting to change inside a transaction, so it
        // comes before BEGIN. Turning it off trades durability on power loss for speed.
        ExecSql(db, "PRAGMA synchronous = OFF; BEGIN");
        InsertMobileRows(gen, db);
        ExecSql(db, "COMMIT");
    } catch (...) {
        // Closing without the COMMIT rolls the transaction back, so a failed run leaves none of
        // its rows in the file.
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

}  // namespace baselift::bench
