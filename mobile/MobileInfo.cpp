#include "mobile/MobileInfo.h"

#include <stdexcept>
#include <string>

#include "mobile/MobileInspection.h"
#include "platform/Console.h"
#include "platform/TerminalText.h"

namespace baselift::cli {
namespace {

// A prepared statement with one text parameter, finalized on every path.
class Query {
public:
    Query(sqlite3* db, const char* sql, const std::string& parameter) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK ||
            sqlite3_bind_text(stmt_, 1, parameter.data(), static_cast<int>(parameter.size()), SQLITE_TRANSIENT) !=
                SQLITE_OK)
            Fail();
    }
    ~Query() { sqlite3_finalize(stmt_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Returns true while a row is ready and false at the end. Any other result throws, so a loop
    // over Step cannot mistake a failure halfway for the end of the rows.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) Fail();
        return false;
    }
    // A NULL column becomes an empty string. The text is fetched before its byte count because the
    // fetch may convert the value, and the count must describe the converted form.
    std::string Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
    }
    int64_t Integer(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
    // The message belongs to the connection, not the statement, so call this directly after the
    // failing call, before another call on db_ replaces it.
    [[noreturn]] void Fail() const { throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db_)); }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A declared type "STRING (150)" as the type "STRING" and the size 150; a
// type without a size in parentheses has size 0.
Json FieldJson(const std::string& name, const std::string& declared) {
    std::string type = declared;
    int64_t size = 0;
    const size_t open = declared.find('(');
    // Finding a parenthesis proves the string is not empty, so back() is valid here.
    if (open != std::string::npos && declared.back() == ')') {
        try {
            // stoll stops at the first character that is not part of the number: "150)" gives 150,
            // and "DECIMAL(10,2)" gives size 10, dropping the 2. Text with no leading number, or
            // one out of range, throws and leaves size 0, yet the parentheses are still cut from
            // the type.
            size = std::stoll(declared.substr(open + 1));
        } catch (const std::exception&) {
            size = 0;
        }
        type = declared.substr(0, open);
        while (!type.empty() && type.back() == ' ') type.pop_back();
    }
    return {{"name", name}, {"type", type}, {"size", size}};
}

Json Fields(sqlite3* db, const std::string& table) {
    Json fields = Json::array();
    Query q(db, "SELECT name, type FROM pragma_table_info(?1) ORDER BY cid", table);
    while (q.Step()) fields.push_back(FieldJson(q.Text(0), q.Text(1)));
    return fields;
}

Json Indexes(sqlite3* db, const std::string& table) {
    Json indexes = Json::array();
    // In creation order, as the schema lists them.
    Query list(db,
               "SELECT l.name, l.\"unique\" FROM pragma_index_list(?1) AS l "
               "JOIN sqlite_schema AS s ON s.type = 'index' AND s.name = l.name ORDER BY s.rowid",
               table);
    while (list.Step()) {
        const std::string name = list.Text(0);
        Json columns = Json::array();
        // A second statement runs for each index while the outer one stays on its row, so
        // list.Integer(1) below still reads the current index. A key part that is an expression
        // has no name and comes out as an empty string.
        Query info(db, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno", name);
        while (info.Step()) columns.push_back(info.Text(0));
        indexes.push_back({{"name", name}, {"columns", columns}, {"unique", list.Integer(1) != 0}});
    }
    return indexes;
}

}  // namespace

Json MobileInfoJson(sqlite3* db) {
    const MobileFileInfo info = InspectMobileFile(db);
    Json tables = Json::array();
    for (const MobileTableInfo& t : info.tables)
        tables.push_back(
            {{"name", t.name}, {"records", t.records}, {"fields", Fields(db, t.name)}, {"indexes", Indexes(db, t.name)}});
    return {{"edition", "mobile"},
            {"header",
             {{"page_size", info.pageSize},
              {"page_count", info.pageCount},
              {"free_pages", info.freePages},
              {"encoding", info.encoding},
              {"user_version", info.userVersion},
              {"application_id", info.applicationId}}},
            {"tables", tables}};
}

void PrintMobileInfo(sqlite3* db, std::FILE* out) {
    const Json j = MobileInfoJson(db);
    const Json& h = j["header"];
    // The whole report is gathered in one string and written at the end, so an exception on the
    // way leaves no partial output. Strings that come from the file pass through TerminalSafe
    // before they join it.
    std::string text = "edition: mobile\npage size: " + JsonText(h["page_size"]) + "\npages: " +
                       JsonText(h["page_count"]) + " (" + JsonText(h["free_pages"]) + " free)\nencoding: " +
                       platform::TerminalSafe(h["encoding"].get<std::string>()) + "\ntables:\n";
    for (const Json& t : j["tables"]) {
        text += "  " + platform::TerminalSafe(t["name"].get<std::string>()) + "  " + JsonText(t["records"]) + " records\n";
        for (const Json& f : t["fields"]) {
            text += "      field " + platform::TerminalSafe(f["name"].get<std::string>()) + " " +
                    platform::TerminalSafe(f["type"].get<std::string>());
            // Size 0 stands for no size and is not shown; a column declared "STRING (150)" prints
            // as "STRING(150)".
            if (f["size"].get<int64_t>() != 0) text.append("(").append(JsonText(f["size"])).append(")");
            text += "\n";
        }
        for (const Json& x : t["indexes"]) {
            std::string columns;
            for (const Json& c : x["columns"]) columns += (columns.empty() ? "" : ", ") + platform::TerminalSafe(c.get<std::string>());
            text += "      index " + platform::TerminalSafe(x["name"].get<std::string>()) + " (" + columns + ")" +
                    (x["unique"].get<bool>() ? " unique" : "") + "\n";
        }
    }
    platform::WriteText(out, text);
}

}  // namespace baselift::cli
