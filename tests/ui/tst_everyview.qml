import QtQuick
import QtQuick.Controls
import QtTest
import Kestrova
import KestrovaTest

// Every view of the app's QML module is created, and every dialog, sheet and menu of the running
// views is opened, the scanner's file dialog included: a QML module missing on the machine fails
// here instead of on a user's tap.
Item {
    id: window
    width: 390
    height: 844

    Component {
        id: startComponent
        StartView { anchors.fill: parent }
    }
    Component {
        id: contentComponent
        ContentView { anchors.fill: parent }
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    // Every object below `object`: items, the objects they hold beside their children, and what
    // popups and loaders show.
    function collect(object, found) {
        if (!object || found.indexOf(object) >= 0)
            return found
        found.push(object)
        const lists = [object.children, object.resources, object.contentChildren, object.contentData]
        for (const list of lists) {
            if (list) {
                for (let i = 0; i < list.length; ++i)
                    collect(list[i], found)
            }
        }
        if (object.contentItem)
            collect(object.contentItem, found)
        if (object.item)
            collect(object.item, found)
        return found
    }

    // Dialogs, sheets, popovers and menus: whatever opens and closes.
    function openables(root) {
        return collect(root, []).filter(o => typeof o.open === "function"
                                              && typeof o.close === "function"
                                              && o.visible !== undefined)
    }

    TestCase {
        name: "EveryView"
        when: windowShown

        function test_everyViewOfTheModuleIsCreated() {
            verify(moduleViews.length > 30, "the module's views are listed")
            for (const name of moduleViews) {
                const component = Qt.createComponent("qrc:/qt/qml/Kestrova/" + name)
                compare(component.status, Component.Ready, name + ": " + component.errorString())
                const view = createTemporaryObject(component, window)
                verify(view !== null, name)
            }
        }

        function test_everyDialogOfTheRunningViewsOpens() {
            const start = createTemporaryObject(startComponent, window)
            const content = createTemporaryObject(contentComponent, window)
            TestClock.runUntilIdle()
            const dialogs = openables(start).concat(openables(content))
            const names = dialogs.map(d => d.objectName || d.toString())
            // The scanner's picture dialog (one per tab), the section sheets, the editors, the
            // action sheet, the guess question, the menu and the shopping tab's alert.
            verify(dialogs.length >= 10, names.join(", "))
            verify(names.filter(n => n === "pictureDialog").length === 2, names.join(", "))
            for (const dialog of dialogs) {
                const name = dialog.objectName || dialog.toString()
                // Sheets driven by their state may close again at once: having opened counts.
                const opened = dialog.opened !== undefined
                        ? createTemporaryObject(spyComponent, window,
                                                { target: dialog, signalName: "opened" })
                        : null
                dialog.open()
                tryVerify(() => dialog.visible || (opened && opened.count > 0), 5000,
                          name + " opens")
                dialog.close()
                tryVerify(() => !dialog.visible, 5000, name + " closes")
            }
        }
    }
}
