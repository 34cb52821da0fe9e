// source_read_bench FILE [ROUNDS]: the read side of a conversion to the
// mobile edition alone. Walks the games of the desktop file FILE in the
// order the job copies them (IndexNomer) and reads every field and the BLOB
// as the job does, into values that are then dropped; no destination is
// written. Prints the best round's time per game, so that a change to the
// engine's read path or the cursor is measured without SQLite's insert
// cost around it. Asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "desktop/DesktopStoreFactory.h"
#include "job/RecordCursor.h"

using namespace baselift;

namespace {

// The job's game fields and its BLOB, in the order it reads them.
constexpr const char* kFields[] = {"nomer", "w_name", "b_name", "event_name", "site_name", "data",
                                   "rnd",   "result", "info",   "rasmer",     "kom_name", "pos_mas"};

// One walk over the games; returns the games read and adds up what was read
// into `checksum`, so that no read can be left out by the compiler.
int64_t ReadAllGames(const std::string& file, uint64_t& checksum) {
    auto store = MakeDesktopStore();
    store->SetFileName(file);
    store->OpenForReading();
    RecordCursor& games = store->OpenTable("BParty", "IndexNomer");
    int64_t n = 0;
    for (games.First(); !games.Eof(); games.Next(), ++n) {
        for (const char* field : kFields) {
            const FieldValue v = games.GetValue(field);
            if (v.IsInteger()) checksum += static_cast<uint64_t>(v.AsInteger());
            else if (v.IsText()) checksum += v.AsText().size();
            else if (v.IsBlob()) checksum += v.AsBlob().size();
        }
    }
    store->Close();
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: source_read_bench FILE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::stoi(argv[2])) : 5;
    double best = 0;
    int64_t games = 0;
    uint64_t checksum = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        games = ReadAllGames(argv[1], checksum);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (r == 0 || s < best) best = s;
    }
    std::printf("games %lld  best of %d: %.3f s  %.3f us/game  (checksum %llu)\n", static_cast<long long>(games),
                rounds, best, games ? best * 1e6 / static_cast<double>(games) : 0.0,
                static_cast<unsigned long long>(checksum));
    return 0;
}
