/*
 * Converts connection statuses to their record texts and back through one table, searched linearly
 * in both directions, so each status is paired with its text in a single place.
 */
#include "store/ConnectionStatus.h"

#include <array>
#include <utility>

namespace {
constexpr std::array<std::pair<ConnectionStatus, QStringView>, 4> statusTexts{{
    {ConnectionStatus::Requested, u"requested"},
    {ConnectionStatus::Pending, u"pending"},
    {ConnectionStatus::Approved, u"approved"},
    {ConnectionStatus::Disapproved, u"disapproved"},
}};
} // namespace

QString connectionStatusText(ConnectionStatus status) {
    for (const auto& [known, text] : statusTexts) {
        if (known == status) {
            return text.toString();
        }
    }
    // A status missing from the table gives an empty string.
    return {};
}

std::optional<ConnectionStatus> connectionStatusFromText(QStringView text) {
    for (const auto& [status, known] : statusTexts) {
        // The match is exact and case-sensitive: "Approved" gives nothing.
        if (known == text) {
            return status;
        }
    }
    return std::nullopt;
}
