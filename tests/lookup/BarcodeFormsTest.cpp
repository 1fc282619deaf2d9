#include "lookup/BarcodeForms.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {
TEST(BarcodeForms, ExpandUpcE) {
    const QList<QPair<QString, QString>> cases{
        // The published examples, one per rule.
        {QStringLiteral("04252614"), QStringLiteral("042100005264")},
        {QStringLiteral("01234565"), QStringLiteral("012345000065")},
        {QStringLiteral("01234505"), QStringLiteral("012000003455")},
        {QStringLiteral("01234515"), QStringLiteral("012100003455")},
        {QStringLiteral("01234525"), QStringLiteral("012200003455")},
        {QStringLiteral("01234535"), QStringLiteral("012300000455")},
        {QStringLiteral("01234545"), QStringLiteral("012340000055")},
        {QStringLiteral("01234595"), QStringLiteral("012345000095")},
        // Number system and check characters are copied, not verified.
        {QStringLiteral("91234560"), QStringLiteral("912345000060")},
        {QStringLiteral("A12345BC"), QString()},
        {QStringLiteral("0425261X"), QStringLiteral("04210000526X")},
        {QStringLiteral("042526X4"), QString()},
        {QStringLiteral("0425261"), QString()},
        {QStringLiteral("042526144"), QString()},
        {QString(), QString()},
        // Positions count characters: a character of two code units, or with a combining mark,
        // is one.
        {QString::fromUtf8("0425261\U0001F600"), QString::fromUtf8("04210000526\U0001F600")},
        {QString::fromUtf8("0e\u030125261X"), QString::fromUtf8("0e\u0301210000526X")},
        {QString::fromUtf8("042526e\u03014"), QString()},
    };
    for (const auto& [code, expanded] : cases) {
        EXPECT_EQ(expandUpcE(code), expanded) << code.toStdString();
    }
}

TEST(BarcodeForms, NextForm) {
    EXPECT_EQ(nextBarcodeForm(QStringLiteral("051000012517")), QStringLiteral("0051000012517"));
    EXPECT_EQ(nextBarcodeForm(QStringLiteral("04252614")), QStringLiteral("042100005264"));
    EXPECT_EQ(nextBarcodeForm(QStringLiteral("042526X4")), std::nullopt);
    EXPECT_EQ(nextBarcodeForm(QStringLiteral("0051000012517")), std::nullopt);
    EXPECT_EQ(nextBarcodeForm(QStringLiteral("abc")), std::nullopt);
    // Lengths count characters, not bytes or code units.
    const QList<QPair<QString, std::optional<QString>>> cases{
        {QStringLiteral("ééééééééééé1"), QStringLiteral("0ééééééééééé1")},
        // Twelve characters in thirteen code units.
        {QString::fromUtf8("12345678901\U0001F600"), QString::fromUtf8("012345678901\U0001F600")},
        {QString::fromUtf8("12345678901e\u0301"), QString::fromUtf8("012345678901e\u0301")},
        // Twelve code units, eleven characters.
        {QString::fromUtf8("1234567890e\u0301"), std::nullopt},
        {QStringLiteral("1234567890\r\n"), std::nullopt},
        // Eight characters in nine code units.
        {QString::fromUtf8("0425261\U0001F600"), QString::fromUtf8("04210000526\U0001F600")},
        // A leading combining mark would join a prepended "0": no longer form, so the chain
        // ends instead of trying the same length again and again.
        {QString::fromUtf8("\u034612345678901"), std::nullopt},
        {QString::fromUtf8("\u03461234595"), QString::fromUtf8("\u034612345000095")},
    };
    // Each form is longer than the one before: every code has at most three.
    for (const QString& scanned :
         {QString::fromUtf8("\u03461234595"), QString::fromUtf8("\u0346\uFFFD\uFFFDB7/94")}) {
        QStringList forms{scanned};
        while (const auto longer = nextBarcodeForm(forms.last())) {
            ASSERT_LT(forms.size(), 3) << forms.join(u' ').toStdString();
            forms << *longer;
        }
    }
    for (const auto& [code, next] : cases) {
        EXPECT_EQ(nextBarcodeForm(code), next) << code.toStdString();
    }
}
} // namespace

// GNU barcode computes a UPC-E symbol's check digit over the UPC-A expansion of the code, so
// every check digit it prints must also be a valid UPC-A check digit of our expansion.
namespace {
std::optional<QChar> gnuBarcodeCheckDigit(const QString& sevenDigits) {
    QProcess process;
    process.start(QStringLiteral("barcode"),
                  {QStringLiteral("-b"), sevenDigits, QStringLiteral("-e"), QStringLiteral("upc"),
                   QStringLiteral("-E")});
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        return std::nullopt;
    }
    // The printed characters come as lines like "[(4)   74.00  10.00 10.00]"; the last is the
    // check digit.
    const QRegularExpression printed(QStringLiteral(R"(\[\((\d)\))"));
    std::optional<QChar> last;
    auto it = printed.globalMatch(QString::fromLatin1(process.readAllStandardOutput()));
    while (it.hasNext()) {
        last = it.next().captured(1).at(0);
    }
    return last;
}

bool validUpcACheckDigit(const QString& upcA) {
    int sum = 0;
    for (int i = 0; i < 11; ++i) {
        sum += upcA.at(i).digitValue() * (i % 2 == 0 ? 3 : 1);
    }
    return (10 - sum % 10) % 10 == upcA.at(11).digitValue();
}
} // namespace

TEST(BarcodeForms, ExpansionAgreesWithAnIndependentEncoder) {
    if (QStandardPaths::findExecutable(QStringLiteral("barcode")).isEmpty()) {
        GTEST_SKIP() << "GNU barcode is not installed";
    }
    int checked = 0;
    for (const char* data :
         {"123450", "123451", "123452", "123453", "123454", "123455", "123456", "123457", "123458",
          "123459", "425261", "980012", "001203", "777774", "500005"}) {
        for (const char* numberSystem : {"0", "1"}) {
            const QString seven = QLatin1String(numberSystem) + QLatin1String(data);
            const auto check = gnuBarcodeCheckDigit(seven);
            ASSERT_TRUE(check.has_value()) << seven.toStdString();
            const QString expanded = expandUpcE(seven + *check);
            ASSERT_EQ(expanded.size(), 12);
            EXPECT_TRUE(validUpcACheckDigit(expanded)) << (seven + *check).toStdString();
            ++checked;
        }
    }
    EXPECT_EQ(checked, 30);
}
