/*
 * Builds the texts and addresses the menu hands out, from Config and localized texts, and sends
 * addresses to the AddressOpener. Its notOpened signal is forwarded as addressNotOpened. Sign-out
 * goes through the account actions, then clears the session if it still exists.
 */
#include "app/AppActions.h"

#include "app/AppServices.h"
#include "app/Session.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

AppActions::AppActions(AppServices& services, QObject* parent)
    : QObject(parent)
    , services_(services) {
    // A signal-to-signal connection: each address nothing opened reaches the root view unchanged.
    connect(&services_.addressOpener(), &AddressOpener::notOpened, this,
            &AppActions::addressNotOpened);
}

QString AppActions::platformName() {
#if defined(Q_OS_IOS)
    return QStringLiteral("iOS");
#elif defined(Q_OS_ANDROID)
    return QStringLiteral("Android");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    // Any other platform is named by its kernel type.
    return QSysInfo::kernelType();
#endif
}

QString AppActions::shareText() const {
    const Config& config = services_.config();
    // One line per platform name and one per address, with no blanks around them.
    return QStringLiteral("iOS\n") + config.iosAppUrl().trimmed() + QStringLiteral("\nAndroid\n") +
           config.androidAppUrl().trimmed();
}

QString AppActions::feedbackSubject(const QString& platform) const {
    return services_.tr(QStringLiteral("feedback")) + u' ' + platform + u' ' +
           services_.tr(QStringLiteral("app_name"));
}

QString AppActions::feedbackMailAddress(const QString& platform) const {
    // The default percent-encoding turns a space into "%20", so "feedback X" becomes
    // "feedback%20X".
    return QStringLiteral("mailto:") + services_.config().supportMail() +
           QStringLiteral("?subject=") +
           QString::fromLatin1(QUrl::toPercentEncoding(feedbackSubject(platform)));
}

void AppActions::shareApp() {
    Q_EMIT shareRequested(shareText());
}

void AppActions::rateApp() {
    services_.reviewPrompt().agreeToRate();
}

void AppActions::openPrivacyPolicy() {
    const QUrl url(services_.config().privacyPolicyUrl(), QUrl::StrictMode);
    // An invalid or empty privacy address opens nothing, with no signal.
    if (url.isValid() && !url.isEmpty()) {
        services_.addressOpener().open(url);
    }
}

void AppActions::openFeedbackMail() {
    // Without a support address there is no mail to open.
    if (services_.config().supportMail().isEmpty()) {
        return;
    }
    const QUrl url(feedbackMailAddress(), QUrl::StrictMode);
    if (url.isValid()) {
        services_.addressOpener().open(url);
    }
}

bool AppActions::copyText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return false;
    }
    clipboard->setText(text);
    // Reads the text back, so a clipboard that took nothing answers false.
    return clipboard->text() == text;
}

void AppActions::signOutUser() {
    // The session may be gone by the time sign-out answers; QPointer then reads as null.
    QPointer<Session> session(&services_.session());
    services_.account().signOutUser([session] {
        if (session) {
            session->clear();
        }
    });
}
