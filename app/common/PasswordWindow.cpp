/*
 * Builds the password window's wording from the job's and the window's texts, without touching the
 * stored answer.
 */
#include "app/common/PasswordWindow.h"

#include "app/common/WindowTexts.h"
#include "job/JobTexts.h"

namespace baselift {

PasswordWindowTexts PasswordWindow::Texts(const std::string& fileName, bool wrongBefore) {
    PasswordWindowTexts shown;
    shown.caption = texts::kPasswordCaption;
    // A local copy, since trailing spaces are cut from it; an empty question ends the loop before
    // back() is called.
    std::string question = texts::PasswordQuestion(fileName);
    while (!question.empty() && question.back() == ' ') question.pop_back();  // the edit box follows below
    shown.question = wrongBefore ? std::string(texts::kWrongPassword) + "\n" + question : question;
    shown.label = window_texts::kPasswordLabel;
    shown.ok = texts::kPasswordOk;
    shown.cancel = texts::kPasswordCancel;
    return shown;
}

}  // namespace baselift
