#pragma once
// The password window's behaviour, whatever draws it: what it says and what
// its answer means. It names the file it opens; after a refused password it
// says so above the question ("Неверный пароль.") and asks again (the engine
// asks three times at most). Cancel is the user's choice, not a failure:
// the job it ends shows no error box.

#include <string>

namespace baselift {

struct PasswordWindowTexts {
    std::string caption;
    std::string question;  // "Неверный пароль." on a line of its own first, after a refusal
    std::string label;     // before the edit box
    std::string ok, cancel;
};

class PasswordWindow {
public:
    // The texts of the question about `fileName`; `wrongBefore` after a refusal.
    static PasswordWindowTexts Texts(const std::string& fileName, bool wrongBefore);

    // The drawing's answer: OK (true) or Cancel. Returns it.
    bool Answered(bool ok) {
        cancelled_ = !ok;
        return ok;
    }
    // Whether the last question was cancelled; forgotten at each new job.
    bool Cancelled() const { return cancelled_; }
    void Forget() { cancelled_ = false; }

private:
    bool cancelled_ = false;
};

}  // namespace baselift
