/*
 * Lays out the dashboard page on the page widget it is given. At the top is a row with Start and
 * Stop, which run the two actions, and the O2 sensor combo. Below it sits the empty viewArea,
 * which takes the spare height. At the bottom is a body row with the CorrectionGroup, the empty
 * throttleArea and the reference O2 group. Each widget is parented to page, and the object only
 * keeps pointers to them; saveState, loadState and retranslate work on those pointers.
 */
#include "ui/DashboardPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "log/OxygenSensor.h"
#include "ui/CorrectionGroup.h"
#include "ui/ProgramState.h"
#include "ui/Widgets.h"

DashboardPage::DashboardPage(QWidget *page, QAction *start, QAction *stop)
{
    auto *column = new QVBoxLayout(page);

    auto *liveRow = new QHBoxLayout;
    Button2 = named(new QToolButton(page), "Button2");
    // The default action gives the button its text and enabled state, and a click triggers the
    // action.
    Button2->setDefaultAction(start);
    Button6 = named(new QToolButton(page), "Button6");
    Button6->setDefaultAction(stop);
    for (QToolButton *button : {Button2, Button6}) {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setMinimumWidth(90);
    }
    ComboBoxO2 = named(new QComboBox(page), "ComboBoxO2");
    ComboBoxO2->setMinimumWidth(160);
    liveRow->addWidget(Button2);
    liveRow->addWidget(Button6);
    liveRow->addSpacing(16);
    liveRow->addWidget(named(new QLabel(QStringLiteral("O2 sensor:"), page), "LabelO2Type"));
    liveRow->addWidget(ComboBoxO2);
    liveRow->addStretch(1);
    column->addLayout(liveRow);
    viewArea = new QHBoxLayout;
    // A stretch of 1 gives viewArea all the extra height; the live row and the body row keep their
    // natural heights.
    column->addLayout(viewArea, 1);

    auto *body = new QHBoxLayout;
    correction = new CorrectionGroup(page);
    // The correction group takes the row's spare width, while the throttle area and the reference
    // group keep their own sizes.
    body->addWidget(correction, 1);
    throttleArea = new QVBoxLayout;
    body->addLayout(throttleArea);

    auto *reference = named(new QGroupBox(QString::fromUtf8("Опорное O2"), page), "GroupBoxRefO2");
    auto *refGrid = new QGridLayout(reference);
    TrackBarRefO2 = verticalBar(reference, "TrackBarRefO2", 0, 255, 127);
    LabelRefO2 = named(new QLabel(reference), "LabelRefO2");
    LabelLogO2RefFromDash = named(new QLabel(reference), "LabelLogO2RefFromDash");
    LabelRefO2FromDashInPercent = named(new QLabel(reference), "LabelRefO2FromDashInPercent");
    for (QLabel *label : {LabelRefO2, LabelLogO2RefFromDash, LabelRefO2FromDashInPercent})
        label->setMinimumWidth(56);
    refGrid->addWidget(TrackBarRefO2, 0, 0, 4, 1, Qt::AlignHCenter);
    refGrid->addWidget(LabelRefO2, 0, 1);
    refGrid->addWidget(LabelLogO2RefFromDash, 1, 1);
    refGrid->addWidget(LabelRefO2FromDashInPercent, 2, 1);
    // The empty fourth row takes the spare height, which keeps the three labels at the top beside
    // the bar.
    refGrid->setRowStretch(3, 1);
    body->addWidget(reference);
    column->addLayout(body);
}

void DashboardPage::saveState(ProgramState &state) const
{
    state.o2ShowVafr = o2ShowVafr ? 1 : 0;
    state.words[ProgramState::RefO2] = TrackBarRefO2->value();
}

void DashboardPage::loadState(ProgramStateReader &reader)
{
    // The flag is applied only when the reader reports the field and its value lies within 0..1.
    if (reader.has(1, reader.state().o2ShowVafr, 0, 1))
        o2ShowVafr = reader.state().o2ShowVafr != 0;
    // The reference bar is restored only when the reader accepts the stored word for this bar.
    if (reader.has(ProgramState::RefO2, TrackBarRefO2))
        TrackBarRefO2->setValue(reader.value(ProgramState::RefO2));
}

void DashboardPage::retranslate(bool english)
{
    const QStringList names = o2::sensorNames(english);
    // The loop is bounded by both counts, so neither list is indexed past its end. An empty combo
    // is left unchanged.
    for (int i = 0; i < ComboBoxO2->count() && i < names.size(); ++i)
        ComboBoxO2->setItemText(i, names.at(i));
}
