/*
 * Answers questions about the window from its parts: the language the port bar shows, the status
 * line, and the focus of the pages.
 */
#include "app/WindowParts.h"

#include <QComboBox>
#include <QTabWidget>

#include "app/Language.h"
#include "ui/PortBar.h"
#include "ui/StatusLine.h"

int WindowParts::language() const
{
    // Falls back to English until the port bar and its language chooser exist.
    return portBar && portBar->ComboBoxLanguage ? portBar->ComboBoxLanguage->currentIndex() : lang::kEnglish;
}

QString WindowParts::inLanguage(const QString &english, const QString &russian) const
{
    return lang::isEnglish(language()) ? english : russian;
}

void WindowParts::showStatus(const QString &english, const QString &russian, int ms) const
{
    status->show(english, russian, ms);
}

void WindowParts::focusPages() const
{
    pages->setFocus(Qt::OtherFocusReason);
}
