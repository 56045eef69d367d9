/*
 * Exercises the measure page without a link: a worker writes its commands into a memory buffer,
 * and settings text delivered to the analyzer stands for the instrument's replies. Refreshing
 * passes the model, settings and element list in, then has the worker update the page; choosing
 * rows, clicking or typing sends changes the other way, where the buffer shows the exact bytes.
 * The analyzer, worker, buffer and page are rebuilt around every test, and reading the buffer
 * empties it, so a comparison covers only what was written since the previous read.
 */
#include "support/testenv.h"

#include "controls/mycombobox.h"
#include "controls/mylineedit.h"
#include "core/poweranalyzer.h"
#include "setup/system/measure.h"
#include "setup/system/measurewidget.h"
#include "support/instrumentdata.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTranslator>
#include <QValidator>

using namespace InstrumentData;

// The measure page driven as a user drives it, with the worker writing its
// commands into a buffer.
class TestMeasureWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formDefaultsBeforeTheFirstRefresh();
    void harmonicsPageFollowsTheOption();
    void modeBoxFollowsTheRequest();
    void rateAndTimeout_data();
    void rateAndTimeout();
    void maxOrderField_data();
    void maxOrderField();
    void pllRowNamesTheSource_data();
    void pllRowNamesTheSource();
    void thdAndMaxHold();
    void refillsLeaveUnchangedBoxesAlone();
    void hiddenPageRefilledWhenShown();
    void languageChangeKeepsTheLists();

private:
    // Connects the analyzer as `model` with the settings text and refreshes
    // the page through the worker.
    void refresh(const QString& model, const QByteArray& ini, const QStringList& elements);
    QByteArray sent();
    // T defaults to QWidget, so a plain page can be fetched by name and compared with what the
    // stack shows. A name that is not found gives null.
    template <typename T = QWidget> T* child(const char* name) const
    {
        return m_page->findChild<T*>(QLatin1String(name));
    }
    // Chooses a row of a list as a user does.
    void choose(const char* box, int row);

    // These four have no parent here; init() creates them and cleanup() deletes them.
    PowerAnalyzer* m_pa = nullptr;
    Measure* m_measure = nullptr;
    MeasureWidget* m_page = nullptr;
    QBuffer* m_device = nullptr;
};

void TestMeasureWidget::init()
{
    // Stored settings are wiped before any object is built, so nothing left by an earlier test can
    // reach the new ones.
    TestEnv::clearSettings();
    m_pa = new PowerAnalyzer;
    m_measure = new Measure;
    m_measure->setPowerAnalyzer(m_pa);
    m_device = new QBuffer;
    m_device->open(QIODevice::ReadWrite);
    m_measure->setScpiDevice(m_device);
    m_page = new MeasureWidget;
    m_page->setWorker(m_measure);
    // The page must really be on screen: the order field test depends on keyboard focus, and a
    // hidden page may put off its refill.
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

void TestMeasureWidget::cleanup()
{
    // The page goes first because it uses the worker, and the worker goes before the buffer and
    // analyzer it was given.
    delete m_page;
    delete m_measure;
    delete m_device;
    delete m_pa;
}

void TestMeasureWidget::refresh(const QString& model, const QByteArray& ini, const QStringList& elements)
{
    // The model, settings and elements are all in place before the worker is told to update, so
    // the page is filled from one consistent state.
    m_pa->setModel(model);
    deliverSettings(*m_pa, ini);
    m_measure->setElementList(elements);
    m_measure->onSettingsUpdated();
}

QByteArray TestMeasureWidget::sent()
{
    // The bytes are kept before the buffer is emptied. Without the seek back to 0 the next write
    // would start at the old position and leave a gap in front of the command.
    const QByteArray bytes = m_device->data();
    m_device->buffer().clear();
    m_device->seek(0);
    return bytes;
}

void TestMeasureWidget::choose(const char* box, int row)
{
    auto* combo = child<MyComboBox>(box);
    QVERIFY(combo);
    // Follows the order of a real choice: the index moves, then both activation signals go out.
    // The text is taken by row, not from the current text, because a slot on the first signal may
    // already have put the box back, as the mode box does while its request is pending.
    combo->setCurrentIndex(row);
    emit combo->activated(row);
    emit combo->textActivated(combo->itemText(row));
}

void TestMeasureWidget::formDefaultsBeforeTheFirstRefresh()
{
    auto* mode = child<MyComboBox>("modeComboBox");
    QStringList items;
    for (int k = 0; k < mode->count(); ++k)
        items << mode->itemText(k);
    // The extra parentheses keep the commas in the braces from being read as further macro
    // arguments.
    QCOMPARE(items, (QStringList{"RMS", "MEAN", "DC", "AC"}));
    QCOMPARE(child<MyComboBox>("updateComboBox")->count(), 10);
    QCOMPARE(child<MyComboBox>("timeoutComboBox")->count(), 4);
    QVERIFY(child<MyLineEdit>("maxOrderEdit")->text().isEmpty());
    QVERIFY(child<QRadioButton>("iecRadio")->isChecked());
    QCOMPARE(child<QStackedWidget>("stackedWidget")->count(), 4);
    QCOMPARE(child<QStackedWidget>("stackedWidget")->currentIndex(), 0);
    QVERIFY(child<QPushButton>("menuBtn0")->isChecked());
    for (const char* b : {"menuBtn0", "menuBtn1", "menuBtn2", "menuBtn3"})
        QCOMPARE(child<QPushButton>(b)->focusPolicy(), Qt::NoFocus);
    // The tab buttons switch the pages.
    child<QPushButton>("menuBtn2")->click();
    QCOMPARE(child<QStackedWidget>("stackedWidget")->currentWidget(), child("pageMaxHold"));
    // Neither filling the form nor switching tabs may write a command.
    QVERIFY(sent().isEmpty());
}

void TestMeasureWidget::harmonicsPageFollowsTheOption()
{
    // Starts on the harmonics tab, so losing the option has to move the user elsewhere: the stack
    // shrinks from 4 pages to 3 and the max hold tab takes over.
    child<QPushButton>("menuBtn3")->click();
    refresh(QStringLiteral("Forlin"), "[SYS]\nHA=false\n", {"Element1"});
    auto* stack = child<QStackedWidget>("stackedWidget");
    QCOMPARE(stack->count(), 3);
    QVERIFY(child<QPushButton>("menuBtn3")->isHidden());
    QVERIFY(child<QPushButton>("menuBtn2")->isChecked());
    QCOMPARE(stack->currentWidget(), child("pageMaxHold"));
    // Again without the option: nothing moves.
    m_measure->onSettingsUpdated();
    QCOMPARE(stack->count(), 3);

    refresh(QStringLiteral("Forlin"), "[SYS]\nHA=true\n", {"Element1"});
    QCOMPARE(stack->count(), 4);
    // The page has to return to index 3, its old place, for the fourth button to lead to it again.
    QCOMPARE(stack->widget(3), child("pageHarmonic"));
    QVERIFY(!child<QPushButton>("menuBtn3")->isHidden());
    child<QPushButton>("menuBtn3")->click();
    QCOMPARE(stack->currentWidget(), child("pageHarmonic"));
}

void TestMeasureWidget::modeBoxFollowsTheRequest()
{
    refresh(QStringLiteral("Forlin"), "[Setup]\nMode=RMS\n", {"Element1"});
    auto* box = child<MyComboBox>("modeComboBox");
    QCOMPARE(box->currentText(), QStringLiteral("RMS"));
    // Zero means no request seen yet; the check after the choice relies on real ids being
    // different from it.
    quint64 requested = 0;
    // The recording's context: gone before what it records into.
    QObject recording;
    connect(m_pa, &PowerAnalyzer::modeChangeRequested, &recording,
            [&](const QString&, qulonglong id) { requested = id; });

    choose("modeComboBox", 2); // DC
    QVERIFY(requested != 0);
    QVERIFY(!box->isEnabled());
    // Shown is still the instrument's mode.
    QCOMPARE(box->currentText(), QStringLiteral("RMS"));
    // A settings packet meanwhile leaves it alone.
    m_measure->onSettingsUpdated();
    QVERIFY(!box->isEnabled());

    // The test plays the part of the link here, answering with the id it recorded so that the page
    // can match the reply to its request.
    emit m_pa->modeChangeFinished(requested, QStringLiteral("DC"));
    QVERIFY(box->isEnabled());
    QCOMPARE(box->currentText(), QStringLiteral("DC"));

    // Disconnected: the box goes back to the current mode, the worker speaks.
    m_measure->setScpiDevice(nullptr);
    QSignalSpy info(m_measure, &Worker::information);
    choose("modeComboBox", 3); // AC
    QCOMPARE(box->currentText(), QStringLiteral("DC"));
    QVERIFY(box->isEnabled());
    // One message, and no request left pending: the box is enabled again straight away.
    QCOMPARE(info.count(), 1);

    // A worker handed over while a request is pending starts disabled.
    m_measure->setScpiDevice(m_device);
    choose("modeComboBox", 3);
    // Being local, this second page is destroyed before cleanup() deletes the worker it shares.
    MeasureWidget other;
    other.setWorker(m_measure);
    QVERIFY(!other.findChild<MyComboBox*>(QStringLiteral("modeComboBox"))->isEnabled());
}

void TestMeasureWidget::rateAndTimeout_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("timeoutEnabled");
    QTest::addColumn<int>("rateRow");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("enabledAfter");

    // Row 9 is the last of the ten rates and stands for automatic updating. Its command carries
    // the time-out, 1s here, instead of a rate.
    QTest::newRow("auto enables the time-out")
        << QByteArray("[SYS]\nUPDATERATE=500\n") << false << 9 << QByteArray(":RATE:AUTO:TIM 1s\n") << true;
    // Starts from automatic updating, so the time-out box is enabled at first; row 0 picks the
    // fixed 50 ms rate and disables it.
    QTest::newRow("fixed rate disables it") << QByteArray("[SYS]\nAUTOUPDATE=true\nUPDATE_TIMEOUT=10000\n")
                                            << true << 0 << QByteArray(":RATE 50ms\n") << false;
}

void TestMeasureWidget::rateAndTimeout()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, timeoutEnabled);
    QFETCH(int, rateRow);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, enabledAfter);

    refresh(QStringLiteral("Forlin"), ini, {"Element1"});
    QCOMPARE(child<MyComboBox>("timeoutComboBox")->isEnabled(), timeoutEnabled);
    // The box is compared with the worker's own wording, so the two must use the same texts for
    // rates and time-outs.
    QCOMPARE(child<MyComboBox>("updateComboBox")->currentText(), m_measure->updateRate());
    QCOMPARE(child<MyComboBox>("timeoutComboBox")->currentText(), m_measure->upRateTimeout());
    choose("updateComboBox", rateRow);
    QCOMPARE(sent(), bytes);
    QCOMPARE(child<MyComboBox>("timeoutComboBox")->isEnabled(), enabledAfter);
    // The helper emits the signals itself, so this command is expected in both rows, even in the
    // second, where the box is disabled.
    choose("timeoutComboBox", 3);
    QCOMPARE(sent(), QByteArray(":RATE:AUTO:TIM 20s\n"));
}

void TestMeasureWidget::maxOrderField_data()
{
    // Every row starts from an order of 30. An accepted entry stays and is sent as the range from
    // 1 to that number; a rejected one shows 30 again and sends nothing, hence the empty byte
    // arrays.
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("accepted") << "Forlin"
                              << "40"
                              << "40" << QByteArray(":HARM:ORD 1,40\n");
    QTest::newRow("zero puts the order back") << "Forlin"
                                              << "0"
                                              << "30" << QByteArray();
    QTest::newRow("empty puts the order back") << "Forlin"
                                               << ""
                                               << "30" << QByteArray();
    QTest::newRow("three-card admits no more than 50") << "Forlin"
                                                       << "51"
                                                       << "30" << QByteArray();
    QTest::newRow("three-card admits 50") << "Forlin"
                                          << "50"
                                          << "50" << QByteArray(":HARM:ORD 1,50\n");
    QTest::newRow("single-card admits 100") << "Arvex"
                                            << "100"
                                            << "100" << QByteArray(":HARM:ORD 1,100\n");
    QTest::newRow("single-card admits no more than 100") << "Arvex"
                                                         << "101"
                                                         << "30" << QByteArray();
}

void TestMeasureWidget::maxOrderField()
{
    QFETCH(QString, model);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QByteArray, bytes);

    // The doubled backslash is C++ escaping; the settings text holds HARM\TotalMax. HA=true is
    // needed as well, since without it the harmonics page is taken out of the stack.
    refresh(model, "[SYS]\nHA=true\n[Element0]\nHARM\\TotalMax=30\n", {"Element1"});
    child<QPushButton>("menuBtn3")->click();
    auto* edit = child<MyLineEdit>("maxOrderEdit");
    QCOMPARE(edit->text(), QStringLiteral("30"));
    // Typing needs the focus, and the later check that Return gives it up means something only if
    // the field had it.
    edit->setFocus();
    edit->selectAll();
    // Removes the selected 30 first, so the row that types nothing really submits an empty field.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
    // Return ends the editing: the field gives up the focus.
    QVERIFY(!edit->hasFocus());
    QCOMPARE(edit->text(), shown);
    QCOMPARE(sent(), bytes);
}

void TestMeasureWidget::pllRowNamesTheSource_data()
{
    QTest::addColumn<QStringList>("elements");
    QTest::addColumn<uint>("current");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("bytes");

    // Each element offers a voltage and then a current, so the list runs U1, I1, U2, I2, U3, I3
    // and row 3 is I2.
    QTest::newRow("three elements") << QStringList{"Element1", "Element2", "Element3"} << 0u << "U1" << 3
                                    << QByteArray(":HARM:PLLS I2\n");
    // With a gap among the installed elements the row is not the number.
    QTest::newRow("elements one and three")
        << QStringList{"Element1", "Element3"} << 5u << "I3" << 2 << QByteArray(":HARM:PLLS U3\n");
}

void TestMeasureWidget::pllRowNamesTheSource()
{
    QFETCH(QStringList, elements);
    QFETCH(uint, current);
    QFETCH(QString, shown);
    QFETCH(int, row);
    QFETCH(QByteArray, bytes);

    refresh(QStringLiteral("Forlin"),
            QByteArray("[SYS]\nHA=true\n[Element0]\nPLL\\PLLIndex=") + QByteArray::number(current) + "\n",
            elements);
    QCOMPARE(child<MyComboBox>("pllComboBox")->currentText(), shown);
    choose("pllComboBox", row);
    QCOMPARE(sent(), bytes);
}

// The worker refills the page with every settings packet and configuration
// block (one a frame on some links). Unchanged settings leave every box's
// item and text as they are: no box passes through its first item.
void TestMeasureWidget::refillsLeaveUnchangedBoxesAlone()
{
    const QByteArray ini("[SYS]\nUPDATERATE=1000\nAUTOUPDATE=false\nUPDATE_TIMEOUT=10000\n");
    refresh(QStringLiteral("Forlin"), ini, {"Element1", "Element2"});
    // Created after the first refresh, so the initial fill is not counted.
    QList<QSignalSpy*> spies;
    for (const char* name : {"updateComboBox", "timeoutComboBox", "pllComboBox", "modeComboBox"}) {
        auto* box = child<MyComboBox>(name);
        QVERIFY(box);
        // Watching the text catches a box that jumps to its first item and back, which comparing
        // only the final text would miss.
        spies << new QSignalSpy(box->lineEdit(), &QLineEdit::textChanged);
    }
    QCOMPARE(child<MyComboBox>("updateComboBox")->currentText(), QStringLiteral("1s"));
    QCOMPARE(child<MyComboBox>("timeoutComboBox")->currentText(), QStringLiteral("10s"));
    for (int n = 0; n < 5; ++n)
        refresh(QStringLiteral("Forlin"), ini, {"Element1", "Element2"});
    for (QSignalSpy* spy : spies)
        QCOMPARE(spy->count(), 0);
    qDeleteAll(spies);
    QCOMPARE(child<MyComboBox>("updateComboBox")->currentText(), QStringLiteral("1s"));
}

// A page hidden in a window on screen (its tab in the background, the page
// of a closed pop-up) is not refilled however many refreshes come; it shows
// what the worker holds by the time it is shown again, and a page on screen
// follows at once.
void TestMeasureWidget::hiddenPageRefilledWhenShown()
{
    QWidget window;
    // Done before the window is shown, because a child added to a visible window stays hidden
    // until shown itself. The window is declared ahead of the guard below, so the guard runs first
    // and takes the page out before the window would delete it as a child.
    m_page->setParent(&window);
    // cleanup() deletes the page, also after a failed check.
    const auto giveBack = qScopeGuard([this] { m_page->setParent(nullptr); });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    refresh(QStringLiteral("Forlin"), "[SYS]\nUPDATERATE=500\n", {"Element1"});
    auto* rate = child<MyComboBox>("updateComboBox");
    QCOMPARE(rate->currentText(), QStringLiteral("500ms"));
    m_page->hide();
    QSignalSpy edits(rate->lineEdit(), &QLineEdit::textChanged);
    // The rate alternates, so every round brings a real change. The last round has n = 9, which is
    // odd, and leaves 2000, so 2s is expected once the page is shown.
    for (int n = 0; n < 10; ++n)
        refresh(QStringLiteral("Forlin"), n % 2 ? "[SYS]\nUPDATERATE=2000\n" : "[SYS]\nUPDATERATE=1000\n",
                {"Element1"});
    QCOMPARE(edits.count(), 0);
    QCOMPARE(rate->currentText(), QStringLiteral("500ms"));
    m_page->show();
    // There is no wait before this check: the refill has to happen within show() itself.
    QCOMPARE(rate->currentText(), QStringLiteral("2s"));
    refresh(QStringLiteral("Forlin"), "[SYS]\nUPDATERATE=250\n", {"Element1"});
    QCOMPARE(rate->currentText(), QStringLiteral("250ms"));
}

void TestMeasureWidget::thdAndMaxHold()
{
    // A denominator of 0 selects the CSA formula; clicking IEC below must both send the command
    // and set the analyzer's value to 1.
    refresh(QStringLiteral("Forlin"), "[SYS]\nHA=true\n[Element0]\nHARM\\Denominator=0\n", {"Element1"});
    QVERIFY(child<QRadioButton>("csaRadio")->isChecked());
    child<QPushButton>("menuBtn3")->click();
    child<QRadioButton>("iecRadio")->click();
    QCOMPARE(sent(), QByteArray(":INP:THD:FORM IEC\n"));
    QCOMPARE(m_pa->harmDenominator(), 1u);

    // Switched off, the pages lock but max hold stays usable.
    m_page->setItemEnabled(false);
    QVERIFY(!child("pageMode")->isEnabled());
    QVERIFY(!child("pageUpdate")->isEnabled());
    QVERIFY(!child("pageHarmonic")->isEnabled());
    child<QPushButton>("menuBtn2")->click();
    auto* hold = child<QPushButton>("maxHoldBtn");
    QVERIFY(hold->isEnabled());
    hold->click();
    // The comparison is byte for byte, including the two spaces before the 1.
    QCOMPARE(sent(), QByteArray(":MEAS:MHOL  1\n"));
    QVERIFY(m_pa->maxHold());

    // Following the analyzer: another page switching max hold off shows here.
    m_page->followMaxHold();
    m_page->followMaxHold();
    m_pa->setMaxHold(false);
    QVERIFY(!hold->isChecked());
    QVERIFY(sent().isEmpty());
    m_page->setItemEnabled(true);
    QVERIFY(child("pageMode")->isEnabled());
}

void TestMeasureWidget::languageChangeKeepsTheLists()
{
    // Index 3 is I2, from 2 * (2 - 1) + 1, and two elements give the four list entries checked
    // after the switch. None of the chosen items is the first of its list, except where Auto is
    // the last, so a list rebuilt without restoring its choice would show.
    refresh(QStringLiteral("Forlin"),
            "[SYS]\nHA=true\nAUTOUPDATE=true\nUPDATE_TIMEOUT=5000\n[Element0]\nPLL\\PLLIndex=3\n",
            {"Element1", "Element2"});
    QTranslator translator;
    QVERIFY(translator.load(TestEnv::binaryDir() + QStringLiteral("/resources/qm/zh_CN.qm")));
    QCoreApplication::installTranslator(&translator);
    // Widgets get the language change as a posted event; sending it now lets the new texts be
    // checked without running the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(child<QPushButton>("menuBtn3")->text(), QString::fromUtf8("谐波"));
    QCOMPARE(child<QLabel>("thdLabel")->text(), QString::fromUtf8("THD 公式"));
    QCOMPARE(child<MyComboBox>("pllComboBox")->count(), 4);
    QCOMPARE(child<MyComboBox>("pllComboBox")->currentText(), QStringLiteral("I2"));
    QCOMPARE(child<MyComboBox>("updateComboBox")->currentText(), QStringLiteral("Auto"));
    QCOMPARE(child<MyComboBox>("timeoutComboBox")->currentText(), QStringLiteral("5s"));
    // Rebuilding the lists in another language must not count as a choice and reach the
    // instrument.
    QVERIFY(sent().isEmpty());
    // Choices still reach the instrument in its own words.
    choose("updateComboBox", 0);
    QCOMPARE(sent(), QByteArray(":RATE 50ms\n"));
    // Taking the translator out posts the change again, and the page has to return to its source
    // texts.
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(child<QPushButton>("menuBtn3")->text(), QStringLiteral("Harmonics"));
}

TESMOND_TEST_MAIN(TestMeasureWidget)
#include "tst_measurewidget.moc"
