#pragma once

#include <QString>

#include <optional>

// Where a connection between two users stands, as the record of one of them says
// ("connections/<uid>/<other>/status"); the pair's two records always name both sides of it.
enum class ConnectionStatus {
    Requested,   // this user asked the other, who has not answered
    Pending,     // the other asked this user, who has not answered
    Approved,    // connected: their lists are shared
    Disapproved, // declined, taken back or ended
};

// The status as the record writes it ("requested", "pending", "approved", "disapproved").
QString connectionStatusText(ConnectionStatus status);
// The status a record's text names; nothing for any other text.
std::optional<ConnectionStatus> connectionStatusFromText(QStringView text);
