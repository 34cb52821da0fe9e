#pragma once
// Shared pieces of the component tests: a fresh empty desktop file written
// through the engine's store, and a cursor on one of its tables.

#include <memory>
#include <string>

#include "desktop/EngineDesktopStore.h"
#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVLocalCursor.h"
#include "engine/components/NEVLocalSession.h"
#include "tests/TempDir.h"

namespace testing_support {

// An empty desktop-edition file in a temporary folder.
class TemplateFile {
public:
    TemplateFile() : path_(dir_.File("games.bbp")) {
        baselift::EngineDesktopStore store;
        store.WriteEmptyFile(path_);
    }
    const std::string& Path() const { return path_; }
    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_;
    std::string path_;
};

// A connected engine session on a file and an open cursor on one table,
// with a record buffer lent as the dataset lends its buffer.
class OpenCursor {
public:
    OpenCursor(const std::string& path, const std::string& table, const std::string& index = {}) {
        TNEVLocalSessionSettings settings;
        settings.FileName = path;
        settings.DatabaseName = "cursor_test";
        session_ = std::make_unique<TNEVLocalSession>(settings);
        session_->Connect();
        cursor_ = std::make_unique<TNEVLocalCursor>(session_.get(), table);
        cursor_->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
        cursor_->InternalInitFieldDefs();
        cursor_->SetIndexName(index);
        buffer_ = cursor_->AllocateRecordBuffer();
        old_ = cursor_->AllocateRecordBuffer();
        cursor_->FCurrentRecordBuffer = buffer_;
    }
    ~OpenCursor() {
        cursor_->FreeRecordBuffer(buffer_);
        cursor_->FreeRecordBuffer(old_);
        cursor_.reset();
        session_.reset();
    }
    TNEVLocalCursor& operator*() { return *cursor_; }
    TNEVLocalCursor* operator->() { return cursor_.get(); }
    uint8_t* Buffer() { return buffer_; }
    uint8_t* Old() { return old_; }

private:
    std::unique_ptr<TNEVLocalSession> session_;
    std::unique_ptr<TNEVLocalCursor> cursor_;
    uint8_t* buffer_ = nullptr;
    uint8_t* old_ = nullptr;
};

}  // namespace testing_support
