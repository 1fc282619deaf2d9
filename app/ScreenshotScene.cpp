/*
 * Drives the running app into one named panel for a screenshot by polling the window for the
 * objects that panel needs. The constructor turns the scene name into an ordered list of steps,
 * each of which answers false until its objects exist. A 50 ms timer runs them in order until none
 * remain or the poll limit is reached. The steps reach the root view's model through findChild, or
 * reach QML items by object name through find, which walks both object and visual-item trees.
 */
#include "app/ScreenshotScene.h"

#include "app/AppActions.h"
#include "app/AppController.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

namespace {
// The objects of a scene appear within a second or two; a scene that never finds them ends.
constexpr int pollMilliseconds = 50;
// With 50 ms polls, 100 polls give a scene about five seconds before it gives up.
constexpr int maxPolls = 100;

const QStringList plainScenes{
    QStringLiteral("edit"),
    QStringLiteral("sections"),
    QStringLiteral("photo"),
    QStringLiteral("camera"),
    QStringLiteral("home"),
    QStringLiteral("home-edit"),
    QStringLiteral("home-sections"),
    QStringLiteral("login"),
    QStringLiteral("connections"),
    QStringLiteral("menu"),
    QStringLiteral("share"),
    QStringLiteral("review"),
    QStringLiteral("account-deleted"),
};
const QString onboardingPrefix = QStringLiteral("onboarding-");

int onboardingPage(const QString& scene) {
    bool ok = false;
    const int page =
        scene.startsWith(onboardingPrefix) ? scene.mid(onboardingPrefix.size()).toInt(&ok) : 0;
    // Example: "onboarding-3" gives 3. "onboarding-6", "onboarding-x" and names without the prefix
    // give 0, and 0 means "not an onboarding scene".
    return ok && page >= 1 && page <= 5 ? page : 0;
}
} // namespace

bool ScreenshotScene::isKnown(const QString& scene) {
    return plainScenes.contains(scene) || onboardingPage(scene) > 0;
}

ScreenshotScene::ScreenshotScene(QQuickWindow& window, AppActions& actions, QString scene,
                                 QObject* parent)
    : QObject(parent)
    , window_(window)
    , actions_(actions) {
    // The model is looked up again on every step, because it may not exist yet when the scene is
    // built.
    const auto root = [this] { return window_.findChild<AppController*>(); };
    // A step on the root view's model, once it has its tabs and `ready` holds for it.
    const auto onRoot = [root](std::function<void(AppController&)> act,
                               std::function<bool(AppController&)> ready = {}) -> Step {
        return [root, act, ready] {
            AppController* model = root();
            // A step fails, and is retried on the next poll, until the model exists, its shopping
            // tab is built and any ready test holds.
            if (!model || !model->shopping() || (ready && !ready(*model))) {
                return false;
            }
            act(*model);
            return true;
        };
    };
    // The tab's list has its first rows (the local files are loaded and grouped).
    const auto whenListed = [onRoot](auto tab, std::function<void(AppController&)> act) {
        // tab is a member getter such as &AppController::shopping. Waiting for at least one row
        // keeps open(0) from addressing an empty list.
        return onRoot(act,
                      [tab](AppController& model) { return (model.*tab)()->rows()->count() > 0; });
    };
    const auto atHome = onRoot([](AppController& model) { model.showTab(1); });

    if (const int page = onboardingPage(scene)) {
        steps_ << [this, page] {
            QObject* pager = find(QStringLiteral("onboarding"));
            // setProperty answers false when the pager has no declared selection property, so the
            // step keeps retrying.
            return pager && pager->setProperty("selection", page);
        };
    } else if (scene == QLatin1String("edit")) {
        steps_ << whenListed(&AppController::shopping,
                             [](AppController& model) { model.shopping()->editor()->open(0); });
    } else if (scene == QLatin1String("sections")) {
        steps_ << whenListed(&AppController::shopping, [](AppController& model) {
            model.shopping()->entry()->openSectionSheet();
        });
    } else if (scene == QLatin1String("home")) {
        // An unknown scene adds no steps, and the first poll stops the timer.
        steps_ << atHome;
    } else if (scene == QLatin1String("home-edit")) {
        // The tab switch must succeed before the at-home list is waited on.
        steps_ << atHome << whenListed(&AppController::home, [](AppController& model) {
            model.home()->editor()->open(0);
        });
    } else if (scene == QLatin1String("home-sections")) {
        steps_ << atHome << whenListed(&AppController::home, [](AppController& model) {
            model.home()->entry()->openSectionSheet();
        });
    } else if (scene == QLatin1String("photo") || scene == QLatin1String("camera")) {
        const bool camera = scene == QLatin1String("camera");
        steps_ << [this, camera] {
            // Rows are found by object name, so only the first shopping row is used.
            QObject* row = find(QStringLiteral("shoppingRow_0"));
            QObject* control =
                row ? row->findChild<QObject*>(QStringLiteral("photoControl")) : nullptr;
            if (!control) {
                return false;
            }
            if (camera) {
                return QMetaObject::invokeMethod(control, "openCamera");
            }
            // The photo opens full screen once the row has found it.
            if (control->property("localPath").toString().isEmpty()) {
                return false;
            }
            return control->setProperty("showFullScreenImage", true);
        };
    } else if (scene == QLatin1String("login")) {
        steps_ << onRoot([](AppController& model) { model.openSignIn(); });
    } else if (scene == QLatin1String("connections")) {
        steps_ << onRoot([](AppController& model) { model.openConnections(); });
    } else if (scene == QLatin1String("review")) {
        steps_ << onRoot(
            [](AppController& model) { model.showNotice(AppController::ReviewPopup); });
    } else if (scene == QLatin1String("account-deleted")) {
        steps_ << onRoot(
            [](AppController& model) { model.showNotice(AppController::AccountDeletedNotice); });
    } else if (scene == QLatin1String("share")) {
        steps_ << onRoot([this](AppController&) { actions_.shareApp(); });
    } else if (scene == QLatin1String("menu")) {
        steps_ << [this] {
            QObject* bar = find(QStringLiteral("navigationBar"));
            return bar && QMetaObject::invokeMethod(bar, "openMenu");
        };
    }

    poll_.setInterval(pollMilliseconds);
    connect(&poll_, &QTimer::timeout, this, &ScreenshotScene::runSteps);
    poll_.start();
}

QObject* ScreenshotScene::find(const QString& objectName, QObject* under) const {
    // A list's delegates are items of the list but not its children as objects: the search
    // walks both trees.
    QList<QObject*> pending{under ? under : &window_};
    while (!pending.isEmpty()) {
        QObject* object = pending.takeFirst();
        // The starting object is skipped, so a search under an item never returns that item
        // itself.
        if (object->objectName() == objectName && object != under) {
            return object;
        }
        pending << object->children();
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            for (QQuickItem* child : item->childItems()) {
                // Visual children that are also object children are already queued from
                // children(). Only those with another object parent are added.
                if (child->parent() != item) {
                    pending << child;
                }
            }
        } else if (auto* window = qobject_cast<QQuickWindow*>(object)) {
            pending << window->contentItem();
        }
    }
    return nullptr;
}

void ScreenshotScene::runSteps() {
    // Each step is removed once it succeeds, and several may complete in one tick. The first step
    // that fails stops the loop and runs again on the next tick.
    while (!steps_.isEmpty() && steps_.first()()) {
        steps_.removeFirst();
    }
    if (steps_.isEmpty()) {
        poll_.stop();
    } else if (++polls_ >= maxPolls) {
        std::fprintf(stderr, "kestrova: the scene could not be opened (nothing to show in it?)\n");
        poll_.stop();
    }
}
