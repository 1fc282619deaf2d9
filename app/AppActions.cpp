#include "app/AppActions.h"

#include "app/AppServices.h"
#include "app/Session.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

AppActions::AppActions(AppServices& services, QObject* parent)
    : QObject(parent)
    , services_(services) {}

QString AppActions::shareText() const {
    const Config& config = services_.config();
    return QStringLiteral("iOS \n ") + config.iosAppUrl() + QStringLiteral("\nAndroid \n ") +
           config.androidAppUrl();
}

QString AppActions::feedbackMailAddress() const {
    const QString subject = services_.tr(QStringLiteral("feedback")) + QStringLiteral(" iOS ") +
                            services_.tr(QStringLiteral("app_name"));
    return QStringLiteral("mailto:") + services_.config().supportMail() +
           QStringLiteral("?subject=") + QString::fromUtf8(QUrl::toPercentEncoding(subject));
}

void AppActions::shareApp() {
    // Desktop builds have no share sheet: the text goes to the clipboard.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(shareText());
    }
}

void AppActions::rateApp() {
    services_.settings().setValue(QStringLiteral("reviewGiven"), true);
    const QUrl url(services_.config().storeReviewUrl());
    if (url.isValid() && !url.isEmpty()) {
        QDesktopServices::openUrl(url);
    }
}

void AppActions::openPrivacyPolicy() {
    const QUrl url(services_.config().privacyPolicyUrl());
    if (url.isValid() && !url.isEmpty()) {
        QDesktopServices::openUrl(url);
    }
}

void AppActions::openFeedbackMail() {
    const QUrl url(feedbackMailAddress());
    if (url.isValid()) {
        QDesktopServices::openUrl(url);
    }
}

void AppActions::signOutUser() {
    QPointer<Session> session(&services_.session());
    services_.account().signOutUser([session] {
        if (session) {
            session->clear();
        }
    });
}
