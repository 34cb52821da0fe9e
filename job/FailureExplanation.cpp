/*
 * Turns a caught exception into one message for the user: a sentence chosen by the failure's kind,
 * followed by the text and code of the layer that raised it. The public functions first test by
 * dynamic_cast whether the exception is a KindedError, and the native code's prefix tells whether
 * SQLite or the desktop engine raised it. That origin decides which file is blamed, so a failure
 * of the destination is not told as damage to the source. Nothing is kept between calls.
 */
#include "job/FailureExplanation.h"

#include "job/JobTexts.h"
#include "platform/ErrorKind.h"
#include "platform/TerminalText.h"

namespace baselift {

namespace {

// The layer's own text with its code (SQLite's texts do not carry theirs).
std::string LayerText(const platform::KindedError& e) {
    std::string own = platform::MessageWithDetail(e);
    // The code is added only when the text lacks it. An empty code is found in any string, so
    // nothing is appended for it; ExplainedKeyTwice relies on this, as it does not test for a code
    // first.
    if (own.find(e.NativeCodeText()) == std::string::npos) own += ", " + e.NativeCodeText();
    return own;
}

// Whether a failure with a native code is SQLite's (else the engine's).
bool FromSqlite(const platform::KindedError& e) { return e.NativeCodeText().rfind("SQLite", 0) == 0; }

// `path` in double quotes, its line breaks escaped. Appended piece by piece:
// GCC 12 warns (-Wrestrict, falsely) on a literal prepended to a temporary.
std::string QuotedPath(const std::string& path) {
    std::string quoted(1, '"');
    quoted += platform::OneLine(path);
    quoted += '"';
    return quoted;
}

// `place` goes straight after the damage text and is empty when no record is known. The repair
// advice names the path a second time, for desktop files only.
std::string DamagedSentence(bool desktop, const std::string& path, const std::string& place) {
    const std::string quoted = QuotedPath(path);
    std::string sentence = quoted + texts::kSourceDamaged + place;
    if (desktop) sentence += texts::kRepairAdviceBefore + quoted + texts::kRepairAdviceAfter;
    return sentence;
}

}  // namespace

std::string ExplainedCopyFailure(bool desktopSource, const std::string& source, const std::string& table,
                                 int64_t record, const std::exception& e) {
    const auto* kinded = dynamic_cast<const platform::KindedError*>(&e);
    // SQLite reads the mobile file and the engine the desktop one, so equality here means the
    // destination's layer failed: with a desktop source, a SQLite failure gives true == true and
    // passes on unexplained.
    if (!kinded || kinded->NativeCodeText().empty() || kinded->Kind() != platform::ErrorKind::Damaged ||
        FromSqlite(*kinded) == desktopSource || table.empty())
        return platform::MessageWithDetail(e);
    return texts::WithEngineText(DamagedSentence(desktopSource, source, texts::DamagedPlace(table, record)),
                                 LayerText(*kinded));
}

std::string ExplainedKeyTwice(const std::string& source, const std::string& table, const std::string& refused,
                              const std::string& earlier, const std::exception& e) {
    const std::string quoted = QuotedPath(source);
    const auto* kinded = dynamic_cast<const platform::KindedError*>(&e);
    std::string sentence = quoted;
    sentence += texts::SourceKeyTwice(table, refused, earlier);
    sentence += texts::kRepairAdviceBefore;
    sentence += quoted;
    sentence += texts::kRepairAdviceAfter;
    return texts::WithEngineText(sentence, kinded ? LayerText(*kinded) : platform::MessageWithDetail(e));
}

std::string ExplainedFileFailure(bool desktop, const std::string& path, const std::exception& e) {
    const auto* kinded = dynamic_cast<const platform::KindedError*>(&e);
    if (!kinded || kinded->NativeCodeText().empty()) return platform::MessageWithDetail(e);
    const std::string own = LayerText(*kinded);
    const std::string quoted = QuotedPath(path);
    switch (kinded->Kind()) {
        case platform::ErrorKind::WrongPassword:
            return texts::WithEngineText(texts::WrongPasswordFor(path), own);
        case platform::ErrorKind::Damaged:
            return texts::WithEngineText(DamagedSentence(desktop, path, ""), own);
        case platform::ErrorKind::Locked:
            return texts::WithEngineText(quoted + texts::kSourceLocked, own);
        // Kinds without a sentence still gain their native code here.
        default:
            return own;
    }
}

std::string ExplainedPairFailure(const std::string& desktopPath, const std::string& mobilePath,
                                 const std::exception& e) {
    const auto* kinded = dynamic_cast<const platform::KindedError*>(&e);
    if (!kinded || kinded->NativeCodeText().empty()) return platform::MessageWithDetail(e);
    const bool sqlite = FromSqlite(*kinded);
    // A SQLite failure gives desktop = false with the mobile path; flag and path must switch
    // together, or repair advice would name the wrong file.
    return ExplainedFileFailure(!sqlite, sqlite ? mobilePath : desktopPath, e);
}

}  // namespace baselift
