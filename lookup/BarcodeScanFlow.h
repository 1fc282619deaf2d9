#pragma once

#include "app/ContentViewModel.h"

#include <QObject>
#include <QPointer>

#include <memory>

class AppServices;
class ModelScanTab;
class ScanFlow;

// The scan flow of one tab as the views use it: `tab` is the tab's screen model (shopping list
// or at home), `actionSheetHost` the root view when the tab asks its guess question in the root
// view's action sheet (the shopping tab). The scanner view reports into `handleScan` or
// `handleScanError`; the guess question's buttons call `answerGuess`.
class BarcodeScanFlow : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QObject* tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(ContentViewModel* actionSheetHost READ actionSheetHost WRITE setActionSheetHost
                   NOTIFY actionSheetHostChanged)

public:
    explicit BarcodeScanFlow(QObject* parent = nullptr);
    ~BarcodeScanFlow() override;

    AppServices* services() const { return services_; }
    void setServices(AppServices* services);
    QObject* tab() const { return tab_; }
    void setTab(QObject* tab);
    ContentViewModel* actionSheetHost() const { return actionSheetHost_; }
    void setActionSheetHost(ContentViewModel* host);

    Q_INVOKABLE void handleScan(const QString& code);
    Q_INVOKABLE void handleScanError(const QString& description);
    // "yes" (true) or "no" to the guess question.
    Q_INVOKABLE void answerGuess(bool yes);
    // A scanned code is still being looked up.
    bool isLookingUp() const;

Q_SIGNALS:
    void servicesChanged();
    void tabChanged();
    void actionSheetHostChanged();

private Q_SLOTS:
    void recordTypedGuess(const QString& code, const QString& name);

private:
    void rebuild();

    QPointer<AppServices> services_;
    QPointer<QObject> tab_;
    QPointer<ContentViewModel> actionSheetHost_;
    QMetaObject::Connection typedGuess_;
    std::unique_ptr<ModelScanTab> scanTab_;
    std::unique_ptr<ScanFlow> flow_;
};
