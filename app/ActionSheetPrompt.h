#pragma once

#include <QObject>

class ScanState;
class Texts;

// The shopping screen's action sheet: whether it is shown, and what it asks. Three questions can
// wait for it: the guess of the shopping tab's pending scanned code, the delete-account
// confirmation and an incoming connection request. The question is chosen when the sheet opens,
// in that order. The guess is answered here; the other two answers go to whoever acts on them
// (`deletionAnswered`, `connectionAnswered`). Any answer, and a dismissal, closes the sheet and
// clears the question it asked.
class ActionSheetPrompt : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(Question question READ question NOTIFY questionChanged)
    Q_PROPERTY(QString title READ title NOTIFY questionChanged)
    Q_PROPERTY(QString message READ message NOTIFY questionChanged)
    // Which of the two answers is drawn as destructive.
    Q_PROPERTY(bool yesDestructive READ yesDestructive NOTIFY questionChanged)
    Q_PROPERTY(bool noDestructive READ noDestructive NOTIFY questionChanged)
    Q_PROPERTY(bool deletionWaits READ deletionWaits NOTIFY waitingChanged)
    Q_PROPERTY(bool connectionWaits READ connectionWaits NOTIFY waitingChanged)

public:
    enum Question { None, ProductGuess, DeleteAccount, ConnectionRequest };
    Q_ENUM(Question)

    // The shopping tab's scan offers its guesses here.
    ActionSheetPrompt(ScanState& shoppingScan, const Texts& texts, QObject* parent = nullptr);

    bool shown() const { return shown_; }
    Question question() const { return question_; }
    QString title() const;
    QString message() const;
    bool yesDestructive() const { return question_ == DeleteAccount; }
    bool noDestructive() const { return question_ == ConnectionRequest; }

    // The menu's "delete_account": the confirmation waits, and the sheet opens.
    Q_INVOKABLE void confirmDeletion();
    // Another user asks to connect: the request waits (a newer one replaces it), and the sheet
    // opens. An open sheet keeps its question.
    void askAboutConnection(const QString& uid, const QString& email);
    bool deletionWaits() const { return deletionWaits_; }
    bool connectionWaits() const { return connectionWaits_; }
    QString connectionUid() const { return connectionUid_; }
    QString connectionEMail() const { return connectionEMail_; }

    // Opens the sheet on the first question that waits; an open sheet keeps its question.
    Q_INVOKABLE void open();
    // "yes" (true) or "no" to the question asked.
    Q_INVOKABLE void answer(bool yes);
    // The sheet went away without an answer (a tap outside it, Escape): nothing is answered and
    // the question is cleared, so the next opening does not ask it again.
    Q_INVOKABLE void dismissed();

Q_SIGNALS:
    void shownChanged();
    void questionChanged();
    void waitingChanged();
    void deletionAnswered(bool yes);
    void connectionAnswered(const QString& uid, const QString& email, bool yes);

private:
    void close();
    // Clears the asked question's waiting state; the guess stays pending with its code.
    void setAsideAskedQuestion();

    ScanState& shoppingScan_;
    const Texts& texts_;
    bool shown_ = false;
    Question question_ = None;
    QString productGuess_;
    bool deletionWaits_ = false;
    bool connectionWaits_ = false;
    QString connectionUid_;
    QString connectionEMail_;
};
