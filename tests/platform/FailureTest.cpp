// A failed HTTP answer becomes a failure whose code the program decides on; the message keeps the
// service's own code for logs and the CLI.

#include "platform/Failure.h"

#include <gtest/gtest.h>

TEST(Failure, AnHttpAnswerIsSortedByItsStatus) {
    struct Case {
        int status;
        QString serviceCode;
        Failure expected;
    };
    const Case cases[] = {
        {401, {}, {Failure::Refused, QStringLiteral("HTTP_401")}},
        {403,
         QStringLiteral("PERMISSION_DENIED"),
         {Failure::Refused, QStringLiteral("PERMISSION_DENIED")}},
        {404, {}, {Failure::NotFound, QStringLiteral("HTTP_404")}},
        {400, QStringLiteral("EMAIL_EXISTS"), {Failure::Rejected, QStringLiteral("EMAIL_EXISTS")}},
        {500, {}, {Failure::Rejected, QStringLiteral("HTTP_500")}},
    };
    for (const Case& c : cases) {
        const Failure failure = Failure::fromHttp(c.status, c.serviceCode);
        EXPECT_EQ(failure.code, c.expected.code) << c.status;
        EXPECT_EQ(failure.message, c.expected.message) << c.status;
    }
    EXPECT_EQ(Failure::unreachable().code, Failure::Unreachable);
}
