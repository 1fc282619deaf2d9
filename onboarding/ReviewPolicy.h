#pragma once

// What the startup sequence asks of the review prompt: `checkReviewSchedule` answers whether the
// review popup is due now (and records the stage it shows).
class ReviewPolicy {
public:
    virtual ~ReviewPolicy() = default;
    virtual bool checkReviewSchedule() = 0;
};

// Never shows the popup: for starts that are no app start a user sees (the CLI).
class NoReviewPolicy final : public ReviewPolicy {
public:
    bool checkReviewSchedule() override { return false; }
};
