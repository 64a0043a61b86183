#pragma once
// The window asks for file names through this seam, so that tests answer
// instead of a modal dialog.
#include <functional>

#include <QString>

class QWidget;

struct FileDialogRequest {
    QString caption;
    QString filter;        // Qt form: "Tab files (*.tab)"
    QString defaultSuffix; // without the dot
    QString proposedName;  // save dialogs: the name offered
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Empty when the user cancelled.
    virtual QString openFileName(QWidget *parent, const FileDialogRequest &request) = 0;
    virtual QString saveFileName(QWidget *parent, const FileDialogRequest &request) = 0;
};

// The platform's dialogs.
class QtFileDialogs : public FileDialogs {
public:
    // The filter's description in the window's language, as Qt's own texts
    // of the dialog follow it: set by the window whenever the language changes.
    static void localiseFiltersWith(std::function<QString(const QString &)> localise);
    QString openFileName(QWidget *parent, const FileDialogRequest &request) override;
    QString saveFileName(QWidget *parent, const FileDialogRequest &request) override;
};
