/*
 * Turns a fault into one sentence that names the request, adds the HTTP code for an error status,
 * and puts any detail in parentheses at the end.
 */
#include "backend/ServerFault.h"

QString ServerFault::describe() const {
    QString text;
    switch (kind) {
    case NoAnswer:
        text = QStringLiteral("no answer from the server to %1").arg(request);
        break;
    case ErrorStatus:
        text = QStringLiteral("the server answered %1 with an error status (HTTP %2)")
                   .arg(request)
                   .arg(status);
        break;
    case Malformed:
        text = QStringLiteral("the server's answer to %1 is malformed").arg(request);
        break;
    case TooLarge:
        text = QStringLiteral("the server's answer to %1 is too large").arg(request);
        break;
    }
    // For example, an ErrorStatus of 503 with the detail "busy" gives "…(HTTP 503) (busy)".
    return detail.isEmpty() ? text : text + QStringLiteral(" (") + detail + u')';
}
