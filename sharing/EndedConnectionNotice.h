#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class MealPlan;
class Texts;

// Tells the user that a connection ended, whoever ended it: from then on the partner's lists stop
// arriving and this user's stop going there. The text is empty while there is nothing to say.
class EndedConnectionNotice : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
public:
    EndedConnectionNotice(MealPlan& store, const Texts& texts, QObject* parent = nullptr);

    const QString& text() const { return text_; }
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void textChanged();

private:
    void followConnections();
    void rememberMails();

    MealPlan& store_;
    const Texts& texts_;
    // The user and the connections seen last, with every partner's address seen so far: an
    // ended connection may leave the address book before the connections report it.
    QString uid_;
    QStringList connections_;
    QHash<QString, QString> mails_;
    QString text_;
};
