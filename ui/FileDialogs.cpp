/*
 * Shows the platform's file dialog for an open or a save request. Before the dialog runs, the
 * request's filter text passes through one process-wide localiser that the window sets.
 */
#include "ui/FileDialogs.h"

#include <QFileDialog>

namespace {
std::function<QString(const QString &)> &filterWords()
{
    // A function-local static, so every dialog from anywhere shares the one localiser last set.
    // Until it is set, filters are shown as given.
    static std::function<QString(const QString &)> localise;
    return localise;
}

QString run(QWidget *parent, const FileDialogRequest &request, QFileDialog::AcceptMode mode)
{
    const QString filter = filterWords() ? filterWords()(request.filter) : request.filter;
    QFileDialog dialog(parent, request.caption, QString(), filter);
    dialog.setAcceptMode(mode);
    // Open dialogs accept only files that exist, while save dialogs accept any name.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.proposedName.isEmpty())
        dialog.selectFile(request.proposedName);
    // Both a cancel and an accepted dialog with no file selected return an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}
} // namespace

void QtFileDialogs::localiseFiltersWith(std::function<QString(const QString &)> localise)
{
    filterWords() = std::move(localise);
}

QString QtFileDialogs::openFileName(QWidget *parent, const FileDialogRequest &request)
{
    return run(parent, request, QFileDialog::AcceptOpen);
}

QString QtFileDialogs::saveFileName(QWidget *parent, const FileDialogRequest &request)
{
    return run(parent, request, QFileDialog::AcceptSave);
}
