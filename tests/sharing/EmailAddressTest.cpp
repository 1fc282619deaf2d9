#include "auth/EmailAddress.h"
#include "platform/EmailAddress.h"

#include <gtest/gtest.h>

// The app finds a user by e-mail with the comparison the server uses to tell accounts apart.
TEST(EmailAddress, ComparesAsTheServerDoes) {
    const QString addresses[] = {
        "anna@example.com",
        "ANNA@Example.COM",
        QString::fromUtf8("\u212Aevin@ex.com"), // Kelvin sign
        QString::fromUtf8("STRASSE@x.de"),
        QString::fromUtf8("stra\u00DFe@x.de"),      // sharp s
        QString::fromUtf8("STRA\u1E9EE@x.de"),      // capital sharp s
        QString::fromUtf8("\uFF41nna@example.com"), // fullwidth a
        QString::fromUtf8("\uFB01sh@x.com"),        // fi ligature
        QString::fromUtf8("\u0130lker@x.com"),      // capital I with dot
        QString::fromUtf8("\u0430nna@example.com"), // Cyrillic a, only looks alike
        QString::fromUtf8("\u039F\u03A3\u039F\u03C2@x.gr"),
        QString::fromUtf8("e\u0301lise@x.fr"),
        QString::fromUtf8("\u00C9LISE@x.fr"),
    };
    for (const QString& address : addresses) {
        const std::string server =
            kestrova::server::emailComparisonForm(address.toUtf8().toStdString());
        EXPECT_EQ(EmailAddress::comparisonForm(address).toUtf8().toStdString(), server)
            << address.toStdString();
    }
    EXPECT_TRUE(EmailAddress::sameAddress("stra\u00DFe@x.de", "STRASSE@X.DE"));
    EXPECT_FALSE(
        EmailAddress::sameAddress(QString::fromUtf8("\u0430nna@example.com"), "anna@example.com"));
}
