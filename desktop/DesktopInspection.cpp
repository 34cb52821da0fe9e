#include "desktop/DesktopInspection.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/Console.h"
#include "platform/Json.h"
#include "engine/components/NEVDatabase.h"
#include "engine/foundation/NEVTypes.h"
#include "engine/foundation/NEVVariant.h"
#include "engine/storage/DatabaseInfo.h"
#include "engine/storage/DirectAccessFile.h"
#include "engine/storage/DiskDatabaseData.h"
#include "engine/storage/DiskFormat.h"
#include "engine/storage/PageClaims.h"
#include "engine/storage/SystemDirectory.h"
#include "engine/storage/TransactedFile.h"
#include "engine/storage/TableListFile.h"
#include "engine/tables/ConstraintDef.h"
#include "engine/tables/FieldDef.h"
#include "engine/tables/FieldManager.h"
#include "engine/tables/IndexDef.h"
#include "engine/tables/StoredTableIndexes.h"
#include "engine/tables/StoredTable.h"
#include "platform/AnsiCodePage.h"
#include "platform/NameFolding.h"
#include "job/JobTexts.h"
#include "platform/SecretMemory.h"
#include "platform/TerminalText.h"
#include "platform/UnknownName.h"
#include "platform/FilePath.h"

namespace baselift::cli {
namespace {

constexpr int32_t kWrongPasswordCode = 30445;  // "Cannot open database - incorrect password"

// The password as the key is derived from it: in the single-byte code page.
// The cipher is the one the file names.
TNEVPassword CodePagePassword(const std::string& utf8) {
    std::u16string wide = platform::Utf8ToUtf16(utf8);
    std::string codePage = platform::Utf16ToAnsi(wide);
    platform::WipeSecret(wide);
    TNEVPassword password(std::move(codePage), craRijndael_128);
    platform::WipeSecret(codePage);
    return password;
}

// Rethrows `e`; a wrong password when none was given becomes "the file is
// encrypted", the engine's text and code after it in parentheses, as a
// conversion says it.
[[noreturn]] void RefineWrongPassword(const ENEVException& e, const std::string& path, const std::string& password) {
    if (e.NativeError() != kWrongPasswordCode) throw e;
    if (!password.empty()) {
        // Said in the user's words, the engine's text after it; a password
        // the code page cannot hold is told on a line of its own.
        const std::string note = NEVPasswordOutsideCodePageNote(password);
        throw platform::KindedError(texts::WithEngineText(texts::WrongPasswordFor(path), e.what()) +
                                        (note.empty() ? "" : "\n" + note),
                                    platform::ErrorKind::WrongPassword);
    }
    throw platform::KindedError(texts::WithEngineText(texts::EncryptedWithoutPassword(path), e.what()),
                                platform::ErrorKind::WrongPassword);
}

TNEVDesktopDatabaseInfo ReadInfo(const std::string& path, const std::string& password) {
    try {
        return NEVReadDesktopDatabaseInfo(path, CodePagePassword(password));
    } catch (const ENEVException& e) {
        // RefineWrongPassword never returns, which is why no value is returned after the catch.
        RefineWrongPassword(e, path, password);
    }
}

// A desktop file opened read-only as a single-user session, closed on every path.
class ReadOnlyDesktopFile {
public:
    // `password` (UTF-8) opens an encrypted file; without one, an encrypted
    // file is refused as such rather than as a wrong password.
    ReadOnlyDesktopFile(const std::string& path, const std::string& password) : data_(path) {
        // Read-only mode and the password have to be in place before ConnectSession, which opens
        // the file with them.
        data_.SetReadOnly(true);
        data_.SetPassword(CodePagePassword(password));
        try {
            data_.ConnectSession(session_);
        } catch (const ENEVException& e) {
            // When the constructor throws, the destructor does not run, so a session that never
            // connected is not disconnected; the members are still destroyed.
            RefineWrongPassword(e, path, password);
        }
    }
    // An exception leaving a destructor would end the program, so a failed disconnect is dropped
    // here.
    ~ReadOnlyDesktopFile() {
        try {
            data_.DisconnectSession(session_);
        } catch (const std::exception&) {
        }
    }
    // A copy would disconnect the same session a second time.
    ReadOnlyDesktopFile(const ReadOnlyDesktopFile&) = delete;
    ReadOnlyDesktopFile& operator=(const ReadOnlyDesktopFile&) = delete;

    TNEVDiskPageManager& PageManager() { return *data_.PageManager(); }
    TNEVDiskDatabaseData& Data() { return data_; }
    int32_t SessionID() const { return session_.FSessionID; }

    // Opens each table in table-list order; one that cannot be opened ends the whole call with its
    // exception. The results are built on this object's page manager and session, so callers keep
    // this object alive longer than the tables by declaring it first.
    std::vector<std::unique_ptr<TNEVStoredTable>> Tables() {
        std::vector<std::unique_ptr<TNEVStoredTable>> out;
        for (const TNEVTableListEntry& e : data_.TableListFile()->Entries()) {
            out.push_back(std::make_unique<TNEVStoredTable>(*data_.PageManager(), e, session_.FSessionID));
            out.back()->Open();
        }
        return out;
    }

private:
    TNEVDiskDatabaseData data_;
    TNEVDatabaseSession session_;
};

std::string Utf8OfAnsi(const std::string& ansi) { return platform::Utf16ToUtf8(platform::AnsiToUtf16(ansi)); }

// A name from the file as the text listing prints it: control characters
// escaped, so that a crafted name cannot drive the terminal.
std::string ShownName(const std::string& ansi) { return platform::TerminalSafe(Utf8OfAnsi(ansi)); }

// `t` and `listed` must describe the same table: the definitions and the record count come from
// the opened table, the start pages of its internal files from the header listing.
Json TableJson(TNEVStoredTable& t, const TNEVDesktopTableInfo& listed) {
    Json fields = Json::array();
    const TNEVFieldDefs& fieldDefs = t.FieldDefs();
    for (int32_t i = 0; i < fieldDefs.GetCount(); ++i) {
        const TNEVFieldDef& f = fieldDefs.GetFieldDef(i);
        fields.push_back({{"name", Utf8OfAnsi(f.Name())},
                          {"type", AdvancedFieldTypeName(f.AdvancedFieldType())},
                          {"size", f.FieldSize()}});
    }
    Json indexes = Json::array();
    const TNEVIndexDefs& indexDefs = t.IndexDefs();
    for (int32_t i = 0; i < indexDefs.GetCount(); ++i) {
        const TNEVIndexDef& x = indexDefs.GetIndexDef(i);
        Json columns = Json::array();
        for (int32_t c = 0; c < x.ColumnCount(); ++c) columns.push_back(Utf8OfAnsi(x.Column(c).FFieldName));
        indexes.push_back({{"name", Utf8OfAnsi(x.Name())}, {"columns", columns}, {"unique", x.Unique()}});
    }
    Json constraints = Json::array();
    const TNEVConstraintDefs& constraintDefs = t.ConstraintDefs();
    for (int32_t i = 0; i < constraintDefs.GetCount(); ++i) {
        const TNEVConstraintDef& c = constraintDefs.GetConstraintDef(i);
        constraints.push_back({{"name", Utf8OfAnsi(c.Name())}, {"type", NEVConstraintTypeName(c.ConstraintType())}});
    }
    return {{"name", Utf8OfAnsi(t.Name())},
            {"id", t.TableID()},
            {"records", t.RecordCount()},
            {"metadata_file_page", listed.MetaDataFilePageNo},
            {"most_updated_file_page", listed.MostUpdatedFilePageNo},
            {"locks_file_page", listed.LocksFilePageNo},
            {"fields", fields},
            {"indexes", indexes},
            {"constraints", constraints}};
}

Json HeaderJson(const TNEVDesktopDatabaseInfo& info) {
    return {{"version", info.Version},
            {"page_size", info.PageSize},
            {"page_count_in_extent", info.PageCountInExtent},
            {"total_page_count", info.TotalPageCount},
            {"last_used_page_no", info.LastUsedPageNo},
            {"state", info.State},
            {"write_changes_state", info.WriteChangesState},
            {"encrypted", info.Encrypted},
            {"last_object_id", info.LastObjectID},
            {"header_offset", info.HeaderOffset},
            {"max_session_count", info.MaxSessionCount},
            {"repair_needed", info.RepairNeeded}};
}

// One field's value: numbers and logical values as they are, texts decoded
// from their single-byte or UTF-16 form, bytes as bytes.
DumpValue ValueOf(const TNEVVariant& v) {
    // Null is settled first, as an empty DumpValue, so that the conversions below only meet real
    // values.
    if (v.IsNull()) return {};
    const TNEVBaseFieldType type = v.DataType();
    if (IsIntegerType(type)) return DumpValue::OfInteger(v.AsInt64());
    // Currency goes out as a real number, through a double, like the float types.
    if (IsFloatType(type) || type == bftCurrency) return DumpValue::OfReal(v.AsDouble());
    if (type == bftLogical) return DumpValue::OfLogical(v.AsInt64() != 0);
    if (IsWideStringType(type)) return DumpValue::OfText(platform::Utf16ToUtf8(v.AsWideString()));
    // Copied by data size and not up to a terminator, so zero bytes inside the value are kept.
    if (type == bftBytes || type == bftVarBytes)
        return DumpValue::OfBlob(
            std::string(reinterpret_cast<const char*>(v.pData()), static_cast<size_t>(v.DataSize())));
    return DumpValue::OfText(Utf8OfAnsi(v.AsAnsiString()));  // single-byte texts, dates and times as text
}

// A BLOB field's value: memos as text (single-byte or UTF-16), other BLOBs
// as bytes read a piece at a time while the writer writes them, from the
// value that `open` keeps open until the record is written.
DumpValue BlobValueOf(TNEVStoredTableIndexes& indexes, const TNEVFieldDef& field, const uint8_t* record,
                      int32_t fieldNo, const TNEVVariant& reference, std::unique_ptr<TNEVStoredBlobValue>& open) {
    if (reference.IsNull()) return {};
    switch (field.AdvancedFieldType()) {
        case aftMemo:
        case aftFormattedMemo:
        case aftWideMemo:
            break;
        default: {
            open = indexes.OpenBlobValue(record, fieldNo);
            if (!open) return {};
            TNEVStoredBlobValue& value = *open;
            return DumpValue::OfStreamedBlob(value.Size(), [&value](const BlobPieceSink& sink) {
                std::string piece;
                for (int64_t left = value.Size(); left > 0;) {
                    piece.resize(size_t(std::min<int64_t>(left, int64_t(kBlobPieceSize))));
                    value.ReadExact(piece.data(), int64_t(piece.size()));
                    left -= int64_t(piece.size());
                    sink(piece);
                }
            });
        }
    }
    const std::vector<uint8_t> bytes = indexes.ReadBlobValue(record, fieldNo);
    std::string raw(bytes.begin(), bytes.end());
    if (field.AdvancedFieldType() != aftWideMemo) return DumpValue::OfText(Utf8OfAnsi(raw));
    std::u16string wide(raw.size() / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(uint8_t(raw[2 * i]) | (uint8_t(raw[2 * i + 1]) << 8));
    return DumpValue::OfText(platform::Utf16ToUtf8(wide));
}

}  // namespace

void PrintDesktopInfo(const std::string& path, bool json, std::FILE* out, const std::string& password) {
    const TNEVDesktopDatabaseInfo info = ReadInfo(path, password);
    ReadOnlyDesktopFile file(path, password);
    auto tables = file.Tables();
    if (json) {
        Json tableList = Json::array();
        for (size_t i = 0; i < tables.size(); ++i) tableList.push_back(TableJson(*tables[i], info.Tables.at(i)));
        const Json j = {{"edition", "desktop"}, {"header", HeaderJson(info)}, {"tables", tableList}};
        const std::string text = JsonText(j, 2) + "\n";
        platform::WriteText(out, text);
        return;
    }
    platform::PrintTo(out, "edition: desktop\nversion: %.2f\npage size: %u\npages per extent: %u\npages: %d (last used %d)\n"
                      "state: %d\nwrite changes state: %u%s\nencrypted: %s\nlast object id: %d\ntables:\n",
                 info.Version, static_cast<unsigned>(info.PageSize), static_cast<unsigned>(info.PageCountInExtent),
                 info.TotalPageCount, info.LastUsedPageNo, info.State, static_cast<unsigned>(info.WriteChangesState),
                 info.RepairNeeded ? " (needs repair)" : "", info.Encrypted ? "yes" : "no", info.LastObjectID);
    for (auto& t : tables) {
        platform::PrintTo(out, "  %-12s id %-3d %lld records\n", ShownName(t->Name()).c_str(), t->TableID(),
                     static_cast<long long>(t->RecordCount()));
        const TNEVFieldDefs& fields = t->FieldDefs();
        for (int32_t i = 0; i < fields.GetCount(); ++i) {
            const TNEVFieldDef& f = fields.GetFieldDef(i);
            platform::PrintTo(out, "      field %-12s %s", ShownName(f.Name()).c_str(),
                         AdvancedFieldTypeName(f.AdvancedFieldType()));
            if (f.FieldSize()) platform::PrintTo(out, "(%d)", f.FieldSize());
            platform::PrintTo(out, "\n");
        }
        const TNEVIndexDefs& indexes = t->IndexDefs();
        for (int32_t i = 0; i < indexes.GetCount(); ++i) {
            const TNEVIndexDef& x = indexes.GetIndexDef(i);
            std::string cols;
            for (int32_t c = 0; c < x.ColumnCount(); ++c) cols += (c ? ", " : "") + Utf8OfAnsi(x.Column(c).FFieldName);
            platform::PrintTo(out, "      index %-12s (%s)%s\n", ShownName(x.Name()).c_str(), platform::TerminalSafe(cols).c_str(),
                         x.Unique() ? " unique" : "");
        }
        const TNEVConstraintDefs& constraints = t->ConstraintDefs();
        for (int32_t i = 0; i < constraints.GetCount(); ++i) {
            const TNEVConstraintDef& c = constraints.GetConstraintDef(i);
            platform::PrintTo(out, "      constraint %s %s\n", ShownName(c.Name()).c_str(),
                         NEVConstraintTypeName(c.ConstraintType()));
        }
    }
}

void DumpDesktopTable(const std::string& path, const std::string& table, const std::string& index,
                      RecordWriter& writer, const std::string& password) {
    ReadOnlyDesktopFile file(path, password);
    for (auto& t : file.Tables()) {
        // The command line speaks UTF-8, the file's names are single-byte.
        if (!platform::SameUtf8Name(Utf8OfAnsi(t->Name()), table)) continue;
        TNEVStoredTableIndexes indexes(file.PageManager(), *t, file.SessionID());
        // The index is found before anything is written: an unknown one
        // leaves the output empty.
        const int32_t indexID =
            index.empty() ? -1 : indexes.FindIndexByName(platform::Utf16ToAnsi(platform::Utf8ToUtf16(index)));
        if (!index.empty() && indexID == -1) {
            std::vector<std::string> known;
            for (int32_t i = 0; i < t->IndexDefs().GetCount(); ++i)
                known.push_back(Utf8OfAnsi(t->IndexDefs().GetIndexDef(i).Name()));
            throw platform::UnknownNameError(platform::UnknownNameError::Object::Index, index, Utf8OfAnsi(t->Name()),
                                             std::move(known));
        }
        const TNEVFieldDefs& fields = t->FieldDefs();
        std::vector<std::string> names;
        for (int32_t i = 0; i < fields.GetCount(); ++i) names.push_back(Utf8OfAnsi(fields.GetFieldDef(i).Name()));
        writer.Begin(std::move(names));
        std::vector<DumpValue> values(static_cast<size_t>(fields.GetCount()));
        std::vector<std::unique_ptr<TNEVStoredBlobValue>> openBlobs(values.size());
        auto print = [&](const uint8_t* record) {
            for (int32_t i = 0; i < fields.GetCount(); ++i) {
                const TNEVFieldDef& f = fields.GetFieldDef(i);
                TNEVVariant v;
                t->FieldManager().GetFieldValue(record, i, v);
                values[size_t(i)] = IsBlobType(f.AdvancedFieldType())
                                        ? BlobValueOf(indexes, f, record, i, v, openBlobs[size_t(i)])
                                        : ValueOf(v);
            }
            writer.Write(values);
            for (auto& blob : openBlobs) blob.reset();
        };
        if (indexID != -1) {
            indexes.WalkIndex(indexID, [&](const TNEVPageItemID&, const uint8_t* record) {
                print(record);
                return true;
            });
            return;
        }
        std::vector<uint8_t> record;
        TNEVPageItemID id{};
        for (bool more = t->First(record, id); more; more = t->Next(record, id)) print(record.data());
        return;
    }
    std::vector<std::string> known;
    for (auto& t : file.Tables()) known.push_back(Utf8OfAnsi(t->Name()));
    throw platform::UnknownNameError(platform::UnknownNameError::Object::Table, table, {}, std::move(known));
}

// The names come back as the engine holds them, in the single-byte code page and not in UTF-8, so
// a caller that shows them has to convert them.
std::vector<std::pair<std::string, std::vector<std::string>>> DesktopTablesAndIndexes(const std::string& path,
                                                                                const std::string& password) {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    ReadOnlyDesktopFile file(path, password);
    for (auto& t : file.Tables()) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < t->IndexDefs().GetCount(); ++i) names.push_back(t->IndexDefs().GetIndexDef(i).Name());
        out.emplace_back(t->Name(), std::move(names));
    }
    return out;
}

namespace {

std::string TableOwner(const std::string& ansiName) { return "table '" + Utf8OfAnsi(ansiName) + "'"; }

// Claims the chains of the database's own internal files: the system
// directory, the table list and the active sessions list.
void ClaimSystemFiles(ReadOnlyDesktopFile& file, TNEVPageClaims& claims) {
    TNEVDiskDatabaseData& data = file.Data();
    // The owner is set before each walk, since pages are noted under the owner of the moment. The
    // results of ChainPages are not used: walking the chain with the claims attached is what
    // records its pages.
    claims.SetOwner("the system directory");
    TNEVInternalDBTransactedAccessFile(data.PageManager(), ptFileSystemDirectory)
        .ChainPages(file.SessionID(), kNEVSystemDirectoryPageNo);
    claims.SetOwner("the table list");
    TNEVInternalDBTransactedAccessFile(data.PageManager(), ptTableList)
        .ChainPages(file.SessionID(), data.SystemDirectory()->GetFileFirstPageNo(dbftTablesList));
    // The sessions list is read straight from the file, past the page cache.
    claims.SetOwner("the active sessions list");
    TNEVInternalDBDirectAccessFile sessions(data.PageManager(), ptActiveSessionList);
    sessions.OpenFile(data.SystemDirectory()->GetFileFirstPageNo(dbftActiveSessionsList));
    // These reads bypass the page manager's claims, so each page is noted by hand.
    for (const int32_t pageNo : sessions.FilePages()) claims.Note(pageNo);
}

// Claims a table's internal files: metadata and most-updated through the
// page cache, and the locks file, a direct-access file, straight from the
// file like the sessions list: its pages are never encrypted, so the cache,
// which decrypts every page of an encrypted database, cannot read them.
void ClaimTableFiles(ReadOnlyDesktopFile& file, const TNEVTableListEntry& entry, TNEVPageClaims& claims) {
    const std::pair<uint16_t, int32_t> files[] = {{ptTableMetaData, entry.MetaDataFilePageNo},
                                                  {ptTableMostUpdated, entry.MostUpdatedFilePageNo}};
    for (const auto& [type, start] : files)
        if (start != -1) TNEVInternalDBTransactedAccessFile(&file.PageManager(), type).ChainPages(file.SessionID(), start);
    if (entry.LocksFilePageNo == -1) return;
    for (const int32_t pageNo :
         TNEVInternalDBDirectAccessFile(&file.PageManager(), ptTableLocks).ChainPages(entry.LocksFilePageNo))
        claims.Note(pageNo);
}

// Joins names as in a sentence: one owner gives "a", two give "a and b", three give "a, b and c".
std::string JoinOwners(const std::vector<std::string>& owners) {
    std::string text;
    for (size_t i = 0; i < owners.size(); ++i) text += (i == 0 ? "" : i + 1 == owners.size() ? " and " : ", ") + owners[i];
    return text;
}

std::string SignatureText(const char (&signature)[sizeof kNEVPageSignature]) {
    std::string text;
    for (const char c : signature) {
        const auto byte = uint8_t(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            static const char kHex[] = "0123456789abcdef";
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        }
    }
    return text;
}

// Every page a structure reaches, and every free-space-map page, starts
// with the page signature. The header is read straight from the file: it
// is never encrypted.
void CheckSignature(TNEVDiskPageManager& pageManager, int32_t pageNo, const std::string& owner,
                    DesktopCheckReport& report) {
    TNEVDiskPageHeader header{};
    pageManager.ReadPageRegion(&header, pageNo, 0, offsetof(TNEVDiskPageHeader, NextPageNo));
    if (std::memcmp(header.Signature, kNEVPageSignature, sizeof header.Signature) == 0) return;
    const std::string type = header.PageType < ptTableIndex + 1 ? ", a " + NEVPageTypeName(header.PageType) : "";
    report.errors.push_back("page " + std::to_string(pageNo) + " (of " + owner + type + ") has the signature '" +
                            SignatureText(header.Signature) + "' instead of '" +
                            std::string(kNEVPageSignature, sizeof kNEVPageSignature) + "'");
}

// The extent map against the page map, one extent at a time: an extent the
// extent map calls free must have no page in use (a reader that trusts it
// would hand those pages out again), and 2 is never written. An extent
// called full that has a free page only hides that page (lost space).
void CheckExtentEntry(TNEVDatabaseFreeSpaceManager& map, int64_t extent, int32_t firstUsed, int32_t firstFree,
                      int32_t totalPageCount, DesktopCheckReport& report) {
    const int64_t first = extent * map.PageCountInExtent();
    const int64_t last = first + map.PageCountInExtent() - 1;
    const uint8_t entry = map.EAMEntryOfExtent(extent);
    const int64_t group = first / map.EAMPagesAddressed();
    const std::string where = "page " + std::to_string(map.EAMPageNo(group)) + " (the extent map): extent " +
                              std::to_string(extent) + " (pages " + std::to_string(first) + " to " +
                              std::to_string(last) + ")";
    if (entry == 0 && firstUsed != -1)
        report.errors.push_back(where + " is marked free, but the page map marks page " + std::to_string(firstUsed) +
                                " used: the extent map would have it handed out again");
    else if (entry == 2)
        report.errors.push_back(where + " is marked 2, a value the extent map never holds");
    else if (entry == 3 && firstFree != -1 && firstFree < totalPageCount)
        report.warnings.push_back(where + " is marked full, but page " + std::to_string(firstFree) +
                                  " is free (lost space)");
}

// Compares what the structures reach with the free-space map and the header.
// One pass over the pages in order: each page's map bit against its claims,
// each extent's entry against its pages' bits, each claimed or map page's
// signature, and the highest page in use against the header's last used page.
void AccountPages(ReadOnlyDesktopFile& file, const TNEVDesktopDatabaseInfo& info, const TNEVPageClaims& claims,
                  DesktopCheckReport& report) {
    TNEVDatabaseFreeSpaceManager& map = *file.PageManager().FreeSpaceManager();
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(platform::FsPath(info.FileName), sizeError);
    if (sizeError) {
        report.errors.push_back("cannot tell the size of the file: " + sizeError.message());
        return;
    }
    const int64_t fileSize = int64_t(size);
    const int64_t firstPage = file.PageManager().OffsetToFirstPage();
    const int64_t pagesInFile = fileSize < firstPage ? 0 : (fileSize - firstPage) / info.PageSize;
    if (info.TotalPageCount > pagesInFile)
        report.errors.push_back("the header counts " + std::to_string(info.TotalPageCount) + " pages but the file holds " +
                                std::to_string(pagesInFile));
    if (info.LastUsedPageNo >= info.TotalPageCount)
        report.errors.push_back("the header's last used page " + std::to_string(info.LastUsedPageNo) +
                                " lies beyond its page count " + std::to_string(info.TotalPageCount));

    auto namesOf = [&](const std::vector<uint32_t>& owners) {
        std::vector<std::string> text;
        for (const uint32_t owner : owners) text.push_back(claims.OwnerName(owner));
        return JoinOwners(text);
    };
    auto checkClaim = [&](int32_t pageNo, const std::vector<uint32_t>& owners) {
        const std::string page = "page " + std::to_string(pageNo);
        if (owners.size() > 1) report.errors.push_back(page + " is claimed by " + namesOf(owners));
        if (map.IsSystemPage(pageNo))
            report.errors.push_back(page + ", a free-space-map page, is claimed by " + namesOf(owners));
        else if (pageNo >= info.TotalPageCount)
            report.errors.push_back(page + " of " + namesOf(owners) + " lies beyond the page count " +
                                    std::to_string(info.TotalPageCount));
        else if (!map.PFSBitOfPage(pageNo))
            report.errors.push_back(page + " of " + namesOf(owners) +
                                    " is marked free in the free-space map: it would be handed out again");
        if (pageNo < pagesInFile) CheckSignature(file.PageManager(), pageNo, namesOf(owners), report);
    };

    const int32_t mapped = int32_t(std::min<int64_t>(info.TotalPageCount, pagesInFile));
    const int32_t perExtent = std::max(map.PageCountInExtent(), 1);
    int32_t highestUsed = -1;  // the highest page in use that is not a map page
    int32_t extentUsed = -1, extentFree = -1;  // the first used and free page of the current extent
    try {
        claims.ForEachClaim(checkClaim);
        for (int32_t pageNo = 0; pageNo < mapped; ++pageNo) {
            const bool used = map.PFSBitOfPage(pageNo);
            if (map.IsSystemPage(pageNo)) {
                CheckSignature(file.PageManager(), pageNo, "the free-space map", report);
            } else {
                if (used) highestUsed = pageNo;
                if (used && !claims.IsClaimed(pageNo))
                    report.warnings.push_back("page " + std::to_string(pageNo) +
                                              " is marked used but no structure reaches it (lost space)");
            }
            int32_t& firstOfItsKind = used ? extentUsed : extentFree;
            if (firstOfItsKind == -1) firstOfItsKind = pageNo;
            const bool extentEnds = (pageNo + 1) % perExtent == 0 || pageNo + 1 == mapped;
            if (!extentEnds) continue;
            // Pages of the last extent beyond the page count are free.
            if (pageNo + 1 == mapped && (pageNo + 1) % perExtent != 0 && extentFree == -1) extentFree = pageNo + 1;
            CheckExtentEntry(map, pageNo / perExtent, extentUsed, extentFree, info.TotalPageCount, report);
            extentUsed = extentFree = -1;
        }
    } catch (const ENEVException& e) {
        report.errors.push_back("the free-space map: " + std::string(e.what()));
    }
    if (highestUsed > info.LastUsedPageNo)
        report.errors.push_back("the header's last used page is " + std::to_string(info.LastUsedPageNo) + ", but page " +
                                std::to_string(highestUsed) +
                                " is in use: the file's next growth would hand out pages in use");
}

// Detaches the claims from the page manager on every path.
struct ClaimsAttachment {
    TNEVDiskPageManager& PageManager;
    ~ClaimsAttachment() { PageManager.SetPageClaims(nullptr); }
};

}  // namespace

DesktopCheckReport CheckDesktopFileReport(const std::string& path, const std::string& password) {
    DesktopCheckReport report;
    const TNEVDesktopDatabaseInfo info = ReadInfo(path, password);
    if (info.RepairNeeded)
        report.errors.push_back("the file was not closed correctly (write changes state " +
                                std::to_string(info.WriteChangesState) + ", version " + std::to_string(info.Version) +
                                "): it needs repair");
    ReadOnlyDesktopFile file(path, password);
    TNEVPageClaims claims;
    bool complete = true;  // every structure was walked to its end
    {
        file.PageManager().SetPageClaims(&claims);
        const ClaimsAttachment attachment{file.PageManager()};
        try {
            ClaimSystemFiles(file, claims);
        } catch (const ENEVException& e) {
            report.errors.push_back(claims.Owner() + ": " + e.what());
            complete = false;
        }
        for (const TNEVTableListEntry& entry : file.Data().TableListFile()->Entries()) {
            claims.SetOwner(TableOwner(entry.TableName));
            const size_t before = report.errors.size();
            try {
                ClaimTableFiles(file, entry, claims);
                TNEVStoredTable table(file.PageManager(), entry, file.SessionID());
                table.Open();
                TNEVStoredTableIndexes indexes(file.PageManager(), table, file.SessionID());
                indexes.Check(report.errors);
            } catch (const ENEVException& e) {
                report.errors.push_back(claims.Owner() + ": " + e.what());
            }
            if (report.errors.size() != before) complete = false;
        }
    }
    // A structure that could not be walked to its end leaves pages unclaimed
    // that are not lost: only a whole walk tells lost space.
    DesktopCheckReport accounting;
    AccountPages(file, info, claims, accounting);
    report.errors.insert(report.errors.end(), accounting.errors.begin(), accounting.errors.end());
    if (complete) report.warnings = std::move(accounting.warnings);
    return report;
}

// Warnings are dropped, so a file that merely has lost space gives an empty list.
std::vector<std::string> CheckDesktopFile(const std::string& path, const std::string& password) {
    return CheckDesktopFileReport(path, password).errors;
}

}  // namespace baselift::cli
