#pragma once

#include <QObject>
#include <QString>

class AppServices;

// The menu's app actions that leave the app: share text, store review page, privacy page,
// feedback mail; and sign-out.
class AppActions : public QObject {
    Q_OBJECT
public:
    explicit AppActions(AppServices& services, QObject* parent = nullptr);

    // "iOS ", line break, space, iOS page, line break, "Android ", line break, space, other page.
    QString shareText() const;
    // "mailto:<support>?subject=<feedback> iOS <app name>", the subject percent-encoded.
    QString feedbackMailAddress() const;

    Q_INVOKABLE void shareApp();
    Q_INVOKABLE void rateApp();
    Q_INVOKABLE void openPrivacyPolicy();
    Q_INVOKABLE void openFeedbackMail();
    // Signs out and forgets the user; the next startup sequence hands the change to the store.
    Q_INVOKABLE void signOutUser();

private:
    AppServices& services_;
};
