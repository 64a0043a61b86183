#include "ui/Widgets.h"

#include <algorithm>
#include <cmath>

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QComboBox>
#include <QEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QSlider>

QSlider *verticalBar(QWidget *parent, const char *objectName, int min, int max, int position)
{
    auto *bar = named(new QSlider(Qt::Vertical, parent), objectName);
    bar->setRange(min, max);
    bar->setValue(position);
    bar->setInvertedAppearance(true);
    bar->setInvertedControls(true);
    bar->setMinimumHeight(140);
    bar->setMaximumHeight(220);
    return bar;
}

int barValue(const QSlider *bar)
{
    return bar->maximum() + bar->minimum() - bar->value();
}

namespace {
class PurposefulChoice : public QObject {
public:
    explicit PurposefulChoice(QComboBox *list) : QObject(list), list_(list) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel && event->type() != QEvent::KeyPress)
            return false;
        if (list_->view()->isVisible())
            return false; // the open list: arrows move, Enter or a click chooses
        if (event->type() == QEvent::Wheel)
            return true;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & Qt::AltModifier)
            return false; // Alt+Down opens the list
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        case Qt::Key_Home:
        case Qt::Key_End:
            return !list_->isEditable(); // in a typed path they move the cursor
        default:
            // A letter picks the entry it begins in a list that is not typed into.
            return !list_->isEditable() && !key->text().isEmpty() && key->text().at(0).isPrint();
        }
    }

private:
    QComboBox *list_;
};
} // namespace

void chooseOnlyOnPurpose(QComboBox *list)
{
    auto *filter = new PurposefulChoice(list);
    list->installEventFilter(filter);
    if (list->lineEdit())
        list->lineEdit()->installEventFilter(filter);
}

QLineEdit *parameterEdit(QWidget *parent, const QString &objectName)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    // Three digits and a sign: an enrichment byte below 128 from the unit
    // shows as a negative percentage (0 shows -100), and a box that cut it
    // short would send another byte back.
    edit->setValidator(new QIntValidator(-999, 999, edit));
    edit->setMaxLength(4);
    edit->setMaximumWidth(56);
    return edit;
}

QString LineEditFields::text(int param) const
{
    return edits_.at(size_t(param))->text();
}

void LineEditFields::setText(int param, const QString &text)
{
    edits_.at(size_t(param))->setText(text);
}

namespace {
// Sets the box's least height from its wrapped lines whenever its width,
// font or text changes.
class TextHeightFitter : public QObject {
public:
    explicit TextHeightFitter(QPlainTextEdit *text) : QObject(text), text_(text)
    {
        text->installEventFilter(this);
        connect(text->document(), &QTextDocument::contentsChanged, this, &TextHeightFitter::fit);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
            event->type() == QEvent::Show)
            fit();
        return false;
    }

private:
    void fit()
    {
        const QTextDocument *doc = text_->document();
        // The box's own rectangle: at its resize the viewport has not yet followed.
        const qreal width = text_->contentsRect().width() - 2 * doc->documentMargin();
        if (width <= 0)
            return;
        const QFontMetricsF metrics(text_->font());
        int lines = 0;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            QTextLayout layout(block.text(), text_->font());
            layout.beginLayout();
            int inBlock = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                ++inBlock;
            }
            layout.endLayout();
            lines += std::max(1, inBlock);
        }
        const int height = int(std::ceil(lines * metrics.lineSpacing() + 2 * doc->documentMargin())) +
                           2 * text_->frameWidth() + 2;
        if (text_->minimumHeight() != height)
            text_->setMinimumHeight(height);
    }

    QPlainTextEdit *text_;
};
} // namespace

void growToShowAllText(QPlainTextEdit *text)
{
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new TextHeightFitter(text);
}

QColor colourOfValue(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}
