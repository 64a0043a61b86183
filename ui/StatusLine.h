#pragma once
// The window's status line, which tells the last event in both languages
// until the next one, on every page, and retells it when the language changes.
#include <functional>
#include <utility>

#include <QString>

class QStatusBar;

class StatusLine {
public:
    // english: whether the window shows English now.
    StatusLine(QStatusBar *bar, std::function<bool()> english);
    // ms 0 keeps the text until the next event.
    void show(const QString &english, const QString &russian, int ms = 0);
    void clear();
    // What the line shows when a control without a tip of its own asks for
    // an empty one: the last event, not nothing.
    void retell();
    // The event still shown, told in the language shown now.
    void retranslate();

private:
    QStatusBar *bar_;
    std::function<bool()> english_;
    std::pair<QString, QString> told_; // the last event (English, Russian)
};
