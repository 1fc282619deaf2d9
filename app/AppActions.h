#pragma once

#include <QObject>
#include <QString>

class AppServices;

// The menu's app actions that leave the app: the share text, the rating, the privacy page and
// the feedback mail; and sign-out. Addresses go to the platform's opener; when nothing takes one,
// `addressNotOpened` hands it to the root view, which shows it with a copy button.
class AppActions : public QObject {
    Q_OBJECT
public:
    explicit AppActions(AppServices& services, QObject* parent = nullptr);

    // The platform the app runs on, as the feedback subject names it ("iOS", "Android", "macOS",
    // "Windows", "Linux").
    static QString platformName();

    // "iOS ", line break, space, iOS page, line break, "Android ", line break, space, other page.
    Q_INVOKABLE QString shareText() const;
    // The localized "feedback", a space, `platform`, a space, the localized "app_name".
    QString feedbackSubject(const QString& platform) const;
    // "mailto:<support>?subject=<subject>", the subject percent-encoded (everything but letters,
    // digits and "-._~", so a "&" or "?" of a translation cannot end the subject early).
    QString feedbackMailAddress(const QString& platform = platformName()) const;

    // Desktop builds have no share sheet: asks the root view for its share dialog.
    Q_INVOKABLE void shareApp();
    // The user agreed to rate: the schedule stops for good, then the review request.
    Q_INVOKABLE void rateApp();
    Q_INVOKABLE void openPrivacyPolicy();
    Q_INVOKABLE void openFeedbackMail();
    // Puts `text` on the system clipboard; answers whether the clipboard now holds it.
    Q_INVOKABLE bool copyText(const QString& text);
    // Signs out and forgets the user; the next startup sequence hands the change to the store.
    Q_INVOKABLE void signOutUser();

Q_SIGNALS:
    void shareRequested(const QString& text);
    void addressNotOpened(const QString& address);

private:
    AppServices& services_;
};
