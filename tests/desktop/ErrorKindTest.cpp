// Errors keep their kind and native code on the way from the engine through
// the cursor, the dataset and the desktop store: a record refused by the
// table is told from a failing disk without reading message texts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "desktop/EngineDesktopStore.h"
#include "engine/components/NEVEngineError.h"
#include "mobile/MobileStore.h"
#include "mobile/MobileTemplate.h"
#include "tests/engine/components/ComponentsTestSupport.h"

namespace {

using baselift::FieldValue;
using platform::ErrorKind;

struct Caught {
    ErrorKind kind = ErrorKind::Failure;
    int32_t native = 0;
    int osError = 0;
    std::string message;
};

Caught CatchOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        const auto* engine = dynamic_cast<const ENEVEngineError*>(&e);
        return {platform::KindOf(e), engine ? engine->NativeError() : 0, platform::OSErrorOf(e),
                platform::MessageWithDetail(e)};
    }
    ADD_FAILURE() << "nothing was raised";
    return {};
}

void PostPlayer(baselift::RecordCursor& players, int64_t code, const std::u16string& name) {
    players.Append();
    players.SetValue("code", FieldValue::Integer(code));
    players.SetValue("name", FieldValue::Text(name));
    players.Post();
}

TEST(ErrorKinds, RejectionsAndWriteFailuresReachTheStoresCallerAsDifferentKinds) {
    testing_support::TemplateFile file;
    baselift::EngineDesktopStore store;
    store.SetFileName(file.Path());
    store.Open();
    auto& players = store.OpenTable("p_name", "IndexCode");
    PostPlayer(players, 1, u"Иванов");

    // A unique key: refused by the table's constraint, with the constraint's own code.
    const Caught duplicate = CatchOf([&] { PostPlayer(players, 1, u"Петров"); });
    players.Cancel();
    EXPECT_EQ(duplicate.kind, ErrorKind::Rejected) << duplicate.message;
    EXPECT_TRUE(duplicate.native == 30319 || duplicate.native == 30320) << duplicate.message;
    EXPECT_NE(duplicate.message.find("Nevorate Engine Error # -8"), std::string::npos) << duplicate.message;

    // A value its field cannot hold.
    const Caught range = CatchOf([&] { PostPlayer(players, 70000, u"Сидоров"); });
    players.Cancel();
    EXPECT_EQ(range.kind, ErrorKind::OutOfRange) << range.message;

    // The file may not grow any more: a write failure with the system's reason.
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto size = std::filesystem::file_size(file.Path());
    rlimit limit{static_cast<rlim_t>(size + 16 * 1024), saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
    const Caught full = CatchOf([&] {
        for (int64_t code = 2; code < 32000; ++code) {
            std::u16string name = u"Игрок с длинным именем " + std::u16string(60, u'ж');
            for (char c : std::to_string(code)) name += char16_t(c);
            PostPlayer(players, code, name);
        }
    });
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &before, nullptr);
    EXPECT_EQ(full.kind, ErrorKind::IO) << full.message;
    EXPECT_EQ(full.osError, EFBIG) << full.message;
    EXPECT_NE(full.message.find("File too large"), std::string::npos) << full.message;
    EXPECT_NE(full.message.find(file.Path()), std::string::npos) << full.message;
    try {
        store.Close();
    } catch (const std::exception&) {
    }
}

TEST(ErrorKinds, TheMobileStoreClassifiesSqlitesResults) {
    testing_support::TempDir dir;
    const std::string path = dir.File("m.bbpn");
    schema::WriteEmptyMobileFile(path);
    baselift::MobileStore store;
    store.SetDatabasePath(path);
    store.Open();
    auto& players = store.OpenTable("p_name");
    PostPlayer(players, 1, u"Иванов");
    const Caught duplicate = CatchOf([&] { PostPlayer(players, 1, u"Иванов"); });
    players.Cancel();
    EXPECT_EQ(duplicate.kind, ErrorKind::Rejected) << duplicate.message;
    store.Close();

    // A missing source is not created by a read-only store.
    baselift::MobileStore source;
    source.SetDatabasePath(dir.File("none.bbpn"));
    source.SetReadOnly(true);
    const Caught missing = CatchOf([&] { source.Open(); });
    EXPECT_EQ(missing.kind, ErrorKind::IO) << missing.message;
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.bbpn")));

    // Not a database at all.
    testing_support::WriteAll(dir.File("junk.bbpn"), std::string(4096, 'j'));
    source.SetDatabasePath(dir.File("junk.bbpn"));
    const Caught junk = CatchOf([&] { source.Open(); });
    EXPECT_EQ(junk.kind, ErrorKind::Damaged) << junk.message;
}

}  // namespace
