#pragma once
// A desktop store held in memory, for testing the conversion job without the
// engine. Tables keep their rows across Open/Close; WriteEmptyFile empties
// them and leaves a marker file at the path, so that the job sees a file
// there. The three name tables refuse a second record with the same code
// or name, as the desktop file's unique indexes do.

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "job/DesktopStore.h"
#include "mobile/MobileColumn.h"
#include "platform/ErrorKind.h"
#include "platform/NameFolding.h"

namespace testing_support {

using baselift::FieldValue;
using Row = std::map<std::string, FieldValue>;  // field name key -> value

// The key of a name by the one "same name" rule, so that the fake finds
// tables and fields exactly as the real stores do.
inline std::string Lower(std::string_view s) { return platform::Utf8NameKey(s); }

struct MemoryTable {
    std::vector<Row> rows;
    std::vector<std::string> uniqueFields;  // name keys
    // The nth Post into the table fails with a write error (ENOSPC), 0 = none.
    int failPostNumber = 0;
    int posts = 0;
};

class MemoryCursor : public baselift::RecordCursor {
public:
    MemoryCursor(MemoryTable& table, std::string indexField) : table_(table), index_(std::move(indexField)) {
        Reorder();
        First();
    }

    void First() override { pos_ = 0; }
    void Next() override {
        if (pos_ < order_.size()) ++pos_;
    }
    bool Eof() const override { return pos_ >= order_.size(); }
    void Last() override { pos_ = order_.empty() ? 0 : order_.size() - 1; }
    int64_t RecNo() const override { return order_.empty() ? 0 : static_cast<int64_t>(std::min(pos_ + 1, order_.size())); }
    int64_t RecordCount() override { return static_cast<int64_t>(table_.rows.size()); }

    void Append() override {
        appending_ = true;
        pending_.clear();
    }
    void Post() override {
        if (!appending_) throw std::runtime_error("not in insert mode");
        if (++table_.posts == table_.failPostNumber)
            throw platform::KindedError("Cannot Write to file: No space left on device",
                                        platform::ErrorKind::IO, ENOSPC);
        for (const auto& f : table_.uniqueFields) {
            auto it = pending_.find(f);
            if (it == pending_.end()) continue;
            for (const auto& r : table_.rows) {
                auto other = r.find(f);
                if (other != r.end() && other->second == it->second)
                    throw platform::KindedError("Key violation", platform::ErrorKind::Rejected);
            }
        }
        table_.rows.push_back(pending_);
        appending_ = false;
        Reorder();
    }
    void Cancel() override {
        appending_ = false;
        pending_.clear();
        ++cancels;
    }

    FieldValue GetValue(std::string_view field) override {
        if (Eof()) throw std::runtime_error("at end");
        const Row& r = table_.rows[order_[pos_]];
        auto it = r.find(Lower(field));
        return it == r.end() ? FieldValue() : it->second;
    }
    void SetValue(std::string_view field, const FieldValue& value) override {
        if (!appending_) throw std::runtime_error("not in insert mode");
        if (value.IsNull()) pending_.erase(Lower(field));
        else pending_[Lower(field)] = value;
    }
    void CopyBlob(std::string_view field, baselift::RecordCursor& source) override {
        SetValue(field, source.GetValue(field));
    }
    void SuspendNotifications() override { ++suspended; }
    void ResumeNotifications() override { --suspended; }

    int suspended = 0;
    int cancels = 0;

private:
    // Index order: nulls first, then integers, then texts; ties by insertion.
    void Reorder() {
        order_.resize(table_.rows.size());
        for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
        if (index_.empty()) return;
        auto key = [&](size_t i) {
            auto it = table_.rows[i].find(index_);
            return it == table_.rows[i].end() ? FieldValue() : it->second;
        };
        std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
            FieldValue ka = key(a), kb = key(b);
            if (ka.IsNull() || kb.IsNull()) return ka.IsNull() && !kb.IsNull();
            if (ka.IsInteger() && kb.IsInteger()) return ka.AsInteger() < kb.AsInteger();
            return ka.IsInteger() && !kb.IsInteger();
        });
    }

    MemoryTable& table_;
    std::string index_;
    std::vector<size_t> order_;
    size_t pos_ = 0;
    bool appending_ = false;
    Row pending_;
};

// A file that the job's source check takes for a desktop-edition file: the
// header's signature and size at offset 0, nothing else.
inline void WriteFakeDesktopFile(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot create file '" + path + "'");
    out << "NEV0RATEDATABASE" << '\x4c' << '\0' << "in-memory desktop file";
}

class InMemoryDesktopStore : public baselift::DesktopStore {
public:
    InMemoryDesktopStore() { Reset(); }

    void Reset() {
        tables.clear();
        for (const char* t : {"bparty", "dubl"}) tables[t] = {};
        for (const char* t : {"event", "me_name", "mp_name", "ms_name", "p_name", "site"})
            tables[t] = MemoryTable{{}, {"code", "name"}};
        for (const auto& [table, n] : failPostNumbers) tables[table].failPostNumber = n;
    }

    // Survives WriteEmptyFile: the nth post into a table fails with a write error.
    std::map<std::string, int> failPostNumbers;

    // An error number the next WriteEmptyFile fails with (a folder or a
    // device that refuses the write), 0 = none.
    int writeEmptyFileError = 0;

    void WriteEmptyFile(const std::string& path) override {
        if (writeEmptyFileError)
            throw platform::KindedError("Cannot create file '" + path + "'", platform::ErrorKind::IO,
                                        std::exchange(writeEmptyFileError, 0));
        WriteFakeDesktopFile(path);
        Reset();
        ++templatesWritten;
    }
    void SetFileName(const std::string& path) override { fileName = path; }
    void SetCommitEvery(int64_t records) override { commitEvery = records; }
    void Open() override {
        if (!std::filesystem::exists(fileName))
            throw std::runtime_error("Database file '" + fileName + "' does not exist");
        open = true;
        openedForReading = false;
    }
    // While set, opening the file as a source fails as a damaged file does.
    bool damagedSource = false;
    // Once, as the file is opened as a source (where the engine asks its questions).
    std::function<void()> whileOpeningSource;

    void OpenForReading() override {
        if (whileOpeningSource) std::exchange(whileOpeningSource, nullptr)();
        if (damagedSource)
            throw platform::KindedError("Invalid page type in '" + fileName + "'", platform::ErrorKind::Damaged);
        Open();
        openedForReading = true;
    }
    void Close() override {
        cursorsByTable.clear();
        cursors.clear();
        open = false;
        ++closes;
    }
    baselift::RecordCursor& OpenTable(std::string_view name, std::string_view index) override {
        if (!open) throw std::runtime_error("not connected");
        auto it = tables.find(Lower(name));
        if (it == tables.end()) throw std::runtime_error("Table '" + std::string(name) + "' does not exist.");
        std::string field;
        if (Lower(index) == "indexnomer") field = "nomer";
        else if (Lower(index) == "indexcode") field = "code";
        cursors.push_back(std::make_unique<MemoryCursor>(it->second, field));
        cursorsByTable[Lower(name)] = cursors.back().get();
        return *cursors.back();
    }

    std::map<std::string, MemoryTable> tables;
    std::vector<std::unique_ptr<MemoryCursor>> cursors;
    std::map<std::string, MemoryCursor*> cursorsByTable;
    std::string fileName;
    bool open = false;
    bool openedForReading = false;  // the last open was OpenForReading
    int templatesWritten = 0;
    int64_t commitEvery = 0;
    int closes = 0;
};

}  // namespace testing_support
