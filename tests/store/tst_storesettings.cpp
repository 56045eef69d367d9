/*
 * Drives the storage settings page through its real widgets and checks what its worker, the store,
 * then holds and which command bytes it writes. Each test builds a new module with makeModule,
 * which binds page and store and gives the store an in-memory buffer in place of the instrument. A
 * click or entry travels from widget to page signal to store to buffer, where sent() picks it up;
 * values set on the store travel the other way and are read off the widgets. Signal spies between
 * the two catch echoes and refused entries that leak through.
 */
#include "support/instrumentdata.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include "controls/customtimeedit.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "store/store.h"
#include "store/storemodule.h"
#include "store/storesettingswidget.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>

using namespace InstrumentData;

// The storage settings page bound to its worker by the module: the control
// tab's entries and refusals, the locking by the store's status, and the
// item panel's messages to the worker.
class TestStoreSettings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around every test function, and for a data-driven one around
    // every row, so no row sees the module or the buffer of the row before.
    void init();
    void cleanup();

    // Qt Test finds the tests by these slots, and runs a slot ending in _data first to fill the
    // table that the slot of the same name reads with QFETCH.
    void bindingsCarryTheWorkersValues();
    void modeButtons();
    void countEntry_data();
    void countEntry();
    void intervalRefusals_data();
    void intervalRefusals();
    void lockedFromStartingUntilReset();
    void storePositionForEachModel_data();
    void storePositionForEachModel();
    void languageChangeShowsTheProperties();
    void itemClicksAndQuickState();
    void allOnSendsTheOfferedNames_data();
    void allOnSendsTheOfferedNames();
    void projectChoice();
    void waveItems();
    void installedElements_data();
    void installedElements();
    void settingsResetShowsElementOne();

private:
    void makeModule(const QString& model, const QByteArray& settings = QByteArray());
    QByteArray sent();
    // Finds a widget at any depth by its object name. An unknown name aborts the whole run with
    // that name, so a renamed widget is reported at once instead of ending in a null pointer. The
    // default type is enough where only the enabled or hidden state matters.
    template <typename T = QWidget> T* child(const char* name) const
    {
        T* w = m_page->findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("no child %s", name);
        return w;
    }
    QCheckBox* box(const char* name) const { return child<QCheckBox>(name); }
    // Ids count from 0: 0 to 2 are elements 1 to 3 and 3 is the sum. The commands count from 1, so
    // a choice made under id 3 goes out as "ELEMent 4".
    void clickElement(int id) { child<QButtonGroup>("buttonGroupElement")->button(id)->click(); }

    PowerAnalyzer* m_pa = nullptr;
    StoreModule* m_module = nullptr;
    // The store and the page are borrowed from the module and never deleted here; both pointers
    // are good only from makeModule until cleanup.
    Store* m_store = nullptr;
    StoreSettingsWidget* m_page = nullptr;
    QBuffer* m_device = nullptr;
};

// No module is made here, because the tests need different models and some must write settings
// before the store is created and reads them.
void TestStoreSettings::init()
{
    WindowTest::begin(1);
}

// The module goes first, since its store was handed the buffer and the analyzer and must not
// outlive them. The free space override is static and would carry over into later tests, so it is
// put back here, where Qt Test also comes after a failed check.
void TestStoreSettings::cleanup()
{
    delete m_module;
    m_module = nullptr;
    delete m_device;
    m_device = nullptr;
    delete m_pa;
    m_pa = nullptr;
    Store::setFreeBytesOverride(-1);
    WindowTest::end();
}

// Builds analyzer, module and buffer and joins them. With an empty model it stops after the
// joining, so the store keeps what it restored from the settings file. With a model it also
// delivers instrument settings, the given ones or a default block, and a configuration. Call it
// once per test: the pointers are overwritten without deleting what they held.
void TestStoreSettings::makeModule(const QString& model, const QByteArray& settings)
{
    m_pa = new PowerAnalyzer;
    m_module = new StoreModule;
    m_store = m_module->store();
    m_page = m_module->storeSettingsWidget();
    m_store->setPowerAnalyzer(m_pa);
    m_device = new QBuffer;
    m_device->open(QIODevice::ReadWrite);
    m_store->setScpiDevice(m_device);
    if (model.isEmpty())
        return;
    m_pa->setModel(model);
    deliverSettings(*m_pa, settings.isEmpty() ? QByteArray("[SYS]\nUPDATERATE=500\nAUTOUPDATE=false\nHA=1\n")
                                              : settings);
    QVERIFY(m_pa->setConfig(configBlock(0x7, 4, 1.0f)));
    // The store's two update handlers are called directly, so the delivered configuration and
    // settings have been handed to it when makeModule returns.
    m_store->onConfigUpdated();
    m_store->onSettingsUpdated();
    // Drops whatever the set-up wrote, so that the first sent() in a test holds only what the test
    // itself caused.
    sent();
}

// Takes the bytes written since the last call and empties the buffer, so each check sees only its
// own commands. The copy is made before the clearing. The seek is needed because clearing the
// array leaves the device's position where it was, and the next write would land behind a gap.
QByteArray TestStoreSettings::sent()
{
    const QByteArray bytes = m_device->data();
    m_device->buffer().clear();
    m_device->seek(0);
    return bytes;
}

void TestStoreSettings::bindingsCarryTheWorkersValues()
{
    // Values the worker restores from the settings file reach the page; the
    // page's own start values never reach the worker.
    Settings::setValue(QStringLiteral("store/maxCount"), 250u);
    Settings::setValue(QStringLiteral("store/mode"), 1u);
    Settings::setValue(QStringLiteral("store/stopTime"), 3600u);
    // No model, so no instrument settings arrive that could replace the three values just written.
    makeModule(QString());
    QCOMPARE(m_store->maxCount(), 250u);
    QCOMPARE(m_page->maxCount(), 250u);
    QCOMPARE(child<QLineEdit>("countEdit")->text(), QStringLiteral("250"));
    QCOMPARE(m_page->mode(), 1u);
    QVERIFY(child<QCheckBox>("timerRadio")->isChecked());
    QVERIFY(child("stopTimeEdit")->isEnabled());
    QCOMPARE(child<CustomTimeEdit>("stopTimeEdit")->time(), 3600u);
    QCOMPARE(m_page->interval(), 1u);
    QCOMPARE(m_store->stopTime(), 3600u);

    // A change on the page reaches the worker and comes back once.
    QSignalSpy pageCount(m_page, &StoreSettingsWidget::maxCountChanged);
    QSignalSpy workerCount(m_store, &Store::maxCountChanged);
    // The binding runs both ways, so the 42 goes to the store and returns to the page. One signal
    // on each side shows that the returning value, being equal, stops there and does not circle.
    m_page->setMaxCount(42);
    QCOMPARE(m_store->maxCount(), 42u);
    QCOMPARE(pageCount.count(), 1);
    QCOMPARE(workerCount.count(), 1);
    child<QCheckBox>("manualRadio")->click();
    QCOMPARE(m_store->mode(), 0u);
    QVERIFY(!child("stopTimeEdit")->isEnabled());

    // The wiring group and the harmonics option only go one way.
    QVERIFY(child("elementSigma")->isHidden());
    m_store->setWiringGroup(4);
    // These checks ask isHidden, not isVisible: the page itself is never shown in this test, so
    // isVisible would be false for every child whatever the binding did.
    QVERIFY(!child("elementSigma")->isHidden());
    m_store->setHarmonicOn(false);
    QVERIFY(child("haFrame_2")->isHidden());
    QVERIFY(child("line_3")->isHidden());
    m_store->setHarmonicOn(true);
    QVERIFY(!child("haFrame_2")->isHidden());
}

void TestStoreSettings::modeButtons()
{
    makeModule(QStringLiteral("Corvane"));
    QSignalSpy mode(m_page, &StoreSettingsWidget::modeChanged);
    auto* manual = child<QCheckBox>("manualRadio");
    auto* timer = child<QCheckBox>("timerRadio");
    // Manual is already the mode, so this click must not emit anything.
    manual->click();
    QCOMPARE(mode.count(), 0);
    timer->click();
    QCOMPARE(mode.count(), 1);
    QVERIFY(child("stopTimeEdit")->isEnabled());
    QCOMPARE(m_store->mode(), 1u);
    // The mode buttons are check boxes, and a plain check box would switch itself off on a second
    // click. The page has to keep the current mode checked, and without another signal.
    timer->click();
    QCOMPARE(mode.count(), 1);
    QVERIFY(timer->isChecked());
    manual->click();
    QCOMPARE(mode.count(), 2);
    QVERIFY(!child("stopTimeEdit")->isEnabled());
    // The worker's value arriving through the binding does the same.
    m_store->setMode(1);
    QVERIFY(timer->isChecked());
    QVERIFY(child("stopTimeEdit")->isEnabled());
}

// Every row starts from a count of 300. Typing "0" is raised to 1 and emitted once; an empty entry
// puts "300" back and emits nothing, just as retyping the same 300 does.
void TestStoreSettings::countEntry_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<uint>("count");
    QTest::addColumn<int>("emitted");
    QTest::newRow("zero becomes one") << "0"
                                      << "1" << 1u << 1;
    QTest::newRow("empty restores") << ""
                                    << "300" << 300u << 0;
    QTest::newRow("a count") << "12345"
                             << "12345" << 12345u << 1;
    QTest::newRow("the top") << "99999"
                             << "99999" << 99999u << 1;
    QTest::newRow("unchanged") << "300"
                               << "300" << 300u << 0;
}

void TestStoreSettings::countEntry()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(uint, count);
    QFETCH(int, emitted);
    makeModule(QStringLiteral("Corvane"));
    // Set before the spy exists, so that this change is not counted among the page's signals.
    m_store->setMaxCount(300);
    QSignalSpy spy(m_page, &StoreSettingsWidget::maxCountChanged);
    auto* edit = child<QLineEdit>("countEdit");
    edit->clear();
    // Typed key by key, because setText would pass by a validator on the edit.
    QTest::keyClicks(edit, typed);
    // Emitted by hand because QLineEdit holds this signal back while a validator finds the text
    // unacceptable, and the empty entry has to reach the page's handler too.
    emit edit->editingFinished();
    QCOMPARE(edit->text(), shown);
    QCOMPARE(m_page->maxCount(), count);
    QCOMPARE(m_store->maxCount(), count);
    QCOMPARE(spy.count(), emitted);
}

// The rows show two rules. With automatic updating an interval of 0 is refused. With a fixed rate
// 0 is allowed, but any other interval must not be shorter than the update period: at 2000 ms, 1 s
// is refused and 2 s is accepted.
void TestStoreSettings::intervalRefusals_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<uint>("rate");
    QTest::addColumn<uint>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("auto update, 0") << true << 500u << 0u << false;
    QTest::newRow("auto update, 1 s") << true << 500u << 1u << true;
    QTest::newRow("500 ms, 0") << false << 500u << 0u << true;
    QTest::newRow("500 ms, 1 s") << false << 500u << 1u << true;
    QTest::newRow("2000 ms, 1 s") << false << 2000u << 1u << false;
    QTest::newRow("2000 ms, 2 s") << false << 2000u << 2u << true;
    QTest::newRow("2000 ms, 0") << false << 2000u << 0u << true;
}

void TestStoreSettings::intervalRefusals()
{
    QFETCH(bool, automatic);
    QFETCH(uint, rate);
    QFETCH(uint, typed);
    QFETCH(bool, accepted);
    // The interval starts at 5 s, a value no row types, so a refusal can be told from an accepted
    // entry by the 5 coming back in the page, the edit and the store.
    makeModule(
        QStringLiteral("Corvane"),
        QStringLiteral("[SYS]\nUPDATERATE=%1\nAUTOUPDATE=%2\nStoreTimeH=0\nStoreTimeM=0\nStoreTimeS=5\n")
            .arg(rate)
            .arg(automatic ? "true" : "false")
            .toLatin1());
    QCOMPARE(m_page->interval(), 5u);
    auto* edit = child<CustomTimeEdit>("intervalEdit");
    QSignalSpy spy(m_page, &StoreSettingsWidget::intevalChanged);
    // setText does not finish an edit, so the signal that makes the page judge the entry follows
    // by hand.
    edit->secondEdit()->setText(QString::number(typed));
    emit edit->secondEdit()->editingFinished();
    QCOMPARE(m_page->interval(), accepted ? typed : 5u);
    QCOMPARE(edit->time(), accepted ? typed : 5u);
    QCOMPARE(m_store->interval(), accepted ? typed : 5u);
    // Accepted, the worker sends it to the instrument; refused, nothing goes.
    QCOMPARE(sent(),
             accepted ? QStringLiteral(":STORe:INTerval 0,0,%1\n").arg(typed).toLatin1() : QByteArray());
    // Only whether the page emitted is compared, not how often.
    QCOMPARE(spy.count() > 0, accepted);
}

void TestStoreSettings::lockedFromStartingUntilReset()
{
    makeModule(QStringLiteral("Corvane"));
    // The first list must lock while a store is under way. The second must stay usable throughout,
    // so that the user can still look through the elements and their choices.
    const char* locked[] = {"numlist",        "wavelist",  "frame1",         "allOnButton", "allOffButton",
                            "elementFrame_2", "haFrame_2", "elementFrame_3", "haFrame_3"};
    const char* free[] = {"element1", "element2", "elementSigma", "itemU", "itemI"};
    auto check = [&](bool enabled) {
        for (const char* name : locked)
            QVERIFY2(child(name)->isEnabled() == enabled, name);
        for (const char* name : free)
            QVERIFY2(child(name)->isEnabled(), name);
    };
    check(true);
    // The worker's own statuses, from a real PC start: "Starting", "Running".
    Settings::setValue(QStringLiteral("system/filePath"), TestEnv::root());
    // Pretends 2^40 bytes are free, so that the start does not depend on how full the disk of the
    // test machine is.
    Store::setFreeBytesOverride(qint64(1) << 40);
    m_store->setInterval(0, false);
    m_store->start();
    // Polled with the event loop running, since the status need not have reached 2 when start()
    // returns.
    QTRY_COMPARE_WITH_TIMEOUT(m_store->status(), 2u, 60000);
    check(false);
    // Stopping is only a pause: the choices stay locked, as they do on an error, until reset()
    // brings the status back to 0.
    m_store->stop();
    check(false);
    // Emitted on the store's behalf, to show the page the error text without making a real log
    // fail.
    emit m_store->statusChanged(QStringLiteral("Error"));
    check(false);
    m_store->reset();
    QCOMPARE(m_store->status(), 0u);
    check(true);
}

void TestStoreSettings::storePositionForEachModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("follows");
    QTest::newRow("Corvane") << "Corvane" << true;
    QTest::newRow("Forlin mirrors its display") << "Forlin" << false;
}

void TestStoreSettings::storePositionForEachModel()
{
    QFETCH(QString, model);
    QFETCH(bool, follows);
    makeModule(model);
    // The tab is looked up through its widget, so the check does not depend on the order of the
    // tabs.
    QWidget* tab2 = child("tab2");
    auto enabled = [&] {
        return QList<bool>{child("timerRadio")->isEnabled(), child("countEdit")->isEnabled(),
                           m_page->isTabEnabled(m_page->indexOf(tab2))};
    };
    const QList<bool> all{true, true, true};
    QCOMPARE(enabled(), all);
    Settings::setValue(QStringLiteral("system/storeMode"), true);
    // The signal carries no value, so the setting has to be written before it is emitted.
    emit m_pa->storeModeChanged();
    const QList<bool> none{false, false, false};
    QCOMPARE(enabled(), follows ? none : all);
    // Manual mode stays available for both models, even where the timer, the count and the item
    // tab are locked.
    QVERIFY(child("manualRadio")->isEnabled());
    Settings::setValue(QStringLiteral("system/storeMode"), false);
    emit m_pa->storeModeChanged();
    QCOMPARE(enabled(), all);
}

void TestStoreSettings::languageChangeShowsTheProperties()
{
    makeModule(QStringLiteral("Corvane"));
    m_store->setMaxCount(77);
    m_store->setMode(1);
    m_store->setStopTime(90);
    auto* edit = child<QLineEdit>("countEdit");
    edit->setText(QStringLiteral("12")); // typed, not finished
    // The widgets now disagree with the page's properties: "12" against 77, and manual against
    // timer. The language change has to refill them from the properties, not keep what they happen
    // to show.
    child<QCheckBox>("manualRadio")->setChecked(true);
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers at once, so the results can be checked on the next line.
    QApplication::sendEvent(m_page, &change);
    QCOMPARE(edit->text(), QStringLiteral("77"));
    QVERIFY(child<QCheckBox>("timerRadio")->isChecked());
    QVERIFY(child("stopTimeEdit")->isEnabled());
    QCOMPARE(child<CustomTimeEdit>("stopTimeEdit")->time(), 90u);
    QCOMPARE(m_page->tabText(0), QStringLiteral("Control Settings"));

    // Return released in the count edit gives the focus away.
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    m_page->setCurrentIndex(0);
    m_page->activateWindow();
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // Only the release is sent, without a press, so it is the page's handling of the release that
    // must drop the focus. The window was shown and activated first, as a widget cannot hold the
    // focus otherwise.
    QTest::keyRelease(edit, Qt::Key_Return);
    QVERIFY(!edit->hasFocus());
}

void TestStoreSettings::itemClicksAndQuickState()
{
    makeModule(QStringLiteral("Forlin"));
    // Element 1 starts with nothing chosen (the mirror holds no mask).
    QSignalSpy one(m_page, &StoreSettingsWidget::setItemStored);
    for (const QString& name : m_store->storedItemNames(0, true))
        m_store->setItemStored(name, false, 0, false);
    // Going to another element and back makes the page load element 1's choices again from the
    // store, which was changed behind its back.
    clickElement(1);
    clickElement(0);
    QVERIFY(child<QCheckBox>("allOffButton")->isChecked());
    const QStringList offered = m_page->offeredItemNames();
    QCOMPARE(offered.size(), 29 + 14);
    QList<QCheckBox*> boxes;
    const QList<QCheckBox*> panel =
        child("elementFrame_2")->findChildren<QCheckBox*>() + child("haFrame_2")->findChildren<QCheckBox*>();
    // Collects the boxes in the order of the offered names, matching on the item property and not
    // the visible text. The last box is therefore the last offered name, which the check for
    // "Ithd" below relies on.
    for (const QString& name : offered)
        for (QCheckBox* b : panel)
            if (b->property("storeItemName").toString() == name)
                boxes << b;
    QCOMPARE(boxes.size(), offered.size());
    // A translated text is only a text: the name sent stays the item's.
    boxes.last()->setText(QStringLiteral("谐波"));
    // Follows the two quick buttons through 43 clicks: the first click clears "all off", after 42
    // neither is checked, and the 43rd checks "all on" by itself.
    for (QCheckBox* b : boxes) {
        QVERIFY(!child<QCheckBox>("allOnButton")->isChecked());
        b->click();
        QVERIFY(!child<QCheckBox>("allOffButton")->isChecked());
    }
    QVERIFY(child<QCheckBox>("allOnButton")->isChecked());
    QCOMPARE(one.count(), offered.size());
    QCOMPARE(one.last().at(0).toString(), QStringLiteral("Ithd"));
    QCOMPARE(m_store->storedItemNames(0, true).size(), offered.size());
    // One command for each click, none combined; id 0 is written as element 1.
    QCOMPARE(sent().count("STORe:ITEM:ELEMent 1,"), offered.size());
    for (QCheckBox* b : boxes)
        b->click();
    QVERIFY(child<QCheckBox>("allOffButton")->isChecked());
    QVERIFY(!child<QCheckBox>("allOnButton")->isChecked());
    QVERIFY(m_store->storedItemNames(0, true).isEmpty());
    // The spy's arguments are the name, the new state and the element id, here switched off for id
    // 0, followed by a flag.
    const QList<QVariant> last = one.last();
    QCOMPARE(last.at(1).toBool(), false);
    QCOMPARE(last.at(2).toUInt(), 0u);
    QCOMPARE(last.at(3).toBool(), true);
}

// The names are those of the sum. The mirroring model offers 36 and the other 19, the difference
// being the 17 difference values it lacks; harmonics add 6 to either. Mirroring sends a single
// "All" command instead of one per name, while the other model writes nothing to the instrument.
void TestStoreSettings::allOnSendsTheOfferedNames_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("harmonics");
    QTest::addColumn<int>("names");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("mirroring, harmonics")
        << "Forlin" << true << 36 + 6 << QByteArray("STORe:ITEM:ELEMent 4,All,1 \n");
    QTest::newRow("mirroring, no harmonics")
        << "Forlin" << false << 36 << QByteArray("STORe:ITEM:ELEMent 4,All,1 \n");
    // Without difference values their boxes are hidden, and not selected.
    QTest::newRow("other, harmonics") << "Corvane" << true << 19 + 6 << QByteArray();
    QTest::newRow("other, no harmonics") << "Corvane" << false << 19 << QByteArray();
}

void TestStoreSettings::allOnSendsTheOfferedNames()
{
    QFETCH(QString, model);
    QFETCH(bool, harmonics);
    QFETCH(int, names);
    QFETCH(QByteArray, command);
    makeModule(model, QStringLiteral("[SYS]\nUPDATERATE=500\nHA=%1\n").arg(harmonics ? 1 : 0).toLatin1());
    QCOMPARE(m_page->harmonicOn(), harmonics);
    QSignalSpy many(m_page, &StoreSettingsWidget::setItemsStored);
    // Showing has an effect of its own: for the model without difference values the page hides
    // their boxes and deselects the 17 names for the sum with one signal, checked below.
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    const bool mirroring = model == QLatin1String("Forlin");
    // Showing the page: the difference boxes follow the model.
    QCOMPARE(child("cb_DU1_S")->isHidden(), !mirroring);
    QCOMPARE(child("cb_DPS_S")->isHidden(), !mirroring);
    QCOMPARE(many.count(), mirroring ? 0 : 1);
    if (!mirroring) {
        QCOMPARE(many.at(0).at(0).toStringList().size(), 17);
        QCOMPARE(many.at(0).at(0).toStringList().first(), QStringLiteral("∆U1"));
        QCOMPARE(many.at(0).at(1).toBool(), false);
        QCOMPARE(many.at(0).at(2).toUInt(), 3u);
    }
    // Clears what showing the page caused, so that the click on "all on" is judged alone.
    many.clear();
    sent();

    clickElement(3);
    QCOMPARE(m_page->currentElement(), 3);
    child<QCheckBox>("allOnButton")->click();
    QCOMPARE(many.count(), 1);
    const QStringList sentNames = many.at(0).at(0).toStringList();
    QCOMPARE(sentNames.size(), names);
    QCOMPARE(sentNames.first(), QStringLiteral("Urms"));
    if (harmonics)
        QCOMPARE(sentNames.last(), QStringLiteral("λ(*)"));
    QCOMPARE(many.at(0).at(1).toBool(), true);
    QCOMPARE(many.at(0).at(2).toUInt(), 3u);
    QCOMPARE(many.at(0).at(3).toBool(), true);
    QCOMPARE(sent(), command);
    QCOMPARE(m_store->storedItemNames(3, harmonics).size(), names);
    QVERIFY(child<QCheckBox>("allOnButton")->isChecked());
    QVERIFY(!child<QCheckBox>("allOffButton")->isChecked());

    child<QCheckBox>("allOffButton")->click();
    // Asked with harmonics included, so that none stays selected unseen when harmonics are off.
    QVERIFY(m_store->storedItemNames(3, true).isEmpty());
    QVERIFY(child<QCheckBox>("allOffButton")->isChecked());
    QVERIFY(!child<QCheckBox>("cb_Urms_S")->isChecked());
}

void TestStoreSettings::projectChoice()
{
    makeModule(QStringLiteral("Forlin"));
    m_store->setWiringGroup(4);
    clickElement(3);
    QCOMPARE(m_page->currentElement(), 3);
    child<QRadioButton>("wavelist")->click();
    QCOMPARE(sent(), QByteArray(":STORe:SAVETYPESTATE 0 \n"));
    // The sum has no waves, so choosing the wave list leaves it for element 1 and disables its
    // button. Going back to the number list enables the button again but does not return to the
    // sum.
    QCOMPARE(m_page->currentElement(), 0);
    QVERIFY(child<QRadioButton>("element1")->isChecked());
    QVERIFY(!child("elementSigma")->isEnabled());
    QCOMPARE(child<QStackedWidget>("stackedWidget")->currentWidget(), child("page_wave"));
    QVERIFY(!m_pa->saveTypeState());

    child<QRadioButton>("numlist")->click();
    QCOMPARE(sent(), QByteArray(":STORe:SAVETYPESTATE 1 \n"));
    QVERIFY(child("elementSigma")->isEnabled());
    QCOMPARE(m_page->currentElement(), 0);
    QCOMPARE(child<QStackedWidget>("stackedWidget")->currentWidget(), child("page_num"));
    QVERIFY(m_pa->saveTypeState());

    // The instrument's save type arriving with the first frame shows the wave
    // list, the sum still current: a click on any element selects element 1,
    // and the sum's (absent) waves are never switched.
    clickElement(3);
    m_pa->setSaveTypeState(false);
    // Imitates the instrument reporting its save type. The list must follow, but nothing may be
    // sent back, since the value came from there.
    emit m_store->UpdateSaveType();
    QVERIFY(child<QRadioButton>("wavelist")->isChecked());
    QCOMPARE(sent(), QByteArray());
    QSignalSpy wave(m_page, &StoreSettingsWidget::setItemUIStored);
    child<QCheckBox>("itemU")->click();
    // With the sum current in the wave list, the box must spring back and no signal may reach the
    // store.
    QCOMPARE(wave.count(), 0);
    QVERIFY(!child<QCheckBox>("itemU")->isChecked());
    clickElement(2);
    QCOMPARE(m_page->currentElement(), 0);
    QVERIFY(child<QRadioButton>("element1")->isChecked());
}

void TestStoreSettings::waveItems()
{
    makeModule(QStringLiteral("Forlin"));
    m_store->setItemUIStored(QStringLiteral("U"), false, 1, false);
    m_store->setItemUIStored(QStringLiteral("I"), false, 1, false);
    child<QRadioButton>("wavelist")->click();
    // The element is chosen after the list, because switching to the wave list selects element 1
    // again.
    clickElement(1);
    sent();
    QVERIFY(child<QCheckBox>("allOffButton")->isChecked());
    QVERIFY(!child<QCheckBox>("itemU")->isChecked());
    QSignalSpy wave(m_page, &StoreSettingsWidget::setItemUIStored);
    child<QCheckBox>("itemU")->click();
    QVERIFY(!child<QCheckBox>("allOnButton")->isChecked());
    QVERIFY(!child<QCheckBox>("allOffButton")->isChecked());
    child<QCheckBox>("itemI")->click();
    QCOMPARE(wave.count(), 2);
    QCOMPARE(wave.at(0), (QList<QVariant>{QStringLiteral("U"), true, 1u, true}));
    QCOMPARE(wave.at(1), (QList<QVariant>{QStringLiteral("I"), true, 1u, true}));
    QVERIFY(child<QCheckBox>("allOnButton")->isChecked());
    QCOMPARE(m_store->waveMask(1), 3);
    QCOMPARE(sent(), QByteArray("STORe:ITEM:ELEMent 2,WaveU,1 \nSTORe:ITEM:ELEMent 2,WaveI,1 \n"));
    child<QCheckBox>("allOffButton")->click();
    QCOMPARE(m_store->waveMask(1), 0);
    QVERIFY(!child<QCheckBox>("itemU")->isChecked());
    QVERIFY(!child<QCheckBox>("itemI")->isChecked());
    // Element 1 still shows its own mask.
    clickElement(0);
    QCOMPARE(child<QCheckBox>("itemU")->isChecked(), bool(m_store->waveMask(0) & 1));
}

// Bit n of the mask stands for element n + 1: 5 is binary 101, elements 1 and 3. If the current
// element disappears, the page moves to the highest one left in these rows: from id 1 with mask 5
// to id 2, and from the sum with mask 3 to id 1. An element that is still there stays current.
void TestStoreSettings::installedElements_data()
{
    QTest::addColumn<uint>("mask");
    QTest::addColumn<uint>("wiring");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("shown"); // element buttons 1, 2, 3, Σ
    QTest::newRow("only element 1") << 1u << 0u << 1 << 0 << "1000";
    QTest::newRow("1 and 3, from 2") << 5u << 0u << 1 << 2 << "1010";
    QTest::newRow("sum stays") << 7u << 4u << 3 << 3 << "1111";
    QTest::newRow("sum gone") << 3u << 0u << 3 << 1 << "1100";
    QTest::newRow("element 1 installed") << 7u << 0u << 0 << 0 << "1110";
}

void TestStoreSettings::installedElements()
{
    QFETCH(uint, mask);
    QFETCH(uint, wiring);
    QFETCH(int, from);
    QFETCH(int, current);
    QFETCH(QString, shown);
    makeModule(QString());
    // Starts with three elements and the sum present, so that every row's starting button can be
    // chosen before the installation shrinks.
    m_store->setElement(7);
    m_store->setWiringGroup(4);
    clickElement(from);
    QCOMPARE(m_page->currentElement(), from);
    m_store->setElement(mask);
    m_store->setWiringGroup(wiring);
    QCOMPARE(m_page->currentElement(), current);
    QVERIFY(child<QButtonGroup>("buttonGroupElement")->button(current)->isChecked());
    QString visible;
    for (const char* name : {"element1", "element2", "element3", "elementSigma"})
        visible += child(name)->isHidden() ? QLatin1Char('0') : QLatin1Char('1');
    QCOMPARE(visible, shown);
}

void TestStoreSettings::settingsResetShowsElementOne()
{
    makeModule(QStringLiteral("Corvane"));
    // Empties element 1's selection, so that the items checked after the reset can only have come
    // from the reset.
    m_store->setItemsStored(m_store->storedItemNames(0, true), false, 0, false, false);
    clickElement(1);
    clickElement(0);
    QVERIFY(!child<QCheckBox>("cb_Urms")->isChecked());
    // Element 1 already current: the reset still shows its new selection.
    m_store->resetSettings();
    QCOMPARE(m_page->currentElement(), 0);
    QVERIFY(child<QCheckBox>("cb_Urms")->isChecked());
    QVERIFY(child<QCheckBox>("cb_FU")->isChecked());
    // One item that must stay off shows that the reset brings a real selection back and does not
    // simply check everything.
    QVERIFY(!child<QCheckBox>("cb_Umn")->isChecked());
    QCOMPARE(m_page->storedItems(), m_store->storedItemNames(0, true));
    QCOMPARE(m_page->maxCount(), m_store->maxCount());
}

TESMOND_TEST_MAIN(TestStoreSettings)
#include "tst_storesettings.moc"
