#pragma once
// The engine's own repair question ("… Восстановить его?"), asked when it
// finds that a file was not closed properly, as the window's drawings
// answer it. A "No" is the user's choice: the job it ends offers no repair
// of its own after it (one question, not two) and shows no error box.

namespace baselift {

class RepairQuestion {
public:
    // The drawing's answer: Yes (true) or No. Returns it.
    bool Answered(bool yes) {
        declined_ = !yes;
        return yes;
    }
    // Whether the question was declined since the last Forget (each job forgets).
    bool Declined() const { return declined_; }
    void Forget() { declined_ = false; }

private:
    bool declined_ = false;
};

}  // namespace baselift
