#pragma once

#include <QObject>

class ScanState;
class Texts;

// What the shopping screen's action sheet asks. The question is chosen when the sheet opens, in
// this order: the guess question of the shopping tab's pending scanned code, else the
// delete-account confirmation, else the incoming connection request. The guess is answered here;
// the other two answers go to whoever opened the sheet (`answered`, `setAside`). Any answer
// closes the sheet (`closed`).
class ActionSheetPrompt : public QObject {
    Q_OBJECT
    Q_PROPERTY(Question question READ question NOTIFY questionChanged)
    Q_PROPERTY(QString title READ title NOTIFY questionChanged)
    Q_PROPERTY(QString message READ message NOTIFY questionChanged)
    // Which of the two answers is drawn as destructive.
    Q_PROPERTY(bool yesDestructive READ yesDestructive NOTIFY questionChanged)
    Q_PROPERTY(bool noDestructive READ noDestructive NOTIFY questionChanged)

public:
    enum Question { None, ProductGuess, DeleteAccount, ConnectionRequest };
    Q_ENUM(Question)

    ActionSheetPrompt(ScanState& shoppingScan, const Texts& texts, QObject* parent = nullptr);

    // The sheet opened: what waits besides a guess is a deletion to confirm and the e-mail of a
    // user who asks to connect (empty: nobody).
    void opened(bool deletionWaits, const QString& connectionEMail);

    Question question() const { return question_; }
    QString title() const;
    QString message() const;
    bool yesDestructive() const { return question_ == DeleteAccount; }
    bool noDestructive() const { return question_ == ConnectionRequest; }

    // "yes" (true) or "no".
    Q_INVOKABLE void answer(bool yes);
    // The sheet went away without an answer (a tap outside it, Escape): nothing is answered and
    // the question is cleared, so the next opening does not ask it again.
    Q_INVOKABLE void dismissed();

Q_SIGNALS:
    void questionChanged();
    // "yes" or "no" to the deletion or to the connection request.
    void answered(ActionSheetPrompt::Question question, bool yes);
    // The deletion or the connection request was dismissed: not answered, not asked again.
    void setAside(ActionSheetPrompt::Question question);
    void closed();

private:
    ScanState& shoppingScan_;
    const Texts& texts_;
    Question question_ = None;
    QString productGuess_;
    QString connectionEMail_;
};
