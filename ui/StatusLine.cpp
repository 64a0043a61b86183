#include "ui/StatusLine.h"

#include <QStatusBar>

StatusLine::StatusLine(QStatusBar *bar, std::function<bool()> english) : bar_(bar), english_(std::move(english))
{
    // The line holds its height from the start: a message appearing must
    // not move the pages (a click aimed at a tab would land elsewhere).
    bar_->setSizeGripEnabled(false);
    bar_->setMinimumHeight(bar_->fontMetrics().height() + 8);
}

void StatusLine::show(const QString &english, const QString &russian, int ms)
{
    told_ = {english, russian};
    bar_->showMessage(english_() ? english : russian, ms);
}

void StatusLine::clear()
{
    told_ = {};
    bar_->clearMessage();
}

void StatusLine::retell()
{
    if (!told_.first.isEmpty())
        bar_->showMessage(english_() ? told_.first : told_.second);
    else
        bar_->clearMessage();
}

void StatusLine::retranslate()
{
    const QString shown = bar_->currentMessage();
    if (!shown.isEmpty() && (shown == told_.first || shown == told_.second))
        bar_->showMessage(english_() ? told_.first : told_.second);
}
