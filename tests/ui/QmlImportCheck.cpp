// Loads every QML module the app imports, and every module those modules import in turn, in a QML
// engine set up as the app's, so that a module missing on this machine fails a test instead of
// crashing a user when a view first needs it.
//
// The modules come from the imports of the app's own QML files, from the "import" and "depends"
// lines of each module's qmldir, and from the imports of every QML file that the loaded modules
// bring along as resources (a file dialog's non-native implementation, for one, is such a file;
// variants for other styles, in "+Style" folders, are skipped).
//
// Exit status 1 when a module cannot be loaded. With --list, prints each module and the folder it
// was found in ("builtin" for modules built into Qt or the program), one per line, for the check
// that the install script installs each of them.

#include "app/qml/ViewModules.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QSet>

#include <cstdio>

namespace {
// The module names in the "import" lines of a QML file's header; relative and quoted imports name
// no module, and commented-out imports (examples in documentation comments) count for nothing.
QStringList importsOf(QString qml) {
    static const QRegularExpression blockComment(QStringLiteral(R"(/\*.*?\*/)"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression import(QStringLiteral(R"(^import\s+([A-Za-z_][\w.]*))"));
    qml.remove(blockComment);
    QStringList modules;
    for (QString line : qml.split(u'\n')) {
        line = line.left(line.indexOf(QLatin1String("//"))).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("pragma"))) {
            continue;
        }
        const QRegularExpressionMatch match = import.match(line);
        if (!match.hasMatch() && !line.startsWith(QLatin1String("import"))) {
            break; // the root object begins: no imports below
        }
        if (match.hasMatch()) {
            modules << match.captured(1);
        }
    }
    return modules;
}

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The QML files under a resource folder, without the variants of other styles.
QStringList qmlFilesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!file.contains(QLatin1String("/+"))) {
            files << file;
        }
    }
    return files;
}

class ImportCheck {
public:
    explicit ImportCheck(QQmlEngine& engine) : engine_(engine) {}

    void need(const QString& module, const QString& importedBy) {
        if (!seen_.contains(module)) {
            seen_.insert(module);
            pending_.append({module, importedBy});
        }
    }

    // Loads what is pending, then looks for further imports, until nothing new turns up.
    void run() {
        while (!pending_.isEmpty()) {
            while (!pending_.isEmpty()) {
                const auto [module, importedBy] = pending_.takeFirst();
                load(module, importedBy);
            }
            // Modules loaded so far may have registered QML files of their own.
            for (const QString& file : qmlFilesUnder(QStringLiteral(":/qt-project.org/imports")) +
                                           qmlFilesUnder(QStringLiteral(":/qt/qml"))) {
                if (!scanned_.contains(file)) {
                    scanned_.insert(file);
                    for (const QString& module : importsOf(readText(file))) {
                        need(module, file);
                    }
                }
            }
        }
    }

    const QStringList& missing() const { return missing_; }
    const QList<QPair<QString, QString>>& found() const { return found_; }

private:
    void load(const QString& module, const QString& importedBy) {
        QQmlComponent component(&engine_);
        component.setData(("import QtQml\nimport " + module + "\nQtObject {}\n").toUtf8(),
                          QUrl(QStringLiteral("qrc:/import-check/") + module + ".qml"));
        if (component.isError()) {
            missing_ << QStringLiteral("%1 (imported by %2): %3")
                            .arg(module, importedBy, component.errorString().trimmed());
            return;
        }
        const QString folder = folderOf(module);
        found_.append({module, folder});
        if (folder != QLatin1String("builtin")) {
            followQmldir(folder);
        }
    }

    // Where the engine found the module: a folder on disk, or "builtin" for one built into Qt or
    // the program.
    QString folderOf(const QString& module) const {
        const QString relative = QString(module).replace(u'.', u'/');
        for (const QString& path : engine_.importPathList()) {
            const QString folder = path + u'/' + relative;
            if (!path.startsWith(QLatin1String("qrc:")) && !path.startsWith(u':') &&
                QFile::exists(folder + QStringLiteral("/qmldir"))) {
                return folder;
            }
        }
        return QStringLiteral("builtin");
    }

    void followQmldir(const QString& folder) {
        const QString qmldir = folder + QStringLiteral("/qmldir");
        const QStringList lines = readText(qmldir).split(u'\n');
        for (const QString& line : lines) {
            const QStringList words = line.simplified().split(u' ', Qt::SkipEmptyParts);
            if (words.size() >= 2 &&
                (words[0] == QLatin1String("import") || words[0] == QLatin1String("depends"))) {
                need(words[1], qmldir);
            } else if (words.size() >= 3 && words[2].endsWith(QLatin1String(".qml")) &&
                       !words[2].contains(QLatin1String("+"))) {
                // A type the module defines in a QML file beside its qmldir.
                const QString file = folder + u'/' + words[2];
                if (!scanned_.contains(file)) {
                    scanned_.insert(file);
                    for (const QString& imported : importsOf(readText(file))) {
                        need(imported, file);
                    }
                }
            }
        }
    }

    QQmlEngine& engine_;
    QSet<QString> seen_;
    QSet<QString> scanned_;
    QList<QPair<QString, QString>> pending_;
    QStringList missing_;
    QList<QPair<QString, QString>> found_;
};
} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // As the app: its style, and its own module from the program's resources.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));

    ImportCheck check(engine);
    for (const QString& file : qmlFilesUnder(QStringLiteral(":/qt/qml/Kestrova"))) {
        for (const QString& module : importsOf(readText(file))) {
            check.need(module, file);
        }
    }
    check.run();

    if (app.arguments().contains(QStringLiteral("--list"))) {
        for (const auto& [module, folder] : check.found()) {
            std::printf("%s\t%s\n", qPrintable(module), qPrintable(folder));
        }
    }
    for (const QString& problem : check.missing()) {
        std::fprintf(stderr, "missing QML module: %s\n", qPrintable(problem));
    }
    if (!check.missing().isEmpty() || check.found().isEmpty()) {
        return 1;
    }
    std::fprintf(stderr, "%lld QML modules load\n", qlonglong(check.found().size()));
    return 0;
}
