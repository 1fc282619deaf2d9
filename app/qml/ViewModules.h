#pragma once

#include <QQmlExtensionPlugin>

// The QML modules of the views, one per layer that has views. A program that shows views (the
// app, the view tests) imports every one of them once.
Q_IMPORT_QML_PLUGIN(Kestrova_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Kestrova_ListsPlugin)
Q_IMPORT_QML_PLUGIN(Kestrova_ShoppingPlugin)
Q_IMPORT_QML_PLUGIN(Kestrova_HomePlugin)
Q_IMPORT_QML_PLUGIN(Kestrova_LookupPlugin)
Q_IMPORT_QML_PLUGIN(Kestrova_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kestrova_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Kestrova_SharingPlugin)
Q_IMPORT_QML_PLUGIN(KestrovaPlugin)
