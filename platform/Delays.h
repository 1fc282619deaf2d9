#pragma once

#include <chrono>

// Every fixed delay and retry count of the app, in one place.
namespace Delays {
using namespace std::chrono_literals;

// The signed-in user is handed to the store once more after this long.
inline constexpr std::chrono::milliseconds repeatedUserHandOver = 1000ms;
// `shoppingUpdated` stays true this long: the "Lists updated" notice shows while it is.
inline constexpr std::chrono::milliseconds shoppingUpdatedPulse = 1000ms;
// Opening the connections screen after a sign-in waits this long.
inline constexpr std::chrono::milliseconds deferredConnectionsScreen = 1000ms;
// The onboarding asks for a review this long after its page appears.
inline constexpr std::chrono::milliseconds onboardingReviewRequest = 1000ms;
// Toasts stay this long.
inline constexpr std::chrono::milliseconds toastDuration = 2000ms;
// Whether the platform's rating prompt appeared is checked after this long.
inline constexpr std::chrono::milliseconds ratingPromptCheck = 2000ms;
// A photo upload is followed by a second save after this long.
inline constexpr std::chrono::milliseconds saveAfterPhotoUpload = 2000ms;
// A failed photo upload is first retried after this long; the pause doubles after each failure.
inline constexpr std::chrono::milliseconds photoUploadRetry = 3000ms;
// A failed photo download is retried after this long.
inline constexpr std::chrono::milliseconds photoDownloadRetry = 1000ms;
// A save uploads its state to the backup node after this long.
inline constexpr std::chrono::milliseconds deferredBackup = 180000ms;
// Signing out waits at most this long for the upload of what the phone saved.
inline constexpr std::chrono::milliseconds signOutUploadWait = 5000ms;
// A product lookup request gives up after this long without an answer.
inline constexpr std::chrono::milliseconds productLookupTimeout = 60000ms;
} // namespace Delays
