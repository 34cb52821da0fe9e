#include "job/FailureExplanation.h"

#include "job/JobTexts.h"
#include "platform/ErrorKind.h"
#include "platform/TerminalText.h"

namespace baselift {

std::string ExplainedFileFailure(bool desktop, const std::string& path, const std::exception& e) {
    const auto* kinded = dynamic_cast<const platform::KindedError*>(&e);
    if (!kinded || kinded->NativeCodeText().empty()) return platform::MessageWithDetail(e);
    // The layer's text with its code, which SQLite's texts do not carry.
    std::string own = platform::MessageWithDetail(e);
    if (own.find(kinded->NativeCodeText()) == std::string::npos) own += ", " + kinded->NativeCodeText();
    const std::string quoted = "\"" + platform::OneLine(path) + "\"";
    switch (kinded->Kind()) {
        case platform::ErrorKind::WrongPassword:
            return texts::WithEngineText(texts::WrongPasswordFor(path), own);
        case platform::ErrorKind::Damaged: {
            std::string sentence = quoted + texts::kSourceDamaged;
            if (desktop) sentence += texts::kRepairAdviceBefore + quoted + texts::kRepairAdviceAfter;
            return texts::WithEngineText(sentence, own);
        }
        case platform::ErrorKind::Locked:
            return texts::WithEngineText(quoted + texts::kSourceLocked, own);
        default:
            return own;
    }
}

}  // namespace baselift
