#pragma once
// Every text the mobile store words for the user about a file (UTF-8,
// Russian, as the job's). SQLite's own texts follow them as SQLite gives
// them; names from the file keep their line breaks escaped.

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "mobile/MobileColumn.h"
#include "mobile/MobileSchemaCheck.h"
#include "platform/TerminalText.h"

namespace baselift::mobile_texts {

// Appended piece by piece: GCC 12 warns (-Wrestrict, falsely) on a literal
// prepended to a temporary.
inline std::string Quoted(const std::string& text) {
    std::string quoted(1, '"');
    quoted += platform::OneLine(text);
    quoted += '"';
    return quoted;
}

// One difference from the edition's schema, in words.
inline std::string DifferenceText(const SchemaDifference& d) {
    const std::string table = "таблица " + platform::OneLine(d.table);
    switch (d.kind) {
        case SchemaDifference::Kind::MissingTable: return "в нём нет таблицы " + platform::OneLine(d.table);
        case SchemaDifference::Kind::NotATable:
            return table + " — не таблица, а " + (d.type == "view" ? std::string("представление (view)")
                                                   : d.type == "virtual table" ? std::string("виртуальная таблица")
                                                                               : platform::OneLine(d.type));
        case SchemaDifference::Kind::Generated:
            return "у таблицы " + platform::OneLine(d.table) + " есть вычисляемый столбец " + platform::OneLine(d.column);
        case SchemaDifference::Kind::ForeignColumn:
            return "у таблицы " + platform::OneLine(d.table) + " есть столбец " + platform::OneLine(d.column) +
                   ", которого в мобильной версии нет";
        case SchemaDifference::Kind::MissingColumn:
            return "у таблицы " + platform::OneLine(d.table) + " нет столбца " + platform::OneLine(d.column);
    }
    return d.text;
}

// A file whose tables are not the edition's: ""g.bbpn" — не база мобильной
// версии: таблица BParty — не таблица, а представление (view) (и ещё различий: 2)".
inline std::string NotMobileDatabase(const std::string& path, const SchemaDifference& first, size_t more) {
    std::string text = Quoted(path) + " — не база мобильной версии: " + DifferenceText(first);
    if (more > 0) text += " (и ещё различий: " + std::to_string(more) + ")";
    return text;
}

// A table read whose column is computed on every read.
inline std::string GeneratedColumnNotRead(const std::string& table, const std::string& column) {
    return "у таблицы " + platform::OneLine(table) + " есть вычисляемый столбец " + platform::OneLine(column) +
           ": его значения вычисляются при каждом чтении, и он не читается";
}

// A journal of an unfinished change beside a file opened read-only; SQLite's
// text follows in parentheses.
inline std::string LeftoverJournal(const std::string& path, const std::string& journal, const std::string& sqlite) {
    return "рядом с " + Quoted(path) + " лежит журнал " + Quoted(journal) +
           " незаконченного изменения; файл оставлен как есть. Откройте его в программе, которая его записала, "
           "или удалите журнал, если он не от этого файла (" + sqlite + ")";
}

// A damaged file, after SQLite refused it: ""x.bbpn" повреждён (database disk image is malformed, SQLite result code 11)".
inline std::string Damaged(const std::string& path, const std::string& sqlite) {
    return Quoted(path) + " повреждён: SQLite не может его прочитать (" + sqlite + ")";
}

// The empty file of the edition could not be written; SQLite's text and
// code follow in parentheses.
inline std::string EmptyFileNotWritten(const std::string& path, const std::string& sqlite) {
    return "не удаётся записать пустую базу мобильной версии в " + Quoted(path) + " (" + sqlite + ")";
}

// In the place of SQLite's text: a statement the work limits stopped
// (SqliteWorkLimits.h), and what a failed write most likely means when
// SQLite kept no system error.
inline constexpr const char* kStatementStopped =
    "запрос к файлу шёл гораздо дольше, чем заняло бы чтение всех его строк, и был остановлен (файл, возможно, "
    "составлен нарочно)";
inline constexpr const char* kWriteFailedDiskFull = "файл не удалось записать: возможно, диск заполнен";

// ---- Values a column cannot give or take ----
// Where the value is: "таблица BParty, столбец nomer (CARDINAL), запись 2: "
// (no record for one being written: the job names that one).
inline std::string ValueAt(const std::string& table, const std::string& column, const std::string& type,
                           int64_t record) {
    return "таблица " + platform::OneLine(table) + ", столбец " + platform::OneLine(column) + " (" +
           platform::OneLine(type) + ")" + (record > 0 ? ", запись " + std::to_string(record) : std::string()) + ": ";
}
// A BLOB read or written in pieces: "таблица BParty, столбец Pos_mas, запись 3 (rowid 3)".
inline std::string BlobAt(const std::string& table, const std::string& column, int64_t record, int64_t rowid) {
    return "таблица " + platform::OneLine(table) + ", столбец " + platform::OneLine(column) +
           (record > 0 ? ", запись " + std::to_string(record) : std::string()) + " (rowid " + std::to_string(rowid) +
           ")";
}
// What a value of SQLite's storage class `type` is, in words.
inline const char* StorageClassWords(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "целое число";
        case SQLITE_FLOAT: return "дробное число";
        case SQLITE_TEXT: return "текст";
        case SQLITE_BLOB: return "двоичное значение (BLOB)";
        default: return "пустое значение";
    }
}
// What a column of kind `kind` holds, in words.
inline const char* ColumnValueWords(ColumnKind kind) {
    switch (kind) {
        case ColumnKind::Word:
        case ColumnKind::Byte:
        case ColumnKind::BigInteger: return "целое число";
        case ColumnKind::Text:
        case ColumnKind::Memo: return "текст";
        case ColumnKind::Blob: return "двоичное значение (BLOB)";
        case ColumnKind::Other: break;
    }
    return "значение другого типа";
}
// A value the file holds that its column cannot: "в нём текст "abc", а должно быть целое число"
// (`shown` is the value's beginning, quoted, or empty for a BLOB).
inline std::string UnexpectedValue(int type, const std::string& shown, ColumnKind kind) {
    std::string text = std::string("в нём ") + StorageClassWords(type);
    if (!shown.empty()) {
        text += ' ';
        text += Quoted(shown);
    }
    return text + ", а должно быть " + ColumnValueWords(kind);
}
// Values a column refuses to take.
inline std::string NotAnInteger(const std::string& text) { return Quoted(text) + " — не целое число"; }
inline std::string OutOfRange(int64_t value, int64_t lo, int64_t hi) {
    return std::to_string(value) + " — вне диапазона столбца, от " + std::to_string(lo) + " до " + std::to_string(hi);
}
inline std::string CannotTake(int type, ColumnKind kind) {
    return std::string(StorageClassWords(type)) + " не записывается в столбец, где должно быть " + ColumnValueWords(kind);
}
// A BLOB read in pieces that changed under the reader (another program wrote the file).
inline constexpr const char* kBlobChanged = "значение BLOB изменилось, пока его читали: файл меняет другая программа";
// A BLOB of the source that gave fewer bytes than its length.
inline constexpr const char* kBlobEndedEarly = "значение BLOB в исходном файле оказалось короче своей длины";

}  // namespace baselift::mobile_texts
