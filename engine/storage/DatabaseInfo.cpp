/*
 * Collects the facts of a desktop database into a plain struct and renders that struct as JSON
 * text. Reading connects a session through the database data object and copies values out of the
 * live header and table list, so the result stays usable after the session has ended. Rendering
 * needs no database: it builds the text by hand in a fixed key order, passing strings through
 * NEVJsonString for quoting and escaping.
 */
#include "engine/storage/DatabaseInfo.h"

#include <charconv>
#include <cstdio>

#include "engine/storage/DiskDatabaseData.h"
#include "platform/AnsiCodePage.h"

namespace {

std::string JsonNumber(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);  // shortest round-trip form
    return std::string(buffer, result.ptr);
}

// Disconnects the session on every path.
struct ConnectedSession {
    // Held by reference, so the data object must be declared before the guard and outlive it.
    TNEVDiskDatabaseData& data;
    TNEVDatabaseSession session;
    // If connecting throws, the destructor does not run and no disconnect is attempted for a
    // session that was never connected.
    explicit ConnectedSession(TNEVDiskDatabaseData& d) : data(d) { data.ConnectSession(session); }
    ~ConnectedSession() {
        // Destructors are noexcept by default, so an exception leaving this one would end the
        // process; a failed disconnect is therefore dropped.
        try {
            data.DisconnectSession(session);
        } catch (...) {
        }
    }
};

}  // namespace

std::string NEVJsonString(const std::string& utf8) {
    std::string out = "\"";
    // The unsigned type matters: as signed chars, bytes from 0x80 up would be negative, pass the
    // test against 0x20 and be escaped. As it is they are copied unchanged, which keeps multi-byte
    // UTF-8 sequences whole.
    for (const unsigned char c : utf8) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

TNEVDesktopDatabaseInfo NEVReadDesktopDatabaseInfo(const std::string& path, platform::FileSystem& fileSystem) {
    return NEVReadDesktopDatabaseInfo(path, TNEVPassword(), fileSystem);
}

TNEVDesktopDatabaseInfo NEVReadDesktopDatabaseInfo(const std::string& path, const TNEVPassword& password,
                                                   platform::FileSystem& fileSystem) {
    TNEVDiskDatabaseData data(path, fileSystem);
    // Read-only mode and password are set before the guard connects the session. The page manager
    // and its header are used only after that.
    data.SetReadOnly(true);
    data.SetPassword(password);
    ConnectedSession connection(data);
    TNEVDiskPageManager& pm = *data.PageManager();
    // A reference into the page manager, not a copy, so the fields are copied into info while the
    // session is still connected.
    const TNEVDBHeader& h = *pm.DBHeader();

    TNEVDesktopDatabaseInfo info;
    info.FileName = path;
    info.HeaderOffset = pm.OffsetToDBHeader();
    info.Version = h.Version;
    info.PageSize = h.PageSize;
    info.PageCountInExtent = h.PageCountInExtent;
    info.TotalPageCount = h.TotalPageCount;
    info.LastUsedPageNo = h.LastUsedPageNo;
    info.State = h.State;
    info.WriteChangesState = h.WriteChangesState;
    info.Encrypted = h.Encrypted != 0;
    info.LastObjectID = pm.ReadLastObjectID();
    info.MaxSessionCount = data.MaxSessionCount();
    info.RepairNeeded = data.RepairNeeded();
    for (const TNEVTableListEntry& entry : data.TableListFile()->Entries()) {
        TNEVDesktopTableInfo table;
        // Table names are stored in the ANSI code page, and the conversion to UTF-8 goes through
        // UTF-16.
        table.Name = platform::Utf16ToUtf8(platform::AnsiToUtf16(entry.TableName));
        table.TableID = entry.TableID;
        table.MetaDataFilePageNo = entry.MetaDataFilePageNo;
        table.MostUpdatedFilePageNo = entry.MostUpdatedFilePageNo;
        table.LocksFilePageNo = entry.LocksFilePageNo;
        info.Tables.push_back(std::move(table));
    }
    return info;
}

std::string NEVDesktopDatabaseInfoToJson(const TNEVDesktopDatabaseInfo& info) {
    // Only the name is quoted here; value must already be valid JSON text, so a string has to pass
    // through NEVJsonString first.
    auto field = [](const char* name, const std::string& value) { return NEVJsonString(name) + ": " + value; };
    // int64_t holds every integer field passed here without loss, from the one-byte
    // WriteChangesState to the 64-bit HeaderOffset.
    auto number = [](int64_t value) { return std::to_string(value); };
    auto boolean = [](bool value) { return std::string(value ? "true" : "false"); };

    std::string json = "{";
    json += field("edition", NEVJsonString("desktop"));
    json += ", \"header\": {";
    json += field("version", JsonNumber(info.Version)) + ", ";
    json += field("page_size", number(info.PageSize)) + ", ";
    json += field("page_count_in_extent", number(info.PageCountInExtent)) + ", ";
    json += field("total_page_count", number(info.TotalPageCount)) + ", ";
    json += field("last_used_page_no", number(info.LastUsedPageNo)) + ", ";
    json += field("state", number(info.State)) + ", ";
    json += field("write_changes_state", number(info.WriteChangesState)) + ", ";
    json += field("encrypted", boolean(info.Encrypted)) + ", ";
    json += field("last_object_id", number(info.LastObjectID)) + ", ";
    json += field("header_offset", number(info.HeaderOffset)) + ", ";
    json += field("max_session_count", number(info.MaxSessionCount)) + ", ";
    json += field("repair_needed", boolean(info.RepairNeeded)) + "}, \"tables\": [";
    for (size_t i = 0; i < info.Tables.size(); ++i) {
        const TNEVDesktopTableInfo& t = info.Tables[i];
        // The separator precedes each entry but the first, so an empty table list gives [] and no
        // comma trails.
        if (i > 0) json += ", ";
        json += '{';
        json += field("name", NEVJsonString(t.Name)) + ", " + field("id", number(t.TableID)) + ", " +
                field("metadata_file_page", number(t.MetaDataFilePageNo)) + ", " +
                field("most_updated_file_page", number(t.MostUpdatedFilePageNo)) + ", " +
                field("locks_file_page", number(t.LocksFilePageNo)) + "}";
    }
    return json + "]}";
}
