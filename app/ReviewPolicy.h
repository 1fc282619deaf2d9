#pragma once

// The review-prompt policy. `checkReviewSchedule` answers whether the review popup is due now.
class ReviewPolicy {
public:
    virtual ~ReviewPolicy() = default;
    virtual bool checkReviewSchedule() = 0;
};

// Never asks for a review.
class NoReviewPolicy final : public ReviewPolicy {
public:
    bool checkReviewSchedule() override { return false; }
};
