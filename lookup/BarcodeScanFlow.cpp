/*
 * Adapts a tab's screen model to the scan flow for QML. Each property setter rebuilds a
 * `ModelScanTab` over the tab, with a `ScanFlow` on top of it that uses the profile's lookup and
 * scheduler. Calls from the views pass through to the flow. They do nothing while there is no
 * flow: without services or a tab, or when the tab lacks members.
 */
#include "lookup/BarcodeScanFlow.h"

#include "app/AppServices.h"
#include "app/ContentViewModel.h"
#include "lookup/BarcodeLookupForApp.h"
#include "lookup/ModelScanTab.h"
#include "lookup/ScanFlow.h"

#include <QMetaMethod>

BarcodeScanFlow::BarcodeScanFlow(QObject* parent) : QObject(parent) {}

// Defined here, where `ModelScanTab` and `ScanFlow` are complete, since destroying their
// `unique_ptr`s needs the full types.
BarcodeScanFlow::~BarcodeScanFlow() = default;

void BarcodeScanFlow::setServices(AppServices* services) {
    if (services_ == services) {
        return;
    }
    services_ = services;
    rebuild();
    Q_EMIT servicesChanged();
}

void BarcodeScanFlow::setTab(QObject* tab) {
    if (tab_ == tab) {
        return;
    }
    tab_ = tab;
    rebuild();
    Q_EMIT tabChanged();
}

void BarcodeScanFlow::setActionSheetHost(ContentViewModel* host) {
    if (actionSheetHost_ == host) {
        return;
    }
    actionSheetHost_ = host;
    rebuild();
    Q_EMIT actionSheetHostChanged();
}

void BarcodeScanFlow::rebuild() {
    disconnect(typedGuess_);
    // The flow was built over `*scanTab_`, so it goes before the adapter.
    flow_.reset();
    scanTab_.reset();
    if (!services_ || !tab_) {
        return;
    }
    // A tab without the expected members gets a warning and no flow.
    if (const QStringList missing = ModelScanTab::missingMembers(tab_); !missing.isEmpty()) {
        qWarning("The scan flow cannot drive %s: it lacks %s", tab_->metaObject()->className(),
                 qPrintable(missing.join(QStringLiteral(", "))));
        return;
    }
    scanTab_ = std::make_unique<ModelScanTab>(tab_, actionSheetHost_);
    flow_ = std::make_unique<ScanFlow>(*scanTab_, makeBarcodeLookup(*services_),
                                       services_->scheduler());
    // Both tabs tell when a name was added while a scanned code was pending.
    const int signal = tab_->metaObject()->indexOfSignal("barcodeGuessTyped(QString,QString)");
    if (signal >= 0) {
        typedGuess_ = connect(
            tab_, tab_->metaObject()->method(signal), this,
            metaObject()->method(metaObject()->indexOfSlot("recordTypedGuess(QString,QString)")));
    }
}

void BarcodeScanFlow::handleScan(const QString& code) {
    if (flow_) {
        flow_->handleScan(code);
    }
}

void BarcodeScanFlow::handleScanError(const QString& description) {
    if (flow_) {
        flow_->handleScanError(description);
    }
}

void BarcodeScanFlow::answerGuess(bool yes) {
    if (!flow_) {
        return;
    }
    if (yes) {
        flow_->acceptGuess();
    } else {
        flow_->rejectGuess();
    }
}

void BarcodeScanFlow::recordTypedGuess(const QString& code, const QString& name) {
    if (flow_) {
        flow_->recordTypedGuess(code, name);
    }
}

bool BarcodeScanFlow::isLookingUp() const {
    return flow_ && flow_->isLookingUp();
}
