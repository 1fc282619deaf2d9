/*
 * Checks the menu-link actions of AppActions against services built from a temporary English
 * string table and a recording URL opener. Each test writes the `feedback` and `app_name` texts,
 * builds AppServices with a virtual scheduler and fixed support mail, privacy, iOS and Android
 * addresses, then reads what AppActions composes: the feedback subject and its mailto address, the
 * share text, and which addresses reach the opener. When the opener refuses an address, the tests
 * expect AppActions to report it through the addressNotOpened signal.
 */
#include "app/AppActions.h"
#include "app/AppServices.h"
#include "platform/VirtualScheduler.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Creates one QGuiApplication for the whole test process on first call; argc and argv are static
// because QGuiApplication keeps referring to them for as long as it lives.
QGuiApplication& guiApplication() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// Records each URL in fully encoded form, so tests compare exact percent-escapes, and answers with
// `accepts`, which a test sets to false to play an address that nothing opens.
class RecordingOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override {
        opened << url.toString(QUrl::FullyEncoded);
        return accepts;
    }
    QStringList opened;
    bool accepts = true;
};

// Services whose English table says `feedback` and `app_name` as given; the opener is `opener`.
class MenuLinks : public ::testing::Test {
protected:
    void SetUp() override { guiApplication(); }

    // Writes the table as `"key" = "value";` lines into en.lproj/Localizable.strings under the
    // texts folder, then gives that folder and the single language "en" to the Localizer.
    std::unique_ptr<AppServices> services(const QString& feedback, const QString& appName) {
        QDir(texts.path()).mkpath(QStringLiteral("en.lproj"));
        QFile table(texts.filePath(QStringLiteral("en.lproj/Localizable.strings")));
        // EXPECT rather than ASSERT because GoogleTest's fatal assertions need a function
        // returning void; a failed open is reported and the test goes on with an empty table.
        EXPECT_TRUE(table.open(QIODevice::WriteOnly));
        table.write(QStringLiteral("\"feedback\" = \"%1\";\n\"app_name\" = \"%2\";\n")
                        .arg(feedback, appName)
                        .toUtf8());
        table.close();
        AppServices::Parts parts;
        parts.scheduler = std::make_unique<VirtualScheduler>();
        parts.locale = LocaleInfo::fromIdentifier(QStringLiteral("en_US"));
        parts.localizer =
            std::make_unique<Localizer>(texts.path(), QStringList{QStringLiteral("en")});
        auto recording = std::make_unique<RecordingOpener>();
        // Keeps a raw pointer before ownership moves into the parts, so tests can read the opener
        // that AppServices now owns; it is valid only while the returned services live.
        opener = recording.get();
        parts.urlOpener = std::move(recording);
        Config config;
        config.set(QStringLiteral("supportMail"), QStringLiteral("support@example.org"));
        config.set(QStringLiteral("privacyPolicyUrl"), QStringLiteral("https://example.org/p"));
        config.set(QStringLiteral("iosAppUrl"), QStringLiteral("https://example.org/ios"));
        config.set(QStringLiteral("androidAppUrl"), QStringLiteral("https://example.org/android"));
        // Every call reuses the same texts and profile folders, so a second call in one test would
        // overwrite the table and repoint `opener`.
        return std::make_unique<AppServices>(Profile(profile.path()), config, std::move(parts));
    }

    QTemporaryDir texts;
    QTemporaryDir profile;
    RecordingOpener* opener = nullptr;
};

TEST_F(MenuLinks, FeedbackMailNamesThePlatformAndEncodesTheSubject) {
    const auto app = services(QStringLiteral("Feedback"), QStringLiteral("Shopping"));
    AppActions actions(*app);
    // The subject joins the feedback text, the platform name and the app name with single spaces:
    // "Feedback", "iOS", "Shopping" give "Feedback iOS Shopping", and in the mailto query each
    // space becomes %20.
    EXPECT_EQ(actions.feedbackSubject(QStringLiteral("iOS")),
              QStringLiteral("Feedback iOS Shopping"));
    EXPECT_EQ(actions.feedbackMailAddress(QStringLiteral("iOS")),
              QStringLiteral("mailto:support@example.org?subject=Feedback%20iOS%20Shopping"));
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    EXPECT_EQ(AppActions::platformName(), QStringLiteral("Linux"));
#endif
    // openFeedbackMail takes no platform argument, so the expected URL is built around whatever
    // platformName() returns on the machine running the test.
    actions.openFeedbackMail();
    EXPECT_EQ(opener->opened,
              QStringList{QStringLiteral("mailto:support@example.org?subject=Feedback%20") +
                          AppActions::platformName() + QStringLiteral("%20Shopping")});
}

TEST_F(MenuLinks, ASubjectWithAmpersandAndAccentsStaysOneSubject) {
    const auto app = services(QStringLiteral("Lob & Kritik?"), QStringLiteral("Einkäufe"));
    AppActions actions(*app);
    // "&" and "?" would otherwise end the subject or open a new parameter, so they come out as %26
    // and %3F; the "ä" is sent as its UTF-8 bytes, each percent-escaped.
    EXPECT_EQ(actions.feedbackMailAddress(QStringLiteral("Linux")),
              QStringLiteral("mailto:support@example.org?subject="
                             "Lob%20%26%20Kritik%3F%20Linux%20Eink%C3%A4ufe"));
}

TEST_F(MenuLinks, AnAddressNothingOpensIsHandedToTheRootView) {
    const auto app = services(QStringLiteral("Feedback"), QStringLiteral("Kestrova"));
    AppActions actions(*app);
    // Each recorded emission holds its arguments; at(i).at(0) below is the first argument of the
    // i-th emission, the address that was not opened.
    QSignalSpy notOpened(&actions, &AppActions::addressNotOpened);
    actions.openPrivacyPolicy();
    EXPECT_EQ(opener->opened, QStringList{QStringLiteral("https://example.org/p")});
    EXPECT_EQ(notOpened.count(), 0);

    opener->accepts = false;
    actions.openPrivacyPolicy();
    actions.openFeedbackMail();
    // Both refused addresses are reported, in the order of the calls: the web address first, then
    // the feedback mail.
    ASSERT_EQ(notOpened.count(), 2);
    EXPECT_EQ(notOpened.at(0).at(0).toString(), QStringLiteral("https://example.org/p"));
    EXPECT_TRUE(notOpened.at(1).at(0).toString().startsWith(
        QStringLiteral("mailto:support@example.org?subject=Feedback%20")));
}

TEST_F(MenuLinks, ShareTextAndItsCopy) {
    const auto app = services(QStringLiteral("Feedback"), QStringLiteral("Kestrova"));
    AppActions actions(*app);
    // Four lines: each platform label followed by its store address from the config, iOS first.
    const QString text =
        QStringLiteral("iOS\nhttps://example.org/ios\nAndroid\nhttps://example.org/android");
    EXPECT_EQ(actions.shareText(), text);
    QSignalSpy shared(&actions, &AppActions::shareRequested);
    // shareApp opens nothing itself; it emits shareRequested with the same text for the view to
    // present.
    actions.shareApp();
    ASSERT_EQ(shared.count(), 1);
    EXPECT_EQ(shared.at(0).at(0).toString(), text);
}
} // namespace
