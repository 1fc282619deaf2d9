#pragma once

#include "sharing/ConnectionRecords.h"

#include <QAbstractListModel>
#include <QPointer>

class MealPlan;
class Texts;

// The rows of the connections screen: one per connection record, with the localized texts of
// its status and action.
class MyConnectionsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { UidRole = Qt::UserRole + 1, MailRole, StatusRole, ActionRole, WaitingRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    struct Row {
        QString uid;
        QString mail;
        QString status;
        QString action;
        // Connected, but the user's phone takes no changes now.
        bool waiting = false;
    };
    void setRows(const QList<Row>& rows);
    const QList<Row>& rows() const { return rows_; }

private:
    QList<Row> rows_;
};

// The connections screen's state and actions: the confirmation after a request, the list of the
// user's connections, and the form that asks for a connection by e-mail.
class ConnectionViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString connectionMail READ connectionMail WRITE setConnectionMail NOTIFY
                   connectionMailChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool matchFound READ matchFound NOTIFY matchFoundChanged)
    Q_PROPERTY(bool addNewConnection READ addNewConnection WRITE setAddNewConnection NOTIFY
                   addNewConnectionChanged)
    Q_PROPERTY(MyConnectionsModel* myConnections READ myConnections CONSTANT)
    // What the screen shows: "confirmation", "list" or "form".
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    ConnectionViewModel(ConnectionRecords* records, MealPlan& store, const Texts& texts,
                        QObject* parent = nullptr);

    const QString& connectionMail() const { return connectionMail_; }
    void setConnectionMail(const QString& value);
    const QString& error() const { return error_; }
    bool matchFound() const { return matchFound_; }
    bool addNewConnection() const { return addNewConnection_; }
    void setAddNewConnection(bool value);
    MyConnectionsModel* myConnections() const { return myConnections_; }
    QString content() const;
    bool busy() const { return busy_; }

    // A new visit starts from the initial values.
    Q_INVOKABLE void reset();
    // "ok" of the form.
    Q_INVOKABLE void request();
    // "cancel" of the form: back to the list when the form was opened over it; otherwise the
    // screen closes (`closeRequested`).
    Q_INVOKABLE void cancel();
    // Fills the rows once, from the records as they are now.
    Q_INVOKABLE void loadMyConnections();
    // The row's action (after the screen's confirmation): both records of the pair become
    // "disapproved".
    Q_INVOKABLE void endConnection(int row);

Q_SIGNALS:
    void connectionMailChanged();
    void errorChanged();
    void matchFoundChanged();
    void addNewConnectionChanged();
    void contentChanged();
    void busyChanged();
    void closeRequested();

private:
    // The loaded rows as the list shows them now.
    void showConnections();
    void followConnectionChanges();
    void setError(const QString& value);
    void setMatchFound(bool value);
    void setBusy(bool value);

    ConnectionRecords* records_;
    MealPlan& store_;
    QList<ConnectionRecords::Row> connectionRows_;
    const Texts& texts_;
    MyConnectionsModel* myConnections_;
    QString connectionMail_;
    QString error_;
    bool matchFound_ = false;
    bool addNewConnection_ = false;
    bool busy_ = false;
    // Answers of a visit that has ended are dropped.
    int visit_ = 0;
};
