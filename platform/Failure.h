#pragma once

#include <QDebug>
#include <QString>

#include <optional>

// What went wrong with a request to a service or with the phone's own files: a code that the
// program decides on, and a message for the log and for whoever reads a command's output (the
// service's own error code or words, or the file that could not be written).
struct Failure {
    enum Code {
        Unreachable, // no answer: offline, connection refused, timed out; may pass later
        Refused,     // the service refuses: rules, credentials, the account
        NotFound,    // nothing at that address
        Cancelled,   // the user stopped it
        Files,       // the phone's own files could not be written or read
        Rejected,    // any other answer; the message says which
    };

    Code code = Rejected;
    QString message;

    static Failure unreachable() { return {Unreachable, QStringLiteral("NETWORK_ERROR")}; }
    // An HTTP answer that is no success, with the service's error code when it named one.
    static Failure fromHttp(int status, const QString& serviceCode = {}) {
        const QString message =
            serviceCode.isEmpty() ? QStringLiteral("HTTP_%1").arg(status) : serviceCode;
        switch (status) {
        case 401:
        case 403:
            return {Refused, message};
        case 404:
            return {NotFound, message};
        default:
            return {Rejected, message};
        }
    }

    bool operator==(const Failure& other) const {
        return code == other.code && message == other.message;
    }
};

// Logs show the message.
inline QDebug operator<<(QDebug debug, const Failure& failure) {
    return debug << failure.message;
}
