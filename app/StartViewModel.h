#pragma once

#include <QObject>

class AppServices;

// The first-launch switch: the onboarding pager on the very first launch, the root view after.
class StartViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(bool isFirstUse READ isFirstUse WRITE setIsFirstUse NOTIFY isFirstUseChanged)

public:
    static inline const QString firstUsageKey = QStringLiteral("firstUsageDate");

    explicit StartViewModel(QObject* parent = nullptr);

    AppServices* services() const { return services_; }
    void setServices(AppServices* services);
    bool isFirstUse() const { return isFirstUse_; }
    void setIsFirstUse(bool value);

    // Called when the start view is first shown: the first launch stores its time (before the
    // pager appears, so a launch that ends during onboarding does not show it again).
    Q_INVOKABLE void appeared();

Q_SIGNALS:
    void servicesChanged();
    void isFirstUseChanged();

private:
    AppServices* services_ = nullptr;
    bool isFirstUse_ = false;
};
