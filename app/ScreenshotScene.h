#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class AppActions;
class QQuickWindow;

// Opens one panel of the app for a screenshot (kestrova --scene NAME), from outside the views: it
// finds the root view's objects once they exist and asks them what a user's taps would. The
// production views know nothing of scenes.
//
//   edit, sections           the editor of the first shopping item, the section sheet
//   photo, camera            the first row's photo full screen, its capture view
//   home, home-edit, home-sections   the same on the at-home tab
//   login, connections, menu, share, review, account-deleted
//   onboarding-N             page N of the first-launch pager (a fresh profile)
class ScreenshotScene : public QObject {
    Q_OBJECT
public:
    ScreenshotScene(QQuickWindow& window, AppActions& actions, QString scene,
                    QObject* parent = nullptr);

    // The scene names the app knows, for --help and for refusing a misspelt one.
    static bool isKnown(const QString& scene);

private:
    // One step of the scene: true once it is done (its objects were there).
    using Step = std::function<bool()>;
    void runSteps();
    // The object of that name in the window's objects and items (or under `under`).
    QObject* find(const QString& objectName, QObject* under = nullptr) const;

    QQuickWindow& window_;
    AppActions& actions_;
    QList<Step> steps_;
    QTimer poll_;
    int polls_ = 0;
};
