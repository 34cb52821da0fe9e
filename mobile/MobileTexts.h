#pragma once
// Every text the mobile store words for the user about a file (UTF-8,
// Russian, as the job's). SQLite's own texts follow them as SQLite gives
// them; names from the file keep their line breaks escaped.

#include <string>

#include "mobile/MobileSchemaCheck.h"
#include "platform/TerminalText.h"

namespace baselift::mobile_texts {

inline std::string Quoted(const std::string& text) { return "\"" + platform::OneLine(text) + "\""; }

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

}  // namespace baselift::mobile_texts
