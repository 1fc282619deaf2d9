#pragma once

#include <QObject>

class ContentViewModel;
class ScanState;
class Texts;

// What the shopping screen's action sheet asks. The question is chosen when the sheet opens
// (the root view's `showActionSheet` turns true), in this order: the guess question of the
// shopping tab's pending scanned code, else the delete-account confirmation, else the incoming
// connection request. Any answer closes the sheet.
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

    ActionSheetPrompt(ContentViewModel& root, ScanState& shoppingScan, const Texts& texts,
                      QObject* parent = nullptr);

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

private:
    void choose();
    void close();

    ContentViewModel& root_;
    ScanState& shoppingScan_;
    const Texts& texts_;
    Question question_ = None;
    QString productGuess_;
    QString connectionEMail_;
};
