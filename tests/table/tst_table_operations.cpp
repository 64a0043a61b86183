// Table operations: one-to-one, point edits, interpolations, corrections to
// a window, learned-point bookkeeping, the commands that use them and the
// temperature corrections.
#include "table/Table.h"
#include "link/Numbers.h"

#include <QtTest>

using namespace tbl;

namespace {
// A TableView that counts refresh calls, so a test can tell whether an operation redrew the chart.
struct CountingView : TableView {
    void refresh() override { ++count; }
    int count = 0;
};

// A set-up main table with constant points, Min 0, Max 255 and Kick 255, so
// that the Min/Max/Kick limits of a correction leave the points alone.
struct Fixture {
    Table t;
    TextParamFields boxes;
    CountingView chart;
    // Counts calls of Table's quickWriteHook, set in the constructor. Tests compare it to see
    // which commands call the hook and how often.
    int quickWrites = 0;
    explicit Fixture(int level = 100)
    {
        t.setUpTableView(&chart, true, false, &boxes);
        t.quickWriteHook = [this] { ++quickWrites; };
        // These writes go straight into the slots, outside any edit. The set-up record in the
        // history therefore still holds the table from before them.
        for (int i = 0; i < kPoints; ++i)
            t.setSlot(i, level);
        setBorders(0, 255, 255);
    }
    void setBorders(int min, int max, int kick)
    {
        t.setSlot(kSlotMin, min);
        t.setSlot(kSlotMax, max);
        t.setSlot(kSlotKick, kick);
    }
    // pt reads image 1 through Table::slot; learned reads the learned array, where the tests use 0
    // for an unlearned point.
    int pt(int i) const { return t.slot(i); }
    int learned(int i) const { return t.learnedValues()[size_t(i)]; }
};
} // namespace

// Each test builds its own Fixture, so no state carries over between rows.
class TestTableOperations : public QObject {
    Q_OBJECT
private slots:
    void oneToOne_data();
    void oneToOne();
    void editPoint_data();
    void editPoint();
    void editTrainedLearnsOrUnlearns_data();
    void editTrainedLearnsOrUnlearns();
    void editWithoutShiftClearsMarksAndSnapshots();
    void editWithShiftInterpolatesBetweenMarks();
    void markedInterpolationTwoAnchors_data();
    void markedInterpolationTwoAnchors();
    void interpolatedHalvesRoundToEven_data();
    void interpolatedHalvesRoundToEven();
    void singleAnchorExtrapolation_data();
    void singleAnchorExtrapolation();
    void interpolationFollowsLearnedCorrectionsAndImage2();
    void interpolationStartsAtLearnedStart();
    void setBeginningAsLearned();
    void setBeginningAsLearnedWithReset();
    void beginningCommandsWriteAndResetCorrection();
    void applyCorrectionModes_data();
    void applyCorrectionModes();
    void applyCorrectionLimitsByMinMaxKick();
    void liveCommitKeepsTheCurveBeyondItsReach();
    void applyToTableArmsThenApplies();
    void applyToTableMovesMaxMinKick_data();
    void applyToTableMovesMaxMinKick();
    void setKick_data();
    void setKick();
    void learnedListFullAtTwenty();
    void learnedListGuardsAndRemove();
    void rebuildLearned();
    void nextLearnedPoint();
    void clearLearnedKeepsBorders();
    void clearCorrWindowCommand();
    void temperatureCorrection_data();
    void temperatureCorrection();
    void temperatureCorrectionNeedsRecording();
};

// volts −1 passes nullopt, and the 8 V the test sets stays (8.0f is 0x41000000, stored
// little-endian). With a value, the reference voltage is set to it.
void TestTableOperations::oneToOne_data()
{
    QTest::addColumn<bool>("descending");
    QTest::addColumn<int>("volts"); // -1: the plain action
    QTest::addColumn<QByteArray>("refBytes");
    QTest::newRow("plain keeps 8V") << false << -1 << QByteArray::fromHex("00000041");
    QTest::newRow("Ref=5V") << false << 5 << QByteArray::fromHex("0000a040");
    QTest::newRow("F9 Ref=12V") << true << 12 << QByteArray::fromHex("00004041");
    QTest::newRow("F9 plain") << true << -1 << QByteArray::fromHex("00000041");
}

// oneToOne rebuilds the image-1 points as a straight line: point i holds i, or 255 − i when
// descending, so 100 becomes 155. It also zeroes the temperature corrections and puts the
// parameters back to their defaults (slot 260 to 128, shown as 100). It clears learned values and
// marks, sets mafWindowStart to 0 and adds one history record.
void TestTableOperations::oneToOne()
{
    QFETCH(bool, descending);
    QFETCH(int, volts);
    QFETCH(QByteArray, refBytes);
    Fixture f;
    f.t.setReferenceVoltage(8.0f);
    f.t.setSlot(kIatBase, 7);
    f.t.setSlot(kImageSize - 1, 7);
    f.t.setSlot(260, 3);
    f.t.learnedValues()[5] = 100;
    f.t.marks(1)[5] = 255;
    f.t.setDescending(descending);
    CorrectionWindowState w;
    w.mafWindowStart = 40;
    const int before = f.t.history().count();
    f.t.oneToOne(w, volts < 0 ? std::nullopt : std::optional<float>(float(volts)));
    QCOMPARE(f.pt(0), descending ? 255 : 0);
    QCOMPARE(f.pt(255), descending ? 0 : 255);
    QCOMPARE(f.pt(100), descending ? 155 : 100);
    QCOMPARE(f.t.imageBytes(1).mid(kSlotRefVoltage, 4), refBytes);
    QCOMPARE(f.pt(kIatBase), 0);
    QCOMPARE(f.pt(kImageSize - 1), 0);
    QCOMPARE(f.pt(260), 128);
    QCOMPARE(f.boxes.text(ParamSmoothMaf), QString("100"));
    QCOMPARE(f.learned(5), 0);
    QCOMPARE(f.t.marks(1)[5], 0);
    QCOMPARE(w.mafWindowStart, 0);
    QCOMPARE(f.t.history().count(), before + 1);
}

// Tab rows clamp both index and value to 0..255: index 300 writes point 255, value 300 stores 255
// and index −3 writes point 0. Correction rows take a code, write bin code / 4 (IAT 7 to slot 265,
// ECT 255 to 391, ECTCorr2 8 to 330) and clamp the value to ±30. Series ending in 2 write image 2.
void TestTableOperations::editPoint_data()
{
    QTest::addColumn<QString>("series");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("image");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("stored");
    QTest::newRow("Tab1 index 300") << "Tab1" << 300 << 77 << 1 << 255 << 77;
    QTest::newRow("Tab1 value 300") << "Tab1" << 10 << 300 << 1 << 10 << 255;
    QTest::newRow("Tab1 value -5") << "Tab1" << -3 << -5 << 1 << 0 << 0;
    QTest::newRow("IATCorr 10 -40") << "IATCorr" << 10 << -40 << 1 << 266 << -30;
    QTest::newRow("IATCorr 7 -> bin 1") << "IATCorr" << 7 << 4 << 1 << 265 << 4;
    QTest::newRow("ECTCorr 255 +40") << "ECTCorr" << 255 << 40 << 1 << 391 << 30;
    QTest::newRow("Tab2") << "Tab2" << 20 << 256 << 2 << 20 << 255;
    QTest::newRow("IATCorr2") << "IATCorr2" << 0 << -31 << 2 << 264 << -30;
    QTest::newRow("ECTCorr2") << "ECTCorr2" << 8 << 5 << 2 << 330 << 5;
}

void TestTableOperations::editPoint()
{
    QFETCH(QString, series);
    QFETCH(int, index);
    QFETCH(int, value);
    QFETCH(int, image);
    QFETCH(int, slot);
    QFETCH(int, stored);
    Fixture f;
    const TableImage other = f.t.image(image == 1 ? 2 : 1);
    f.t.editPoint(tableSeriesFromTitle(series), index, value, false, false);
    QCOMPARE(f.t.image(image)[size_t(slot)], stored);
    // The image that the series does not name stays exactly as it was.
    QCOMPARE(f.t.image(image == 1 ? 2 : 1), other);
}

// An edit of the Trained series never moves the point. A value below its output 100 unlearns it; a
// value at or above the output learns it at that output.
void TestTableOperations::editTrainedLearnsOrUnlearns_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("learned");
    QTest::newRow("below unlearns") << 99 << 0;
    QTest::newRow("equal learns") << 100 << 100;
    QTest::newRow("above learns the output") << 250 << 100;
}

void TestTableOperations::editTrainedLearnsOrUnlearns()
{
    QFETCH(int, value);
    QFETCH(int, learned);
    Fixture f;
    f.t.learnedValues()[30] = 100;
    f.t.editPoint(TableSeries::Trained, 30, value, false, false);
    QCOMPARE(f.learned(30), learned);
    QCOMPARE(f.pt(30), 100);
}

// Without shift the edit clears every mark array, moves a learned point's learned value with its
// output and redraws the chart. It leaves a history record that already holds the new value.
void TestTableOperations::editWithoutShiftClearsMarksAndSnapshots()
{
    Fixture f;
    f.t.marks(1)[40] = 255;
    f.t.marks(2)[300] = 255;
    f.t.learnedMarks()[7] = 255;
    f.t.learnedValues()[50] = 100;
    const int records = f.t.history().count();
    const int refreshes = f.chart.count;
    f.t.editPoint(TableSeries::Tab1, 50, 120, false, false);
    QCOMPARE(f.pt(50), 120);
    QCOMPARE(f.learned(50), 120); // a learned point follows its output
    QCOMPARE(f.t.marks(1), TableImage{});
    QCOMPARE(f.t.marks(2), TableImage{});
    QCOMPARE(f.t.learnedMarks(), PointArray{});
    QCOMPARE(f.t.history().count(), records + 1);
    // The current record is taken after the change, unlike setBeginningAsLearned below, whose
    // record holds the table from before it.
    QCOMPARE(f.t.history().record(f.t.history().current()).image1[50], 120);
    QVERIFY(f.chart.count > refreshes);
}

void TestTableOperations::editWithShiftInterpolatesBetweenMarks()
{
    Fixture f(0);
    // With shift each edited point is marked 255 and the points between marks are interpolated: 20
    // at 10 and 40 at 20 give 30 at 15. Point 21, beyond the last mark, stays 0.
    f.t.editPoint(TableSeries::Tab1, 10, 20, true, false);
    f.t.editPoint(TableSeries::Tab1, 20, 40, true, false);
    QCOMPARE(f.t.marks(1)[10], 255);
    QCOMPARE(f.t.marks(1)[20], 255);
    QCOMPARE(f.pt(15), 30);
    QCOMPARE(f.pt(21), 0);
    // Ctrl turns extrapolation on: the line runs on from the pivot 20.
    f.t.editPoint(TableSeries::Tab1, 20, 40, true, true);
    // The slope is 2 per code from 40 at point 20, so 21 gets 42, and the line is clamped to 255
    // before the end of the table.
    QCOMPARE(f.pt(21), 42);
    QCOMPARE(f.pt(255), 255);
}

// The anchors are 20 at point 10 and 40 at point 20, slope 2. Continuing up from pivot 20 gives 60
// at 30; continuing down from pivot 10 gives 10 at 5 and 0 at 0. A pivot that is not a mark
// extrapolates nothing.
void TestTableOperations::markedInterpolationTwoAnchors_data()
{
    QTest::addColumn<bool>("extrapolate");
    QTest::addColumn<int>("pivot");
    QTest::addColumn<int>("p0");
    QTest::addColumn<int>("p5");
    QTest::addColumn<int>("p30");
    QTest::addColumn<int>("p255");
    // Outside the anchors the points hold 7 unless the line is continued.
    QTest::newRow("no extrapolation") << false << 20 << 7 << 7 << 7 << 7;
    QTest::newRow("pivot 20 continues up") << true << 20 << 7 << 7 << 60 << 255;
    QTest::newRow("pivot 15 stays inside") << true << 15 << 7 << 7 << 7 << 7;
    QTest::newRow("pivot 10 continues down") << true << 10 << 0 << 10 << 7 << 7;
}

void TestTableOperations::markedInterpolationTwoAnchors()
{
    QFETCH(bool, extrapolate);
    QFETCH(int, pivot);
    Fixture f(7);
    f.t.setSlot(10, 20);
    f.t.setSlot(20, 40);
    f.t.marks(1)[10] = 255;
    f.t.marks(1)[20] = 255;
    f.t.markedInterpolation(extrapolate, pivot, false);
    for (int i = 10; i < 20; ++i)
        QCOMPARE(f.pt(i), 20 + 2 * (i - 10));
    QCOMPARE(f.pt(20), 40);
    QTEST(f.pt(0), "p0");
    QTEST(f.pt(5), "p5");
    QTEST(f.pt(30), "p30");
    QTEST(f.pt(255), "p255");
}

// A point half-way between anchors one code apart lies on an exact half:
// it goes to the even neighbour (20.5 to 20, 21.5 to 22), not always up.
void TestTableOperations::interpolatedHalvesRoundToEven_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("middle");
    QTest::newRow("20.5 down to 20") << 20 << 21 << 20;
    QTest::newRow("21.5 up to 22") << 21 << 22 << 22;
    QTest::newRow("falling 21.5 to 22") << 22 << 21 << 22;
}

// The anchors are two codes apart, so point 11 sits exactly half-way and the tie rule decides it.
void TestTableOperations::interpolatedHalvesRoundToEven()
{
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, middle);
    Fixture f(7);
    f.t.setSlot(10, left);
    f.t.setSlot(12, right);
    f.t.marks(1)[10] = 255;
    f.t.marks(1)[12] = 255;
    f.t.markedInterpolation(false, 12, false);
    QCOMPARE(f.pt(11), middle);
}

// With one mark and extrapolation on, the line runs from point 0 (0, or 255 when descending)
// through the anchor. 50 at 100 is slope 0.5, so 3 gives 1.5 → 2 and 255 gives 127.5 → 128. 200 at
// 100 is slope 2, clamped to 255. Descending, 155 at 100 is slope −1, so 255 reaches 0. An anchor
// at 0 leaves the other points at 9.
void TestTableOperations::singleAnchorExtrapolation_data()
{
    QTest::addColumn<bool>("descending");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("value");
    QTest::addColumn<QList<int>>("expected"); // points 0, 1, 3, 100, 255
    QTest::newRow("rising, ties to even") << false << 100 << 50 << QList<int>{0, 0, 2, 50, 128};
    QTest::newRow("rising clamps at 255") << false << 100 << 200 << QList<int>{0, 2, 6, 200, 255};
    QTest::newRow("descending") << true << 100 << 155 << QList<int>{255, 254, 252, 155, 0};
    QTest::newRow("anchor at 0 changes nothing") << false << 0 << 50 << QList<int>{50, 9, 9, 9, 9};
}

void TestTableOperations::singleAnchorExtrapolation()
{
    QFETCH(bool, descending);
    QFETCH(int, anchor);
    QFETCH(int, value);
    QFETCH(QList<int>, expected);
    Fixture f(9);
    f.t.setSlot(anchor, value);
    f.t.marks(1)[size_t(anchor)] = 255;
    f.t.markedInterpolation(true, anchor, descending);
    const int idx[] = {0, 1, 3, 100, 255};
    for (int k = 0; k < 5; ++k)
        QCOMPARE(f.pt(idx[k]), expected.at(k));
}

void TestTableOperations::interpolationFollowsLearnedCorrectionsAndImage2()
{
    Fixture f(0);
    f.t.setSlot(0, 10);
    f.t.setSlot(10, 30);
    f.t.marks(1)[0] = 255;
    f.t.marks(1)[10] = 255;
    f.t.learnedValues()[5] = 1;        // learned point takes its new output
    // IAT bins 264..268 from -3 (stored as byte 253) to +5.
    f.t.setSlot(264, 253);
    f.t.setSlot(268, 5);
    f.t.marks(1)[264] = 255;
    f.t.marks(1)[268] = 255;
    // Learned fill between marks 20 and 24 (both learned).
    f.t.setSlot(20, 100);
    f.t.setSlot(24, 100);
    f.t.learnedValues()[20] = 100;
    f.t.learnedValues()[24] = 100;
    f.t.learnedMarks()[20] = 255;
    f.t.learnedMarks()[24] = 255;
    f.t.setSlot(22, 33);
    // Image 2, unclamped.
    f.t.image(2)[0] = 0;
    f.t.image(2)[4] = 400;
    f.t.marks(2)[0] = 255;
    f.t.marks(2)[4] = 255;
    // One call handles all of it. Learned point 5 takes its new output 20. Temperature bins are
    // read signed: −3 up to 5 over four bins is a step of 2. Learned marks fill the learned values
    // between them from the point outputs, so 22 takes 33, not the 100 at the marks. Image 2 has
    // no 255 limit: 0 to 400 gives 300 at point 3.
    f.t.markedInterpolation(false, 0, false);
    QCOMPARE(f.pt(5), 20);
    QCOMPARE(f.learned(5), 20);
    QCOMPARE(f.pt(264), -3);
    QCOMPARE(f.pt(265), -1);
    QCOMPARE(f.pt(266), 1);
    QCOMPARE(f.pt(268), 5);
    QCOMPARE(f.learned(22), 33);
    QCOMPARE(f.t.image(2)[3], 300);
}

void TestTableOperations::interpolationStartsAtLearnedStart()
{
    Fixture f(0);
    f.t.setBeginningAsLearned(50, 0, false); // S := 50
    f.t.learnedValues().fill(1);             // no learned anchors below
    f.t.setSlot(40, 80);
    f.t.setSlot(60, 120);
    f.t.marks(1)[40] = 255; // below S: not an anchor
    f.t.marks(1)[60] = 255;
    f.t.setSlot(100, 200);
    f.t.marks(1)[100] = 255;
    f.t.markedInterpolation(true, 60, false); // pivot 60: continue down to S
    // setBeginningAsLearned made S 50, and the mark at 40 below S is no anchor. The line runs from
    // 120 at 60 to 200 at 100, so 80 gets 160. Continuing down from pivot 60 stops at S, giving 50
    // the value 100. Point 49 keeps the 0 written by the beginning command, and 40 keeps its 80.
    QCOMPARE(f.t.learnedStart(), 50);
    QCOMPARE(f.pt(80), 160);
    QCOMPARE(f.pt(50), 100);
    QCOMPARE(f.pt(49), 0);
    QCOMPARE(f.pt(40), 80);
}

void TestTableOperations::setBeginningAsLearned()
{
    Fixture f(0);
    for (int i = 0; i < kPoints; ++i)
        f.t.setSlot(i, i);
    const int records = f.t.history().count();
    // setBeginningAsLearned(x, c, false) sets points 0..x to point x's output plus c, here 5 + 3 =
    // 8. It learns each of them at that value with a learned mark and sets learnedStart to x.
    f.t.setBeginningAsLearned(5, 3, false);
    for (int i = 0; i <= 5; ++i) {
        QCOMPARE(f.pt(i), 8);
        QCOMPARE(f.learned(i), 8);
        QCOMPARE(f.t.learnedMarks()[size_t(i)], 255);
    }
    QCOMPARE(f.t.learnedStart(), 5);
    QCOMPARE(f.t.history().count(), records + 1);
    // The snapshot holds the table before the change.
    QCOMPARE(f.t.history().record(f.t.history().current()).image1[0], 0);
}

void TestTableOperations::setBeginningAsLearnedWithReset()
{
    Fixture f(0);
    f.t.setSlot(10, 55);
    f.t.learnedValues()[100] = 5;
    f.t.marks(1)[50] = 255;
    const int records = f.t.history().count();
    // With reset, the part from x up is redrawn as a line from point x's output to 255 at point
    // 255. At 100 that is 55 + (255 − 55) × (100 − 10) / (255 − 10) = 128.47, which rounds to 128.
    // Points below x take 55, the learned value at 100 and the marks are cleared, and two records
    // are added instead of one.
    f.t.setBeginningAsLearned(10, 0, true);
    QCOMPARE(f.pt(0), 55);
    QCOMPARE(f.pt(255), 255);
    QCOMPARE(f.pt(100), num::roundEven(55 + 200.0 / 245 * 90));
    QCOMPARE(f.learned(100), 0);
    QCOMPARE(f.t.marks(1), TableImage{});
    QCOMPARE(f.t.history().count(), records + 2);

    Fixture d(0);
    d.t.setDescending(true);
    d.t.setSlot(10, 200);
    d.t.setBeginningAsLearned(10, 0, true);
    // Descending, the redrawn line runs down to 0 at point 255.
    QCOMPARE(d.pt(255), 0);
}

void TestTableOperations::beginningCommandsWriteAndResetCorrection()
{
    Fixture f;
    CorrectionWindowState w;
    w.windowStart = 30;
    w.windowEnd = 60;
    w.correction = -10;
    const int records = f.t.history().count();
    // The command sets the beginning up to window start 30 to point 30's output plus the
    // correction, 100 − 10 = 90. It moves mafWindowStart to 30, zeroes the correction and calls
    // the quick write hook once. It adds two records, the current one holding the result.
    f.t.setBeginOfTableAsLearnedCommand(w); // F7
    QCOMPARE(f.pt(0), 90);
    QCOMPARE(f.pt(30), 90);
    QCOMPARE(w.mafWindowStart, 30);
    QCOMPARE(w.correction, 0);
    QCOMPARE(f.quickWrites, 1);
    QCOMPARE(f.t.history().count(), records + 2);
    QCOMPARE(f.t.history().record(f.t.history().current()).image1[0], 90);

    // Live recording starts: the beginning up to the MAF window start counts
    // as learned at the values the curve holds; no point moves, nothing is sent.
    w.mafWindowStart = 40;
    w.correction = 5;
    f.t.setSlot(35, 77);
    f.t.setSlot(120, 3); // a hand-made kink beyond the learned points
    const QByteArray before = f.t.imageBytes(1);
    f.t.recordingStarted(w);
    // learnedStart follows mafWindowStart to 40, and point 35 learns its hand-set 77 rather than
    // any value on a line.
    QCOMPARE(f.t.learnedStart(), 40);
    QCOMPARE(f.t.imageBytes(1).toHex(), before.toHex());
    QCOMPARE(f.t.learnedValues()[35], 77);
    QCOMPARE(w.correction, 0);
    QCOMPARE(f.quickWrites, 1);
}

// The call is applyCorrectionToWindow(c, a, b, mode). Mode 0 adds c over a..b and learns every
// point there; mode 3 does the same with a cap at 255. Mode 2 moves the points, but only the
// points already learned (11..13) follow, so 10 stays unlearned. Mode 1 puts the whole change on
// the middle point, 12.
void TestTableOperations::applyCorrectionModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<QList<int>>("points");  // points 9..14
    QTest::addColumn<QList<int>>("learned"); // learned 9..14
    QTest::newRow("mode 0") << 0 << 10 << 13 << 5 << QList<int>{100, 105, 105, 105, 105, 100}
                            << QList<int>{0, 105, 105, 105, 105, 0};
    QTest::newRow("mode 3 clamps") << 3 << 10 << 13 << 300 << QList<int>{100, 255, 255, 255, 255, 100}
                                   << QList<int>{0, 255, 255, 255, 255, 0};
    QTest::newRow("mode 2: learned points follow") << 2 << 10 << 13 << -5 << QList<int>{100, 95, 95, 95, 95, 100}
                                          << QList<int>{0, 0, 95, 95, 95, 0};
    // The middle takes the change; it falls off to nothing 8 codes beyond
    // the window (no learned point nearer): 2 and 21 keep their 100.
    QTest::newRow("mode 1 middle of 10..13") << 1 << 10 << 13 << 5 << QList<int>{104, 104, 104, 105, 104, 104}
                                             << QList<int>{0, 0, 0, 105, 0, 0};
    // A reversed window moves no point, yet the already learned 11..13 come back holding their
    // output 100 instead of the 1 the test set.
    QTest::newRow("reversed window") << 0 << 13 << 10 << 5 << QList<int>{100, 100, 100, 100, 100, 100}
                                     << QList<int>{0, 0, 100, 100, 100, 0};
}

void TestTableOperations::applyCorrectionModes()
{
    QFETCH(int, mode);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(QList<int>, points);
    QFETCH(QList<int>, learned);
    Fixture f;
    f.t.learnedValues()[11] = 1; // un-learned by mode 1 (neighbour of 12)
    f.t.learnedValues()[12] = 1;
    f.t.learnedValues()[13] = 1;
    const int records = f.t.history().count();
    f.t.applyCorrectionToWindow(c, a, b, mode);
    for (int k = 0; k < 6; ++k) {
        QCOMPARE(f.pt(9 + k), points.at(k));
        QCOMPARE(f.learned(9 + k), learned.at(k));
    }
    // Each call adds one record, even the reversed window that moves nothing.
    QCOMPARE(f.t.history().count(), records + 1);
}

void TestTableOperations::applyCorrectionLimitsByMinMaxKick()
{
    Fixture f;
    for (int i = 0; i < kPoints; ++i)
        f.t.setSlot(i, i);
    f.setBorders(20, 200, 100);
    for (int i : {10, 20, 50, 150, 200, 220})
        f.t.learnedValues()[size_t(i)] = i;
    // With c 0, mode 2 still enforces the borders. Points below Min 20 rise to its output (10 →
    // 20) and points above Max 200 fall to it (230 → 200). Learned points below Min, above Max or
    // between Kick 100 and Max are unlearned, while Max itself and 50 stay learned.
    f.t.applyCorrectionToWindow(0, 50, 50, 2);
    QCOMPARE(f.pt(10), 20);
    QCOMPARE(f.pt(230), 200);
    QCOMPARE(f.learned(10), 0);
    QCOMPARE(f.learned(220), 0);
    QCOMPARE(f.learned(150), 0);  // between Kick and Max
    QCOMPARE(f.learned(200), 200);
    QCOMPARE(f.learned(50), 50);
}

void TestTableOperations::liveCommitKeepsTheCurveBeyondItsReach()
{
    // A unit as read: learned range 8..240, Kick 232, one listed point at 24,
    // and a band 96..144 shaped by an earlier tune (not a straight line, and
    // not in the learned-point list).
    Fixture f;
    for (int i = 0; i < kPoints; ++i)
        f.t.setSlot(i, 20 + i * 3 / 4);
    for (int i = 96; i <= 144; ++i)
        f.t.setSlot(i, f.pt(i) + (i % 3) - 1 + (i > 110 && i < 130 ? 6 : 0));
    f.setBorders(8, 240, 232);
    // Points below Min and above Max are flattened to the outputs of Min and Max.
    for (int i = 0; i < 8; ++i)
        f.t.setSlot(i, f.pt(8));
    for (int i = 241; i < kPoints; ++i)
        f.t.setSlot(i, f.pt(240));
    f.t.setSlot(kSlotLearnedList, 24);
    // rebuildLearned learns Min, Max, Kick, the listed 24 and point 0 at their outputs. No learned
    // point lies between 24 and Kick 232 to stop the falloff of the commit.
    f.t.rebuildLearned();
    const QByteArray before = f.t.imageBytes(1);

    // A live commit of +6 at 180..182: the middle 181 takes it, 173..189
    // a falling share of it, nothing else.
    f.t.applyCorrectionToWindow(6, 180, 182, 1);
    const QByteArray after = f.t.imageBytes(1);
    for (int i = 0; i < kImageSize; ++i) {
        // The share is zero at 172 and 190, eight codes beyond each window end. The middle 181 has
        // reach 9 and gets all 6; 176 has reach 4 and gets 6 × 4/9 = 2.67 → 3.
        const int reach = i < 181 ? i - 172 : 190 - i; // 9 codes each way
        // std::nearbyint follows the current rounding mode, round-to-nearest-even by default, the
        // same tie rule as roundEven.
        const int expected = i > 172 && i < 190 ? int(std::nearbyint(6.0 * reach / 9)) : 0;
        QCOMPARE(std::uint8_t(after[i]) - std::uint8_t(before[i]), expected);
    }
    // The middle point is learned at its new output, and that learned point is what stops the next
    // commit.
    QCOMPARE(f.learned(181), f.pt(181));

    // The next commit nearby stops at that learned point: 181 keeps its value.
    const int at181 = f.pt(181);
    f.t.applyCorrectionToWindow(-3, 186, 186, 1);
    QCOMPARE(f.pt(181), at181);
    QCOMPARE(f.pt(186), std::uint8_t(after[186]) - 3);
    QCOMPARE(f.pt(183), int(std::uint8_t(after[183])) - 1); // 3 x 2/5, rounded
    QCOMPARE(f.pt(184), int(std::uint8_t(after[184])) - 2); // 3 x 3/5
    // The 49 bytes of the band 96..144 are untouched by both commits.
    QCOMPARE(QByteArray(after.constData() + 96, 49), f.t.imageBytes(1).mid(96, 49));
}

void TestTableOperations::applyToTableArmsThenApplies()
{
    Fixture f;
    CorrectionWindowState w;
    w.windowStart = 10;
    w.windowEnd = 13;
    w.correction = 5;
    w.autocorrEnabled = false;
    // With applyArmed unset, applyToTable only arms the state and turns autocorrection on; it
    // moves nothing and writes nothing.
    f.t.applyToTable(w); // first press only arms
    QVERIFY(w.applyArmed);
    QVERIFY(w.autocorrEnabled);
    QCOMPARE(f.pt(10), 100);
    QCOMPARE(f.quickWrites, 0);

    // Once armed, with the log stopped, the correction goes over the whole window, the correction
    // is zeroed, the hook is called once and the result is snapshotted.
    f.t.applyToTable(w); // stopped log: mode 3 over the window
    QCOMPARE(f.pt(10), 105);
    QCOMPARE(f.pt(13), 105);
    QCOMPARE(w.correction, 0);
    QCOMPARE(f.quickWrites, 1);
    QCOMPARE(f.t.history().record(f.t.history().current()).image1[10], 105);

    w.correction = 4;
    w.recording = true; // running log: only the middle, 12
    // While recording, the change goes only to the middle, 12, and falls off to both sides. Point
    // 11 lies half-way to the learned 10 and gets 2. Point 20 gets 4 × 1/9 ≈ 0.4, which rounds to
    // 0.
    f.t.applyToTable(w);
    QCOMPARE(f.pt(12), 109);
    QCOMPARE(f.pt(11), 107); // half of it: the learned 10 takes none
    QCOMPARE(f.pt(10), 105);
    QCOMPARE(f.pt(13), 109); // 8/9 of it, falling to nothing at 21
    QCOMPARE(f.pt(20), 100);

    w.correction = 3;
    w.mafWindowStart = 10; // not below the window start: beginning as learned
    f.t.applyToTable(w);
    // Point 0 gets point 10's 105 plus 3.
    QCOMPARE(f.pt(0), 108);
    QCOMPARE(f.t.learnedStart(), 10);

    w.aplToTableDown = false; // another correction target: nothing
    w.correction = 9;
    f.t.applyToTable(w);
    QCOMPARE(w.correction, 9);
    // Three quick writes, one for each press that applied a change; the arming press and this last
    // one add none.
    QCOMPARE(f.quickWrites, 3);
}

void TestTableOperations::applyToTableMovesMaxMinKick_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("kick");
    // Borders before: Min 20, Max 200, Kick 100.
    QTest::newRow("Max to 150") << int(EditMax) << 150 << 20 << 150 << 100;
    // Max below Kick drags Kick down with it.
    QTest::newRow("Max to 80 pulls Kick") << int(EditMax) << 80 << 20 << 80 << 80;
    // Max is held at Min, and Kick is pulled to the same 20.
    QTest::newRow("Max not below Min") << int(EditMax) << 15 << 20 << 20 << 20;
    QTest::newRow("Min to 60") << int(EditMin) << 60 << 60 << 200 << 100;
    // Min above Kick pushes Kick up to it.
    QTest::newRow("Min to 120 pushes Kick") << int(EditMin) << 120 << 120 << 200 << 120;
    // Min is held at Max, and Kick goes with it.
    QTest::newRow("Min not above Max") << int(EditMin) << 230 << 200 << 200 << 200;
    QTest::newRow("Kick to 150") << int(EditKick) << 150 << 20 << 200 << 150;
    // Kick is held at Max.
    QTest::newRow("Kick beyond Max") << int(EditKick) << 230 << 20 << 200 << 200;
}

void TestTableOperations::applyToTableMovesMaxMinKick()
{
    QFETCH(int, mode);
    QFETCH(int, start);
    Fixture f;
    for (int i = 0; i < kPoints; ++i)
        f.t.setSlot(i, i);
    f.setBorders(20, 200, 100);
    CorrectionWindowState w;
    w.editMode = mode;
    // An armed state makes this press apply at once instead of only arming.
    w.applyArmed = true;
    // mafWindowStart 5 lies below every start in the rows, so the beginning-as-learned branch seen
    // above is not taken.
    w.mafWindowStart = 5;
    w.setWindowStart(start);
    QCOMPARE(w.windowEnd, start); // modes 5..7 move both ends together
    f.t.applyToTable(w);
    QTEST(f.t.byteAt(kSlotMin), "min");
    QTEST(f.t.byteAt(kSlotMax), "max");
    QTEST(f.t.byteAt(kSlotKick), "kick");
}

// setKick clamps x into Min..Max (5 → 10, 250 → 200) and unlearns the old Kick. It learns the new
// Kick at its output only strictly inside the borders: 50 is learned at 50.
void TestTableOperations::setKick_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("kick");
    QTest::addColumn<int>("learnedAtX");
    QTest::newRow("inside") << 50 << 50 << 50;
    QTest::newRow("below Min") << 5 << 10 << 0;
    QTest::newRow("at Min") << 10 << 10 << 0;
    QTest::newRow("at Max") << 200 << 200 << 0;
    QTest::newRow("above Max") << 250 << 200 << 0;
}

void TestTableOperations::setKick()
{
    QFETCH(int, x);
    QFETCH(int, kick);
    QFETCH(int, learnedAtX);
    Fixture f;
    for (int i = 0; i < kPoints; ++i)
        f.t.setSlot(i, i);
    f.setBorders(10, 200, 100);
    f.t.learnedValues()[100] = 100;
    f.t.setKick(x);
    QCOMPARE(f.t.byteAt(kSlotKick), kick);
    QCOMPARE(f.learned(100), 0); // the old Kick is un-learned
    // The check is skipped where x equals Min or Max and where x lies beyond the last point.
    if (x != 10 && x != 200 && x < 256)
        QCOMPARE(f.learned(x), learnedAtX);
}

// The list holds kLearnedListSize entries. With every entry taken, adding fails and leaves the
// image and the learned values as they were. The last entry holds 39, the twentieth point added
// counting from 20.
void TestTableOperations::learnedListFullAtTwenty()
{
    Fixture f;
    f.setBorders(10, 200, 150);
    for (int k = 0; k < kLearnedListSize; ++k)
        QVERIFY(f.t.addLearnedPoint(20 + k));
    const QByteArray before = f.t.imageBytes(1);
    QVERIFY(!f.t.addLearnedPoint(60));
    QCOMPARE(f.t.imageBytes(1), before);
    QCOMPARE(f.learned(60), 0);
    QCOMPARE(f.t.byteAt(kSlotLearnedList + 19), 39);
}

void TestTableOperations::learnedListGuardsAndRemove()
{
    Fixture f;
    f.setBorders(10, 200, 150);
    // addLearnedPoint refuses Min, Kick and a point past 255. A point it accepts is listed and
    // learned at its output (40 at 100).
    QVERIFY(!f.t.addLearnedPoint(10));  // not above Min
    QVERIFY(!f.t.addLearnedPoint(150)); // not below Kick
    QVERIFY(!f.t.addLearnedPoint(300));
    QVERIFY(f.t.addLearnedPoint(40));
    QVERIFY(f.t.addLearnedPoint(50));
    QCOMPARE(f.learned(40), 100);
    QVERIFY(f.t.removeLearnedPoint(40));
    // Removing a point zeroes its entry in place; later entries do not move up.
    QCOMPARE(f.t.byteAt(kSlotLearnedList), 0);
    QCOMPARE(f.t.byteAt(kSlotLearnedList + 1), 50);
    QCOMPARE(f.learned(40), 0);
    QVERIFY(f.t.addLearnedPoint(60)); // the freed entry is reused first
    QCOMPARE(f.t.byteAt(kSlotLearnedList), 60);
    // Learned again, a listed point keeps its one entry, and one removal clears it.
    const QByteArray listed = f.t.imageBytes(1);
    QVERIFY(f.t.addLearnedPoint(50));
    QCOMPARE(f.t.imageBytes(1).toHex(), listed.toHex());
    QVERIFY(f.t.removeLearnedPoint(50));
    for (int k = 0; k < kLearnedListSize; ++k)
        QVERIFY(f.t.byteAt(kSlotLearnedList + k) != 50);
    QVERIFY(!f.t.removeLearnedPoint(70));
}

void TestTableOperations::rebuildLearned()
{
    Fixture f;
    for (int i = 0; i < kPoints; ++i)
        f.t.setSlot(i, i + 1 > 255 ? 255 : i + 1);
    f.setBorders(10, 200, 150);
    f.t.setSlot(kSlotLearnedList + 3, 77);
    f.t.learnedValues()[90] = 5;
    // rebuildLearned clears the old learned values (90 loses its 5). It learns from image 1 the
    // Min, Max and Kick points, the list entry 77 and point 0, each at its output i + 1.
    f.t.rebuildLearned();
    for (int j : {10, 200, 150, 77, 0})
        QCOMPARE(f.learned(j), j + 1);
    QCOMPARE(f.learned(90), 0);
    QCOMPARE(f.learned(78), 0);
}

void TestTableOperations::nextLearnedPoint()
{
    Fixture f;
    f.t.learnedValues()[40] = 100;
    f.t.learnedValues()[80] = 100;
    // The search returns the next learned point up or down, or the end of the table (255 or 0)
    // when there is none.
    QCOMPARE(f.t.nextLearnedPoint(40, true), 80);
    QCOMPARE(f.t.nextLearnedPoint(80, true), 255);
    QCOMPARE(f.t.nextLearnedPoint(80, false), 40);
    QCOMPARE(f.t.nextLearnedPoint(40, false), 0);
    QCOMPARE(f.t.nextLearnedPoint(255, true), 255);
    QCOMPARE(f.t.nextLearnedPoint(0, false), 0);
}

void TestTableOperations::clearLearnedKeepsBorders()
{
    Fixture f;
    f.setBorders(10, 200, 150);
    for (int i = 0; i < kPoints; ++i) {
        f.t.learnedValues()[size_t(i)] = 100;
        f.t.marks(1)[size_t(i)] = 255;
        f.t.learnedMarks()[size_t(i)] = 255;
    }
    // clearLearned(0, 255) clears learned values, image-1 marks and learned marks over the range,
    // but keeps all three at Min, Kick and Max.
    f.t.clearLearned(0, 255);
    for (int i = 0; i < kPoints; ++i) {
        const bool border = i == 10 || i == 150 || i == 200;
        QCOMPARE(f.learned(i), border ? 100 : 0);
        QCOMPARE(f.t.marks(1)[size_t(i)], border ? 255 : 0);
        QCOMPARE(f.t.learnedMarks()[size_t(i)], border ? 255 : 0);
    }
}

void TestTableOperations::clearCorrWindowCommand()
{
    Fixture f;
    f.setBorders(10, 200, 150);
    QVERIFY(f.t.addLearnedPoint(40));
    f.t.learnedValues()[90] = 100;
    f.t.learnedValues()[45] = 100;
    CorrectionWindowState w;
    w.windowStart = 40;
    w.windowEnd = 50;
    w.editMode = EditKick;
    // The command refuses in Kick edit mode and when the window reaches the Kick point, and it
    // then changes nothing.
    QVERIFY(!f.t.clearCorrectionWindowCommand(w));
    w.editMode = EditMain;
    w.windowEnd = 150; // ends on Kick
    QVERIFY(!f.t.clearCorrectionWindowCommand(w));
    QCOMPARE(f.learned(45), 100);

    w.windowEnd = 50;
    const int records = f.t.history().count();
    // Clearing 40..50 unlearns 45 and the listed 40 and frees the list entry of 40; 90, outside
    // the window, keeps its value. Undo and redo below show one record before the clearing and one
    // after it.
    QVERIFY(f.t.clearCorrectionWindowCommand(w));
    QCOMPARE(f.learned(45), 0);
    QCOMPARE(f.learned(40), 0);
    QCOMPARE(f.t.byteAt(kSlotLearnedList), 0);
    QCOMPARE(f.learned(90), 100);
    // Undo goes back before the clearing, redo comes back to it.
    QCOMPARE(f.t.history().count(), records + 2);
    QVERIFY(f.t.undo());
    QCOMPARE(f.learned(45), 100);
    QVERIFY(f.t.redo());
    QCOMPARE(f.learned(45), 0);

    // With manual borders the window moves on to the next learned point.
    f.t.learnedValues()[45] = 100;
    w.manualBorders = true;
    w.correction = 7;
    w.windowStart = 45;
    w.windowEnd = 45;
    // With manual borders, after clearing, the window jumps to the next learned point up (90), the
    // correction is zeroed and the state is armed.
    QVERIFY(f.t.clearCorrectionWindowCommand(w));
    QCOMPARE(w.windowStart, 90);
    QCOMPARE(w.windowEnd, 90);
    QCOMPARE(w.correction, 0);
    QVERIFY(w.applyArmed);

    // "P": from the MAF window start + 1 to the end.
    w.mafWindowStart = 60;
    f.t.learnedValues()[60] = 100;
    f.t.learnedValues()[150] = 100;
    // Kick 150 keeps its learned value as a border, and the MAF window start itself lies outside
    // the cleared range.
    f.t.clearAllLearnedCommand(w);
    QCOMPARE(f.learned(60), 100);
    QCOMPARE(f.learned(90), 0);
    QCOMPARE(f.learned(150), 100);
}

// The rows fit bin = code / 4 from IAT base 264 and ECT base 328: IAT 40 → 274, 100 → 289, 255 →
// 327; ECT 0 → 328, 255 → 391. The stored byte is read signed, so 253 + 5 gives 2. The result is
// clamped to ±30, even for a correction near INT_MAX.
void TestTableOperations::temperatureCorrection_data()
{
    QTest::addColumn<int>("target"); // 0 IAT, 1 ECT
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("after");
    QTest::newRow("byte 253 +5") << 0 << 40 << 253 << 5 << 274 << 2;
    QTest::newRow("0 +40 limits") << 0 << 3 << 0 << 40 << 264 << 30;
    QTest::newRow("-10 -40 limits") << 1 << 0 << -10 << -40 << 328 << -30;
    QTest::newRow("IAT code 255") << 0 << 255 << 0 << 1 << 327 << 1;
    QTest::newRow("ECT code 255") << 1 << 255 << 0 << -1 << 391 << -1;
    QTest::newRow("huge correction") << 0 << 100 << 0 << 2000000000 << 289 << 30;
}

void TestTableOperations::temperatureCorrection()
{
    QFETCH(int, target);
    QFETCH(int, code);
    QFETCH(int, before);
    QFETCH(int, c);
    QFETCH(int, slot);
    QFETCH(int, after);
    Fixture f;
    const TempTarget which = target == 0 ? TempTarget::IAT : TempTarget::ECT;
    OperatingPoint op;
    op.iatCode = code;
    op.ectCode = code;
    // setOperatingPoint supplies the IAT and ECT codes that choose the bin.
    f.t.setOperatingPoint(op);
    f.t.setSlot(slot, before);
    CorrectionWindowState w;
    w.recording = true;
    w.autocorrDown = true;
    w.applyArmed = true;
    w.correction = c;
    // With recording on, the call adds c to the bin, zeroes the correction, disarms, sets
    // autocorrReleased and calls the quick write hook once.
    QVERIFY(f.t.applyTemperatureCorrection(which, c, w));
    QCOMPARE(f.t.slot(slot), after);
    QCOMPARE(f.t.correctionAt(which, code), after);
    QCOMPARE(w.correction, 0);
    QVERIFY(!w.applyArmed);
    QVERIFY(w.autocorrReleased);
    QCOMPARE(f.quickWrites, 1);
    // Undo returns to the value before, redo to the corrected one.
    QVERIFY(f.t.undo());
    QCOMPARE(f.t.slot(slot), before);
    QVERIFY(f.t.redo());
    QCOMPARE(f.t.slot(slot), after);
}

void TestTableOperations::temperatureCorrectionNeedsRecording()
{
    Fixture f;
    OperatingPoint op;
    op.iatCode = 40;
    f.t.setOperatingPoint(op);
    CorrectionWindowState w;
    w.recording = false;
    w.autocorrDown = true;
    w.applyArmed = true;
    w.correction = 5;
    const QByteArray before = f.t.imageBytes(1);
    const int records = f.t.history().count();
    // With recording off the call fails and leaves the image, the history and the hook count as
    // they were. It still releases autocorrection, clearing autocorrDown, applyArmed and
    // autocorrEnabled, and the correction keeps its 5.
    QVERIFY(!f.t.applyTemperatureCorrection(TempTarget::IAT, 5, w));
    QCOMPARE(f.t.imageBytes(1), before);
    QCOMPARE(f.t.history().count(), records);
    QCOMPARE(f.quickWrites, 0);
    QVERIFY(w.autocorrReleased);
    QVERIFY(!w.autocorrDown);
    QVERIFY(!w.applyArmed);
    QVERIFY(!w.autocorrEnabled);
    QCOMPARE(w.correction, 5);
}

QTEST_APPLESS_MAIN(TestTableOperations)
#include "tst_table_operations.moc"
