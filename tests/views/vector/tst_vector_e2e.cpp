/*
 * Runs the vector view against a simulated instrument in both directions: frames come in and are
 * drawn, clicks go out as commands. start() names the model, connects and shows the view, and
 * needs the live instrument that init() made. One test compares strokes and labels with the floats
 * of the frame sent last; the other clicks on the settings page and reads the simulator's command
 * record.
 */
#include "support/testenv.h"

#include "controls/abstractmessagebox.h"
#include "core/module.h"
#include "core/poweranalyzer.h"
#include "core/tesmond.h"
#include "link/dataupdater.h"
#include "link/networkpadevice.h"
#include "views/vector/vectormainwidget.h"
#include "views/vector/vectormodule.h"
#include "views/vector/vectorplotter.h"
#include "views/vector/vectorsettingswidget.h"
#include "views/vector/vectorworker.h"

#include "simulator/instrumentsimulator.h"
#include "support/instrumentdata.h"
#include "support/liveinstrument.h"
#include "ui_vectorsettingswidget.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>

#include <cstring>

using namespace InstrumentData;

// The vector view as the program runs it: the application worker connected
// to the simulated instrument, the panes drawing the phasors the instrument
// sent, and the first pane's choices reaching the instrument's display.
class TestVectorEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void phasorsOfTheInstrument_data();
    void phasorsOfTheInstrument();
    void choicesReachTheInstrument_data();
    void choicesReachTheInstrument();

private:
    bool start(const QString& model);
    float sent(int offset) const;
    QList<QByteArray> vectorCommands() const;

    LiveInstrument* m_live = nullptr;
    InstrumentSimulator* m_sim = nullptr;
    Tesmond* m_tesmond = nullptr;
    VectorModule* m_module = nullptr;
};

void TestVectorEndToEnd::init()
{
    m_live = new LiveInstrument;
    QVERIFY(m_live->listening());
    m_sim = m_live->sim();
}

// Only m_live is deleted: the other three pointers were got through it, directly or by way of the
// program, and are cleared so that the next test cannot use old objects.
void TestVectorEndToEnd::cleanup()
{
    delete m_live;
    m_live = nullptr;
    m_sim = nullptr;
    m_tesmond = nullptr;
    m_module = nullptr;
}

// The model is set before the connection is made, and the view is shown last. Failures come back
// as false because QVERIFY returns without a value and so cannot stand in a function that returns
// bool; callers wrap the call in QVERIFY instead.
bool TestVectorEndToEnd::start(const QString& model)
{
    m_sim->setModel(QStringLiteral("ZUB") + model);
    m_tesmond = m_live->tesmond();
    m_module = qobject_cast<VectorModule*>(m_tesmond->findModule(QStringLiteral("vectorModule")));
    if (!m_module || m_module->property("mainViewIndex").toInt() != 3)
        return false;
    if (!m_live->connect())
        return false;
    return LiveInstrument::showView(m_module, QSize(1000, 640));
}

float TestVectorEndToEnd::sent(int offset) const
{
    return m_live->sentFloat(offset);
}

// Keeps the simulator's order and the line ends, so expected commands must be written with their
// closing " \n".
QList<QByteArray> TestVectorEndToEnd::vectorCommands() const
{
    QList<QByteArray> list;
    for (const QByteArray& c : m_sim->commands()) {
        if (c.startsWith("DISPlay:VECTor"))
            list << c;
    }
    return list;
}

void TestVectorEndToEnd::phasorsOfTheInstrument_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("display-mirroring Forlin") << "Forlin";
    QTest::newRow("three-card Corvane") << "Corvane";
}

void TestVectorEndToEnd::phasorsOfTheInstrument()
{
    QFETCH(QString, model);
    QVERIFY(start(model));
    Vector* worker = m_module->vectorWorker();
    worker->setSplitCount(2);
    VectorSettings list = worker->vectorSettings();
    // Elements count from 0 and 3 stands for the wiring view, so pane 1 shows element 2 and pane 2
    // shows the wiring.
    list[0].element = 1;
    list[1].element = 3;
    worker->setVectorSettings(list);
    // Hold the instrument so the frame shown is the one it sent last.
    m_sim->setHold(true);
    QSignalSpy data(m_tesmond, &Tesmond::dataUpdated);
    // Two updates are awaited, since the first may still belong to a frame from before the hold or
    // the new settings.
    QVERIFY(data.wait(3000));
    QVERIFY(data.wait(3000));

    VectorPlotter* element = m_module->vectorMainWidget()->plotters().at(0);
    VectorPlotter* wiring = m_module->vectorMainWidget()->plotters().at(1);
    const int d = VectorPlotter::gridUnit(element->size());
    const int area = 38120 + 37888; // element 2's phasor area
    const QList<VectorPlotter::Stroke> strokes = element->strokes();
    QCOMPARE(strokes.size(), 2);
    for (int k = 0; k < 2; ++k) {
        // Phasors lie 20 bytes apart with x at 8 and y at 12. With area = 76008, the voltage (k =
        // 0) is read at 76128 and 76132, the current (k = 1) at 76148 and 76152.
        const float x2 = sent(area + 112 + 20 * k + 8), y2 = sent(area + 112 + 20 * k + 12);
        // A phasor of zero length would match a line that was never really computed, so the frame
        // has to hold a real one.
        QVERIFY2(std::hypot(x2, y2) > 0.1, "the instrument sent a phasor");
        // Screen y grows downwards, hence the minus sign. The products are cut, not rounded: 0.99
        // * 37 = 36.63 gives 36.
        QCOMPARE(strokes.at(k).line.p2(), QPoint(int(x2 * d), int(-y2 * d)));
    }
    QCOMPARE(wiring->strokes().size(), 6);

    const QString u2 = element->label("label_E1_0")->text();
    QVERIFY2(u2.startsWith("U2(1) = ") && u2.endsWith("V") && !u2.contains("---"), qPrintable(u2));
    // The object name stays label_U1I2 while its text names the element shown, here U2 and I2.
    QVERIFY2(element->label("label_U1I2")->text().startsWith(QString::fromUtf8("φU2_I2 = 30.00")),
             qPrintable(element->label("label_U1I2")->text()));
    QCOMPARE(wiring->label("label_Wiring")->text(), QStringLiteral("Wiring = 3P4W"));
    QVERIFY(wiring->label("label_Unb")->text().endsWith("%"));
    QVERIFY(wiring->label("label_E3_1")->text().startsWith("I3(1) = "));
    QVERIFY(!wiring->label("label_Range")->text().isEmpty());
    if (qEnvironmentVariableIsSet("VECTOR_GRAB"))
        m_module->mainWidget()->grab().save(qEnvironmentVariable("VECTOR_GRAB"));
}

void TestVectorEndToEnd::choicesReachTheInstrument_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("mirrors");
    QTest::newRow("display-mirroring Essavar") << "Essavar" << true;
    QTest::newRow("single-card Arvex") << "Arvex" << false;
}

void TestVectorEndToEnd::choicesReachTheInstrument()
{
    QFETCH(QString, model);
    QFETCH(bool, mirrors);
    QVERIFY(start(model));
    auto* page = m_module->vectorSettingsWidget();
    page->show();
    // Drops what was recorded while connecting, so that only the clicks below are compared.
    m_sim->clearRecords();
    Ui::VectorSettingsWidget* form = page->form();
    if (mirrors)
        form->Wiring->click();
    else
        form->Element1->click();
    form->isLabelOn->click();
    if (!mirrors) {
        // A command that must not come cannot be waited for, so the test gives it 300 ms to show
        // up.
        QTest::qWait(300);
        QVERIFY(vectorCommands().isEmpty());
        return;
    }
    // The order follows the clicks: first the item, with 3 for the wiring, then the labels, which
    // were on and are switched off by the click.
    QTRY_COMPARE(vectorCommands(),
                 (QList<QByteArray>{"DISPlay:VECTor:PLOT1ter:ITEM 3 \n", "DISPlay:VECTor:INFO 0 \n"}));
    // The instrument reports its display's new state with its settings.
    const QByteArray settings = m_sim->settingsText();
    QVERIFY(settings.contains("V1-GroupIndex=3"));
    QVERIFY(settings.contains("IsVectorInfoOn=false"));
}

TESMOND_TEST_MAIN(TestVectorEndToEnd)
#include "tst_vector_e2e.moc"
