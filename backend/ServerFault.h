#pragma once

#include <QString>

// Why an exchange with kestrova-server did not give the client what it asked for, in words a
// user can act on.
struct ServerFault {
    enum Kind {
        NoAnswer,    // nothing (or no complete answer) came back: silence, a broken connection
        ErrorStatus, // the server answered with a status that is no answer (5xx, 429)
        Malformed,   // an answer the protocol does not allow: not JSON, redirects in a loop, ...
        TooLarge,    // an answer or event larger than anything the server can hold
    };

    Kind kind = NoAnswer;
    int status = 0;
    // The request, as "GET db/users/u1.json".
    QString request;
    QString detail;

    QString describe() const;
};
