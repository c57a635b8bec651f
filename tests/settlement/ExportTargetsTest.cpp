/*
 * Checks that ExportTargets refuses any export path that resolves into the desk's data, program or
 * configuration folders, apart from new files inside data/Export. It also checks that
 * ExportFileDialog applies the same refusal. Each test builds a temporary tree with data, program
 * and config/tavolen folders, plus a usb folder standing for the clerk's own. Symbolic links are
 * followed: a link to a desk file, a path through a linked desk folder, or a dangling link into
 * one is refused like the file itself. The dialog check also covers its read-only options, its
 * starting folder and the suffix that follows the chosen filter.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "settlement/ExportTargets.h"
#include "settlement/ui/ExportFileDialog.h"
#include "support/Fakes.h"
#include "support/StoreHelpers.h"

namespace {

// A desk's folders and a folder of the clerk's own beside them.
struct Folders {
    // All folders live under one temporary directory, so they are removed together.
    QTemporaryDir dir;
    QString data = dir.filePath("data");
    QString program = dir.filePath("program");
    QString registry = dir.filePath("config/tavolen");
    QString elsewhere = dir.filePath("usb");
    // data is the desk's own root; program and registry are the further folders to protect. All
    // are built from the strings declared above, before this member.
    ExportTargets targets{data, {program, registry}};

    Folders() {
        for (const QString& d :
             {data + "/DB/Backup", data + "/Export", program, registry, elsewhere})
            QDir().mkpath(d);
        // Real files give the canonical-path checks existing targets to resolve.
        writeBytes(data + "/TavolenConfig.ini", "[Motel]\n");
        writeBytes(data + "/DB/motel.db", "db");
    }
};

TEST(ExportTargets, NothingTheDeskKeepsCanBeATarget) {
    Folders f;
    // Three links from the clerk's folder: one to the room-state file, one to the desk's DB
    // folder, and one to a file that does not exist.
    QFile::link(f.data + "/TavolenConfig.ini", f.elsewhere + "/report.xls");
    QFile::link(f.data + "/DB", f.elsewhere + "/db-link");
    QFile::link(f.data + "/DB/none.xls", f.elsewhere + "/dangling.xls");
    const struct Case {
        QString path;
        bool refused;
    } cases[] = {
        {f.data + "/TavolenConfig.ini", true},
        {f.data + "/DB/motel.db", true},
        {f.data + "/DB/Backup/new.xls", true},
        {f.data + "/new.xls", true},
        {f.data + "/DB", true},                     // a folder
        {f.data + "/Export/../DB/motel.db", true},  // back out of the export folder
        {f.data + "/Export/../../data/tavolen.log", true},
        {f.elsewhere + "/report.xls", true},     // a link to the room-state file
        {f.elsewhere + "/db-link/x.xls", true},  // through a linked folder
        {f.elsewhere + "/dangling.xls", true},   // a link to a file not yet there
        {f.program + "/tavolen", true},
        {f.registry + "/aliases.ini", true},
        {f.data + "/Export", true},  // the folder itself
        {f.data + "/Export/day.xls", false},
        {f.elsewhere + "/day.xlsx", false},
        {f.elsewhere + "/new/day.xls", false},  // the writer says the folder is missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // An empty refusal means the path is allowed; otherwise it holds the message to show.
        const QString refusal = f.targets.refusal(c.path);
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << refusal.toStdString();
    }
    // An export folder that is a link into the desk's files counts as those.
    QDir(f.data + "/Export").removeRecursively();
    // With Export itself a link to DB, every path under it resolves into DB and is refused, even a
    // new file name.
    QFile::link(f.data + "/DB", f.data + "/Export");
    EXPECT_FALSE(f.targets.refusal(f.data + "/Export/motel.db").isEmpty());
    EXPECT_FALSE(f.targets.refusal(f.data + "/Export/day.xls").isEmpty());
}

TEST(ExportTargets, TheDialogIsReadOnlyStartsInAnExportFolderAndRefusesTheDesksFiles) {
    Folders f;
    ScriptedDialogs dialogs;
    // The kiosk's home is the data directory: documents there are no place
    // for exports.
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    // HOME and XDG_CONFIG_HOME point into the tree only while the dialog is built, then are
    // restored. An XDG_CONFIG_HOME that was unset is unset again rather than left empty.
    qputenv("HOME", f.data.toUtf8());
    qputenv("XDG_CONFIG_HOME", f.dir.filePath("config").toUtf8());
    ExportFileDialog dialog(f.targets, dialogs);
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);
    if (config.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(dialog.testOption(QFileDialog::ReadOnly));
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog.nameFilters().value(0), ExportFileDialog::kXlsx);
    EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("xlsx"));
    // Compared by canonical path, since the dialog may give the folder in another form.
    EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(f.data + "/Export").canonicalPath());
    dialog.show();
    // These are the object names of the rename, delete and new-folder actions in Qt's widget-based
    // file dialog; each must be disabled.
    for (const char* name : {"qt_rename_action", "qt_delete_action", "qt_new_folder_action"}) {
        auto* action = dialog.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_FALSE(action->isEnabled()) << name;
    }
    auto* newFolder = dialog.findChild<QToolButton*>(QStringLiteral("newFolderButton"));
    ASSERT_NE(newFolder, nullptr);
    EXPECT_FALSE(newFolder->isEnabled());

    // A name inside the desk's files: an error box, and the dialog stays.
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    dialog.setDirectory(f.data + "/DB");
    name->setText("motel.db");
    // A desk file as target shows one error, keeps the dialog visible, and leaves its result at 0.
    dialog.accept();
    EXPECT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);

    dialog.setDirectory(f.elsewhere);
    name->setText("day");
    dialog.selectNameFilter(ExportFileDialog::kXls);
    // filterSelected is emitted here after each selection; the default suffix follows it, to xls
    // and then back to xlsx.
    emit dialog.filterSelected(ExportFileDialog::kXls);
    EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("xls"));
    dialog.selectNameFilter(ExportFileDialog::kXlsx);
    emit dialog.filterSelected(ExportFileDialog::kXlsx);
    dialog.accept();
    EXPECT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The typed name "day" takes the xlsx suffix of the current filter, and no second error
    // appears.
    EXPECT_EQ(QFileInfo(dialog.selectedFiles().value(0)).fileName(), QStringLiteral("day.xlsx"));
}

}  // namespace
