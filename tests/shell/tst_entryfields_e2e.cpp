// Every entry field of every settings page, edited the way a user edits it:
// a click into the field, the old text replaced by typing, and the edit
// ended by a click elsewhere, by Tab or by Return. What the instrument
// receives (the simulator's command log), what the program keeps and what
// the field shows afterwards must agree: text outside the field's range
// sends nothing, keeps nothing and shows the last good value; a good value
// goes out once. The same holds when the field's own context menu is opened
// and closed in the middle of the edit, and when the instrument sends its
// configuration with every answer while the user types key by key: the
// pages refill themselves from each one, but never under the user's hands.

#include "support/fieldedit.h"
#include "support/liveinstrument.h"
#include "support/testenv.h"

#include "controls/mylineedit.h"
#include "core/module.h"
#include "core/pabasicitem.h"
#include "core/tesmond.h"
#include "link/dataupdater.h"
#include "setup/integ/integ.h"
#include "setup/range/range.h"
#include "setup/system/da.h"
#include "setup/system/measure.h"
#include "setup/system/system.h"
#include "setup/system/uidisplay.h"
#include "simulator/instrumentsimulator.h"
#include "store/store.h"
#include "views/bar/barworker.h"
#include "views/numeric/numericworker.h"
#include "views/trend/trend.h"
#include "views/vector/vectorworker.h"
#include "views/wave/wave.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {

using namespace fieldedit;

// Written without its line end, which is added on sending and trimmed off again when the log is
// searched.
const char* const kMarker = "*ENTRYFIELDS-MARK";

} // namespace

// All rows share one window, one simulator and, as long as the model stays the same, one
// connection. Three of the four tests are tables run by editRow(), and the fourth does its own
// steps because it connects again in the middle of an edit. Values carry over from row to row, so
// moving, adding or removing a row can change what later rows find.
class TestEntryFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void leavingAField_data();
    void leavingAField();
    void leavingAfterTheFieldsMenu_data();
    void leavingAfterTheFieldsMenu();
    void typingWhileTheInstrumentRefreshes_data();
    void typingWhileTheInstrumentRefreshes();
    void timeTypedWhileTheInstrumentChangesIt_data();
    void timeTypedWhileTheInstrumentChangesIt();

private:
    // How the text gets into the field.
    enum Gesture
    {
        TypedAtOnce,
        ThroughOwnMenu, // then the field's context menu opened and closed by Escape
        KeyByKey        // with configuration blocks arriving between the keys
    };
    static void addColumns();
    // Uses QFETCH, so it can only be called from a test whose data function began with
    // addColumns().
    void editRow(Gesture gesture);
    bool openAndEscapeOwnMenu(QLineEdit* edit);
    bool typeKeyByKey(QLineEdit* edit, const QString& text);
    bool connectTo(const QString& model);
    QWidget* showPage(const QString& module);
    QLineEdit* field(QWidget* page, const QString& path) const;
    void prepare(const QString& setup, QWidget* page);
    // Takes a probe name from the tables and returns the program's value as text. The name must be
    // one of those listed in its body.
    QString stored(const QString& probe) const;
    template <typename T> T* worker(const char* module) const;
    QList<QByteArray> commandsUpToMarker(const QByteArray& prefix);

    // Owned by this class without a parent, so cleanupTestCase() deletes it.
    LiveInstrument* m_live = nullptr;
    QWidget* m_window = nullptr;
    // The neutral place to click when an edit ends by a click elsewhere. It belongs to the window
    // and showPage() never hides it.
    QLineEdit* m_elsewhere = nullptr;
    // The model last asked for. connectTo() compares with it to see whether the present link will
    // do.
    QString m_model;
    // The set-ups already carried out on this connection. connectTo() empties the list when it
    // connects again.
    QStringList m_prepared;
};

void TestEntryFields::initTestCase()
{
    m_live = new LiveInstrument;
    QVERIFY(m_live->listening());
    // Set before the first connection, so the program already meets the instrument with these
    // options.
    m_live->sim()->setOptions({QStringLiteral("HA"), QStringLiteral("DA4")});
    m_window = new QWidget;
    auto* layout = new QVBoxLayout(m_window);
    m_elsewhere = new QLineEdit(m_window);
    m_elsewhere->setObjectName(QStringLiteral("elsewhere"));
    layout->addWidget(m_elsewhere);
    m_window->resize(1100, 900);
    m_window->show();
    QApplication::setActiveWindow(m_window);
    // Focus changes end the edits in these tests, and they only arrive as they should in an active
    // window.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestEntryFields::cleanupTestCase()
{
    // The pages go with the window, before the modules that built them.
    delete m_window;
    // Comes after the window: deleting it first would take away the modules while their pages are
    // still in use.
    delete m_live;
}

// Keeps the link when the model is the same and still connected. This is why neighbouring rows of
// one model see each other's values, and why a change of model in a table costs a new connection.
bool TestEntryFields::connectTo(const QString& model)
{
    if (model == m_model && m_live->tesmond()->isLinked())
        return true;
    m_live->sim()->setModel(QStringLiteral("ZUB") + model);
    m_model = model;
    // Controls enabled on the old connection can no longer be relied on, so each set-up has to run
    // again.
    m_prepared.clear();
    return m_live->connect(3);
}

// Gives null if the module or its worker is missing, or if no object of type T is found. The
// probes use the result unchecked, so the module name and the type must belong together.
template <typename T> T* TestEntryFields::worker(const char* module) const
{
    Module* m = m_live->tesmond()->findModule(QLatin1String(module));
    if (!m || !m->worker())
        return nullptr;
    // The worker may be the wanted object itself or just its parent. The system settings module is
    // of the second use here: Measure, Da, UiDisplay and System are all asked for under its name.
    if (auto* w = qobject_cast<T*>(m->worker()))
        return w;
    return m->worker()->findChild<T*>();
}

QWidget* TestEntryFields::showPage(const QString& name)
{
    Module* module = m_live->tesmond()->findModule(name);
    if (!module)
        return nullptr;
    QWidget* page = module->settingsWidget();
    if (!page)
        return nullptr;
    // Looks at direct children only, so pages shown earlier are hidden whole while the widgets
    // inside them keep their own state.
    for (QWidget* other : m_window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other != m_elsewhere && other != page)
            other->hide();
    }
    // A page is moved into the window once. setParent() hides a widget, so show() has to come
    // after it.
    if (page->parentWidget() != m_window) {
        page->setParent(m_window);
        m_window->layout()->addWidget(page);
    }
    page->show();
    return page;
}

// "a/b": the field b inside the widget a (the rows of a page share names).
QLineEdit* TestEntryFields::field(QWidget* page, const QString& path) const
{
    QObject* parent = page;
    const QStringList parts = path.split(QLatin1Char('/'));
    // For "DisplayItem1/UpperScale" this first finds DisplayItem1, then looks for UpperScale
    // inside it. A search for the last name alone could return the same field of another row. A
    // missing step ends the walk with null.
    for (int i = 0; i + 1 < parts.size() && parent; ++i)
        parent = parent->findChild<QWidget*>(parts.at(i));
    return parent ? parent->findChild<QLineEdit*>(parts.last()) : nullptr;
}

// Brings the field's tab or stack page to the front, as the user's click on
// that tab would.
static void bringForward(QWidget* widget)
{
    // Goes all the way up to the window, so a field inside nested tabs has every level turned to
    // it, not just the innermost.
    for (QWidget* w = widget; w && w->parentWidget(); w = w->parentWidget()) {
        if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget())) {
            // A QTabWidget keeps its pages in a stack of its own. Switching through the tab widget
            // moves the tab bar along with the page, which is why it is asked first.
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                tabs->setCurrentWidget(w);
            else
                stack->setCurrentWidget(w);
        }
    }
}

// What a user does once per connection before a field is editable: the
// controls that enable it.
void TestEntryFields::prepare(const QString& setup, QWidget* page)
{
    if (setup.isEmpty() || m_prepared.contains(setup))
        return;
    // Noted before any control is touched, so a set-up is tried once per connection whatever its
    // outcome.
    m_prepared << setup;
    auto click = [page](const char* path, bool on = true) {
        QObject* parent = page;
        const QStringList parts = QString::fromLatin1(path).split(QLatin1Char('/'));
        for (int i = 0; i + 1 < parts.size() && parent; ++i)
            parent = parent->findChild<QWidget*>(parts.at(i));
        auto* button = parent ? parent->findChild<QAbstractButton*>(parts.last()) : nullptr;
        // A failed check leaves only this lambda, not prepare() or the test. editRow() therefore
        // asks currentTestFailed() after prepare().
        QVERIFY2(button, path);
        bringForward(button);
        // A click toggles, so a switch that is already in the wanted state has to be left alone.
        if (button->isChecked() != on)
            button->click();
    };
    auto choose = [page](const char* path, const QString& text) {
        QObject* parent = page;
        const QStringList parts = QString::fromLatin1(path).split(QLatin1Char('/'));
        for (int i = 0; i + 1 < parts.size() && parent; ++i)
            parent = parent->findChild<QWidget*>(parts.at(i));
        auto* box = parent ? parent->findChild<QComboBox*>(parts.last()) : nullptr;
        QVERIFY2(box, path);
        const int index = box->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        // Changing the index from code does not emit the signals that belong to a user's choice.
        // The two lines below emit them, so that a page listening to them reacts.
        box->setCurrentIndex(index);
        emit box->activated(index);
        emit box->textActivated(text);
    };
    if (setup == QLatin1String("trend manual")) {
        click("DisplayItem1/DisplayItem");
        click("DisplayItem1/ScalingManual");
    } else if (setup == QLatin1String("trend harmonic")) {
        // The item has to be shown and given a harmonic function before its order can be edited.
        click("DisplayItem1/DisplayItem");
        choose("DisplayItem1/FunctionItem", PABasicItem::itemDisplayName(PABasicItem::ItemUHarm));
    } else if (setup == QLatin1String("bar manual")) {
        click("itemManual");
    } else if (setup == QLatin1String("da manual")) {
        choose("rangeMode00", QStringLiteral("Manual"));
    } else if (setup == QLatin1String("range scaling")) {
        click("scalingSwitch1");
        // The page is disabled while it waits for the instrument's answer, and a row that went on
        // at once would find its field disabled too.
        QTRY_VERIFY(page->isEnabled());
    } else if (setup == QLatin1String("range scaling by mouse")) {
        // A switch clicked with the mouse takes the focus while the page
        // waits for the instrument.
        auto* button = page->findChild<QAbstractButton*>(QStringLiteral("scalingSwitch1"));
        QVERIFY(button);
        // Two clicks leave the switch as it was found, so it has to be on beforehand. The earlier
        // rows with "range scaling" have seen to that; on a fresh connection with the switch off,
        // the check after the loop fails.
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_VERIFY(page->isEnabled());
        }
        QVERIFY(button->isChecked());
    } else if (setup == QLatin1String("range sensor")) {
        click("extSwitch1");
        QTRY_VERIFY(page->isEnabled());
    } else if (setup == QLatin1String("uidisplay order")) {
        click("harmBtn");
        choose("func0", QStringLiteral("Order"));
    } else if (setup == QLatin1String("numeric harmonic item")) {
        // The item buttons on this page carry the item's display name as object name, so the name
        // is taken from PABasicItem and not written out here.
        auto* button = page->findChild<QAbstractButton*>(PABasicItem::itemDisplayName(PABasicItem::ItemUHarm));
        QVERIFY(button);
        bringForward(button);
        button->click();
    } else if (setup == QLatin1String("file name by hand")) {
        // The one set-up that needs a switch off: the name can be typed only when it is.
        click("fileSwitch", false);
    } else if (setup == QLatin1String("wave trigger")) {
        click("normalTrigger");
    } else {
        // A misspelt set-up name in a table fails its row here instead of running it without
        // preparation.
        QFAIL(qPrintable(QStringLiteral("unknown set-up %1").arg(setup)));
    }
}

// What the program keeps for a field.
QString TestEntryFields::stored(const QString& probe) const
{
    // Numbers are turned into text without trailing zeros: 1.0 becomes "1" and -0.125 stays
    // "-0.125". The kept column has to be written in that form, whatever the field itself
    // displays.
    const QString n = QStringLiteral("%1");
    if (probe == QLatin1String("numeric all"))
        return n.arg(worker<NumericWorker>("numericModule")->allHarmonicCount());
    if (probe == QLatin1String("numeric item order"))
        return n.arg(worker<NumericWorker>("numericModule")->item16()[0].order);
    if (probe == QLatin1String("integ time"))
        return n.arg(worker<Integ>("integModule")->integTime());
    if (probe == QLatin1String("wave level"))
        return n.arg(double(worker<Wave>("waveModule")->waveTriggerLevel()));
    // Indexes count from zero, and the flag is true for voltage and false for current. U1 is
    // therefore (0, true), and I3 further down is (2, false).
    if (probe == QLatin1String("wave zoom U1"))
        return n.arg(double(worker<Wave>("waveModule")->zoom(0, true)));
    if (probe == QLatin1String("wave zoom U2"))
        return n.arg(double(worker<Wave>("waveModule")->zoom(1, true)));
    if (probe == QLatin1String("wave zoom I3"))
        return n.arg(double(worker<Wave>("waveModule")->zoom(2, false)));
    if (probe == QLatin1String("wave position U1"))
        return n.arg(worker<Wave>("waveModule")->position(0, true));
    if (probe == QLatin1String("wave C1"))
        return n.arg(worker<Wave>("waveModule")->positionC1());
    if (probe == QLatin1String("wave C2"))
        return n.arg(worker<Wave>("waveModule")->positionC2());
    if (probe == QLatin1String("trend order T1"))
        return n.arg(worker<Trend>("trendModule")->trendOrder(0));
    if (probe == QLatin1String("trend upper T1"))
        return n.arg(worker<Trend>("trendModule")->trendUpperScale(0));
    if (probe == QLatin1String("trend lower T1"))
        return n.arg(worker<Trend>("trendModule")->trendLowerScale(0));
    if (probe == QLatin1String("trend C1"))
        return n.arg(worker<Trend>("trendModule")->positionC1());
    if (probe == QLatin1String("trend C2"))
        return n.arg(worker<Trend>("trendModule")->positionC2());
    if (probe == QLatin1String("vector U")) {
        // The scales are kept per view, so the probe reads those of the view that is shown now.
        Vector* v = worker<Vector>("vectorModule");
        return n.arg(double(v->vectorSettings().value(v->currentView()).voltScale));
    }
    if (probe == QLatin1String("vector I")) {
        Vector* v = worker<Vector>("vectorModule");
        return n.arg(double(v->vectorSettings().value(v->currentView()).currentScale));
    }
    if (probe == QLatin1String("bar start"))
        return n.arg(worker<Bar>("barModule")->barStartOrder());
    if (probe == QLatin1String("bar end"))
        return n.arg(worker<Bar>("barModule")->barEndOrder());
    if (probe == QLatin1String("bar upper")) {
        // Each function has an upper scale of its own. The bound keeps the index inside the array
        // even if the item holds a function outside the valid range.
        const Bar::BarItem item = worker<Bar>("barModule")->currentBarItem();
        return n.arg(item.upperScale[size_t(qBound(0, item.function, Bar::FunctionCount - 1))]);
    }
    if (probe == QLatin1String("bar C1"))
        return n.arg(worker<Bar>("barModule")->barC1Order());
    if (probe == QLatin1String("bar C2"))
        return n.arg(worker<Bar>("barModule")->barC2Order());
    if (probe == QLatin1String("range VT1"))
        return n.arg(double(worker<Range>("rangeModule")->vt(0)));
    if (probe == QLatin1String("range CT1"))
        return n.arg(double(worker<Range>("rangeModule")->ct(0)));
    if (probe == QLatin1String("range SF1"))
        return n.arg(double(worker<Range>("rangeModule")->sf(0)));
    if (probe == QLatin1String("range ratio1"))
        return n.arg(double(worker<Range>("rangeModule")->extRatio(0)));
    if (probe == QLatin1String("measure max order"))
        return n.arg(worker<Measure>("sysSettingsModule")->maxOrder());
    // Da returns text, so the kept column for these probes uses the exponent form, such as
    // 5.000e+01, and not the plain number.
    if (probe == QLatin1String("da max 1"))
        return worker<Da>("sysSettingsModule")->channelMaxText(0, 1);
    if (probe == QLatin1String("da min 1"))
        return worker<Da>("sysSettingsModule")->channelMinText(0, 1);
    if (probe == QLatin1String("ui order"))
        return n.arg(worker<UiDisplay>("sysSettingsModule")->uiOrder());
    if (probe == QLatin1String("store count"))
        return n.arg(worker<Store>("storeModule")->maxCount());
    if (probe == QLatin1String("system file"))
        return worker<System>("sysSettingsModule")->fileName();
    // No row expects this text, so a misspelt probe fails the comparison and names itself in the
    // message.
    return QStringLiteral("unknown probe %1").arg(probe);
}

// The commands with `prefix` the instrument received since the last clear,
// once a marker sent after the edit has arrived: the link keeps the order,
// so nothing the edit sent can still be on its way.
QList<QByteArray> TestEntryFields::commandsUpToMarker(const QByteArray& prefix)
{
    // The log must have been cleared since the last marker. An old one would end the wait at once,
    // and the list would stop before the commands of the new edit.
    worker<NumericWorker>("numericModule")->writeScpi(QByteArray(kMarker) + '\n');
    InstrumentSimulator* sim = m_live->sim();
    // On a timeout a list with one impossible command is returned. It matches no expected list,
    // not even the empty one, so a broken link cannot pass as "nothing was sent".
    if (!QTest::qWaitFor([sim] { return sim->commandCount(kMarker) > 0; }, 10000))
        return {"marker never arrived"};
    QList<QByteArray> out;
    for (const QByteArray& c : sim->commands()) {
        // Stops at the marker, so whatever arrives later, such as regular queries, does not count
        // as part of the edit.
        if (c.trimmed() == kMarker)
            break;
        // An empty prefix matches every command. editRow() uses this when it only wants to wait
        // until everything sent has arrived.
        if (c.startsWith(prefix))
            out << c;
    }
    return out;
}

namespace {

// Writes one row in the column order of addColumns(). The plain strings are converted because the
// test library demands the exact type of each column.
void row(const char* name, const QString& model, const char* module, const char* setup, const char* path,
         const char* before, const char* typed, int leave, const char* prefix,
         const QList<QByteArray>& commands, const char* probe, const char* kept, const char* shown)
{
    QTest::newRow(name) << model << QString::fromLatin1(module) << QString::fromLatin1(setup)
                        << QString::fromLatin1(path) << QString::fromLatin1(before)
                        << QString::fromLatin1(typed) << leave << QByteArray(prefix) << commands
                        << QString::fromLatin1(probe) << QString::fromLatin1(kept)
                        << QString::fromLatin1(shown);
}

} // namespace

// Order and types have to match row(), and the names have to match the QFETCH lines in editRow().
// A change to one means a change to all three.
void TestEntryFields::addColumns()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("before"); // what the field shows when the user clicks into it
    QTest::addColumn<QString>("typed");
    // One of ClickElsewhere, TabAway or PressReturn, held as a number.
    QTest::addColumn<int>("leave");
    QTest::addColumn<QByteArray>("prefix"); // of the commands that belong to the page
    // The complete list, in order and with line ends. An empty list says that the edit must send
    // nothing.
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QString>("probe");
    // Separate from the shown text because the two differ in form: a kept 25 is shown as 25.00 on
    // the range page.
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("shown");
}

// Rows run in order on one connection per model: a row starts from what the
// rows before it left (those of the test functions before it too). "*" as
// the text before: whatever the field shows (a scale taken from live data);
// "=before" as what is kept or shown: that same value.
void TestEntryFields::leavingAField_data()
{
    addColumns();
    using L = QList<QByteArray>;
    const L none;
    const QString F = QStringLiteral("Forlin"), C = QStringLiteral("Corvane"), A = QStringLiteral("Arvex");
    // Copied into int variables because the column is an int, and short names keep the rows
    // readable.
    const int click = ClickElsewhere, tab = TabAway, ret = PressReturn;
    const char* const num = "DISPlay:NUMeric";
    const char* const wave = "DISPlay:WAVE";
    const char* const trend = "DISPlay:TRENd";
    const char* const vec = "DISPlay:VECTor";
    const char* const bar = "DISPlay:BAR";

    // clang-format off
    // Numeric page: the order of the all-items list (1..50 on three-card models).
    row("numeric all order: empty, click", F, "numericModule", "", "harmonicAllsetting", "1", "", click, num, none, "numeric all", "1", "1");
    row("numeric all order: 0, Tab", F, "numericModule", "", "harmonicAllsetting", "1", "0", tab, num, none, "numeric all", "1", "1");
    row("numeric all order: unchanged, click", F, "numericModule", "", "harmonicAllsetting", "1", "1", click, num, none, "numeric all", "1", "1");
    // One command is expected, so a field that reports the end of the edit twice, for example on
    // Return and again on losing the focus, fails its row.
    row("numeric all order: 7, click", F, "numericModule", "", "harmonicAllsetting", "1", "7", click, num, L{"DISPlay:NUMeric:ALLItem:ORDer 7\n"}, "numeric all", "7", "7");
    // The text before is 7 because the row above left it there.
    row("numeric all order: 9, Return", F, "numericModule", "", "harmonicAllsetting", "7", "9", ret, num, L{"DISPlay:NUMeric:ALLItem:ORDer 9\n"}, "numeric all", "9", "9");
    // Kept and shown differ here: no order has been entered for the item yet, so the program holds
    // 0 while the field shows 1. A refused entry must change neither.
    row("numeric item order: 0, click", F, "numericModule", "numeric harmonic item", "custom_Order", "1", "0", click, ":DISPlay:NUMeric", none, "numeric item order", "0", "1");
    row("numeric item order: empty, Tab", F, "numericModule", "numeric harmonic item", "custom_Order", "1", "", tab, ":DISPlay:NUMeric", none, "numeric item order", "0", "1");
    row("numeric item order: 4, click", F, "numericModule", "numeric harmonic item", "custom_Order", "1", "4", click, ":DISPlay:NUMeric", L{":DISPlay:NUMeric:16ITem:ITEM 0,U(*),1,4\n"}, "numeric item order", "4", "4");

    // Wave page: zoom, offset, trigger level, cursors.
    row("wave zoom U1: 0, click", F, "waveModule", "", "zoomU1", "1.0", "0", click, wave, none, "wave zoom U1", "1", "1.0");
    row("wave zoom U1: empty, Tab", F, "waveModule", "", "zoomU1", "1.0", "", tab, wave, none, "wave zoom U1", "1", "1.0");
    row("wave zoom U1: 2, click", F, "waveModule", "", "zoomU1", "1.0", "2", click, wave, L{"DISPlay:WAVE:ITEM:ZOOM U1, 2.0 \n"}, "wave zoom U1", "2", "2.0");
    row("wave zoom I3: 0.0, Return", F, "waveModule", "", "zoomI3", "1.0", "0.0", ret, wave, none, "wave zoom I3", "1", "1.0");
    row("wave offset U1: minus, click", F, "waveModule", "", "posU1", "0.00", "-", click, wave, none, "wave position U1", "0", "0.00");
    // The field shows a percentage and the program keeps the fraction: -12.5 goes out as -12.50
    // and is kept as -0.125.
    row("wave offset U1: -12.5, Tab", F, "waveModule", "", "posU1", "0.00", "-12.5", tab, wave, L{"DISPlay:WAVE:ITEM:OFFSet U1, -12.50 \n"}, "wave position U1", "-0.125", "-12.50");
    row("wave trigger level: minus, click", F, "waveModule", "wave trigger", "triggerLevel", "0.0", "-", click, wave, none, "wave level", "0", "0.0");
    row("wave trigger level: empty, Tab", F, "waveModule", "wave trigger", "triggerLevel", "0.0", "", tab, wave, none, "wave level", "0", "0.0");
    row("wave C1 position: empty, click", F, "waveModule", "", "C1Position", "0", "", click, wave, none, "wave C1", "0", "0");
    // 1002 lies above the cursor's range. It is refused whole, not cut down to the highest
    // position.
    row("wave C1 position: 1002, Tab", F, "waveModule", "", "C1Position", "0", "1002", tab, wave, none, "wave C1", "0", "0");
    // Moving C2 also sends the position of C1, which is still 0. Both commands are expected, in
    // this order.
    row("wave C2 position: 300, click", F, "waveModule", "", "C2Position", "0", "300", click, wave, L{"DISPlay:WAVE:CURsor:C1+Pos 0 \n", "DISPlay:WAVE:CURsor:C2xPos 300 \n"}, "wave C2", "300", "300");

    // Trend page: a row's scales and order, the cursors.
    row("trend upper T1: empty, click", F, "trendModule", "trend manual", "DisplayItem1/UpperScale", "*", "", click, trend, none, "trend upper T1", "=before", "=before");
    row("trend upper T1: minus, Tab", F, "trendModule", "trend manual", "DisplayItem1/UpperScale", "*", "-", tab, trend, none, "trend upper T1", "=before", "=before");
    // The scale before came from live data and cannot be written into the table, but from here on
    // it is known: 300 is sent as typed and shown with three decimals.
    row("trend upper T1: 300, click", F, "trendModule", "trend manual", "DisplayItem1/UpperScale", "*", "300", click, trend, L{"DISPlay:TRENd:ITEM:UPPer T1, 300 \n"}, "trend upper T1", "300", "300.000");
    row("trend lower T1: empty, Return", F, "trendModule", "trend manual", "DisplayItem1/LowerScale", "*", "", ret, trend, none, "trend lower T1", "=before", "=before");
    row("trend C1 position: empty, click", F, "trendModule", "", "C1Position", "0", "", click, trend, none, "trend C1", "0", "0");
    row("trend C2 position: empty, Tab", F, "trendModule", "", "C2Position", "0", "", tab, trend, none, "trend C2", "0", "0");
    row("trend C2 position: 40, click", F, "trendModule", "", "C2Position", "0", "40", click, trend, L{"DISPlay:TRENd:CURsor:C2xPos 40 \n"}, "trend C2", "40", "40");
    // Runs after the rows for manual scaling on the same item, since the set-up gives that item a
    // harmonic function.
    row("trend order T1: 0, click", F, "trendModule", "trend harmonic", "DisplayItem1/Order", "1", "0", click, trend, none, "trend order T1", "1", "1");
    row("trend order T1: empty, Tab", F, "trendModule", "trend harmonic", "DisplayItem1/Order", "1", "", tab, trend, none, "trend order T1", "1", "1");
    row("trend order T1: 5, click", F, "trendModule", "trend harmonic", "DisplayItem1/Order", "1", "5", click, trend, L{"DISPlay:TRENd:ITEM:ORDer T1, 5 \n"}, "trend order T1", "5", "5");

    // Vector page.
    row("vector U ratio: 0, click", F, "vectorModule", "", "URatio", "1.0", "0", click, vec, none, "vector U", "1", "1.0");
    row("vector I ratio: empty, Tab", F, "vectorModule", "", "IRatio", "1.0", "", tab, vec, none, "vector I", "1", "1.0");
    row("vector U ratio: 2, click", F, "vectorModule", "", "URatio", "1.0", "2", click, vec, L{"DISPlay:VECTor:PLOT1ter:USCAle 2.0 \n"}, "vector U", "2", "2.0");

    // Bar page.
    row("bar upper scale: 0, click", F, "barModule", "bar manual", "itemUpperScale", "1.0000e+00", "0", click, bar, none, "bar upper", "1", "1.0000e+00");
    row("bar upper scale: empty, Tab", F, "barModule", "bar manual", "itemUpperScale", "1.0000e+00", "", tab, bar, none, "bar upper", "1", "1.0000e+00");
    row("bar upper scale: 1500, click", F, "barModule", "bar manual", "itemUpperScale", "1.0000e+00", "1500", click, bar, L{"DISPlay:BAR:ITEM1:MANUal:UPSCale 1500 \n"}, "bar upper", "1500", "1.5000e+03");
    // The last good value comes back, not the default: after the row above this is 1500 and no
    // longer 1.
    row("bar upper scale: 0 over 1500, click", F, "barModule", "bar manual", "itemUpperScale", "1.5000e+03", "0", click, bar, none, "bar upper", "1500", "1.5000e+03");
    row("bar start order: 0, click", F, "barModule", "", "startOrder", "1", "0", click, bar, none, "bar start", "1", "1");
    row("bar end order: empty, Tab", F, "barModule", "", "endOrder", "10", "", tab, bar, none, "bar end", "10", "10");
    row("bar end order: 30, click", F, "barModule", "", "endOrder", "10", "30", click, bar, L{"DISPlay:BAR:ORDer:END 30 \n"}, "bar end", "30", "30");
    // Raising the start from 1 to 3 leaves both cursors below the first order shown, so they are
    // moved up with it. This gives three commands, and it is why the next two rows begin with
    // cursors at 3.
    row("bar start order: 3, Tab", F, "barModule", "", "startOrder", "1", "3", tab, bar, L{"DISPlay:BAR:ORDer:STARt 3 \n", "DISPlay:BAR:MARK:ORDer:ONEmark 3 \n", "DISPlay:BAR:MARK:ORDer:TWOmark 3 \n"}, "bar start", "3", "3");
    row("bar C1 order: 0, click", F, "barModule", "", "cursorC1OrderEdit", "3", "0", click, bar, none, "bar C1", "3", "3");
    row("bar C2 order: 12, Return", F, "barModule", "", "cursorC2OrderEdit", "3", "12", ret, bar, L{"DISPlay:BAR:MARK:ORDer:TWOmark 12 \n"}, "bar C2", "12", "12");

    // Range page: the number editors take a pattern; "0" stands for the smallest value.
    row("range VT1: empty, click", F, "rangeModule", "range scaling", "vt1", "1.000", "", click, ":SCALING:VT", none, "range VT1", "1", "1.000");
    // Only the first element's field is edited, but all three elements receive the value. The
    // display uses four figures, so 25 becomes 25.00.
    row("range VT1: 25, Tab", F, "rangeModule", "range scaling", "vt1", "1.000", "25", tab, ":SCALING:VT", L{":SCALING:VT:ElEMENT1 25\n", ":SCALING:VT:ElEMENT2 25\n", ":SCALING:VT:ElEMENT3 25\n"}, "range VT1", "25", "25.00");
    row("range CT1: empty, Tab", F, "rangeModule", "range scaling", "ct1", "1.000", "", tab, ":SCALING:CT", none, "range CT1", "1", "1.000");
    // Zero is not refused on this page. It is replaced by the smallest value, 0.001, and that is
    // what goes out.
    row("range CT1: 0, click", F, "rangeModule", "range scaling", "ct1", "1.000", "0", click, ":SCALING:CT", L{":SCALING:CT:ElEMENT1 0.001\n", ":SCALING:CT:ElEMENT2 0.001\n", ":SCALING:CT:ElEMENT3 0.001\n"}, "range CT1", "0.001", "0.001");
    row("range SF1: 2.5, Return", F, "rangeModule", "range scaling", "sf1", "1.000", "2.5", ret, ":SCALING:SF", L{":SCALING:SFACtor:ElEMENT1 2.5\n", ":SCALING:SFACtor:ElEMENT2 2.5\n", ":SCALING:SFACtor:ElEMENT3 2.5\n"}, "range SF1", "2.5", "2.500");
    row("range ratio1: empty, click", F, "rangeModule", "range sensor", "ratio1", "1000", "", click, ":CURRent:SRATio", none, "range ratio1", "1000", "1000");
    row("range ratio1: 10, Tab", F, "rangeModule", "range sensor", "ratio1", "1000", "10", tab, ":CURRent:SRATio", L{":CURRent:SRATio:Element1 10\n", ":CURRent:SRATio:Element2 10\n", ":CURRent:SRATio:Element3 10\n"}, "range ratio1", "10", "10.00");

    // System settings: measure, D/A, UI display.
    row("measure max order: empty, click", F, "sysSettingsModule", "", "maxOrderEdit", "50", "", click, ":HARM", none, "measure max order", "50", "50");
    // 60 is above the highest order of 50 and is refused, while 40 in the next row is accepted.
    row("measure max order: 60, Tab", F, "sysSettingsModule", "", "maxOrderEdit", "50", "60", tab, ":HARM", none, "measure max order", "50", "50");
    row("measure max order: 40, click", F, "sysSettingsModule", "", "maxOrderEdit", "50", "40", click, ":HARM", L{":HARM:ORD 1,40\n"}, "measure max order", "40", "40");
    row("D/A max 1: empty, click", F, "sysSettingsModule", "da manual", "daMax00", "1.000e+02", "", click, ":AOUT", none, "da max 1", "1.000e+02", "1.000e+02");
    // One command carries both limits of the channel. The edited one has the exponent form, and
    // the other is sent as it is stored, here -100.
    row("D/A max 1: 50, Tab", F, "sysSettingsModule", "da manual", "daMax00", "1.000e+02", "50", tab, ":AOUT", L{":AOUTput:NORMal:RATE1 5.000e+01,-100\n"}, "da max 1", "5.000e+01", "5.000e+01");
    // The maximum in this command is the 50 set by the row above.
    row("D/A min 1: -50, Return", F, "sysSettingsModule", "da manual", "daMin00", "-1.000e+02", "-50", ret, ":AOUT", L{":AOUTput:NORMal:RATE1 50,-5.000e+01\n"}, "da min 1", "-5.000e+01", "-5.000e+01");
    // The change of model makes a new connection, and the Forlin rows after these make another.
    // Each time the set-ups run again.
    row("UI order: 0, click", C, "sysSettingsModule", "uidisplay order", "orderEdit", "1", "0", click, ":HARM", none, "ui order", "1", "1");
    row("UI order: empty, Tab", C, "sysSettingsModule", "uidisplay order", "orderEdit", "1", "", tab, ":HARM", none, "ui order", "1", "1");
    row("UI order: 7, Return", C, "sysSettingsModule", "uidisplay order", "orderEdit", "1", "7", ret, ":HARM", L{":HARM:DISPlay:ORDer 7\n"}, "ui order", "7", "7");

    // The file name stays in the program, so neither of these rows expects a command. An emptied
    // field goes back to the name it showed before.
    row("utility file name: empty, click", F, "sysSettingsModule", "file name by hand", "fileName", "*", "", click, "FILE", none, "system file", "=before", "=before");
    row("utility file name: run1, Tab", F, "sysSettingsModule", "file name by hand", "fileName", "*", "run1", tab, "FILE", none, "system file", "run1", "run1");

    // Integration page: the time entries.
    row("integration hours: empty, click", F, "integModule", "", "integTimeEdit/hourEdit", "10000", "", click, "INTEG:TIM", none, "integ time", "36000000", "10000");
    // The program counts in seconds: 10000 hours were 36000000, and 1 hour is 3600. The command
    // carries hours, minutes and seconds although only the hours were edited.
    row("integration hours: 1, Tab", F, "integModule", "", "integTimeEdit/hourEdit", "10000", "1", tab, "INTEG:TIM", L{"INTEG:TIM 1,0,0\n"}, "integ time", "3600", "01");

    // Store page (kept on the PC: no command).
    row("store count: empty, click", A, "storeModule", "", "countEdit", "99999", "", click, "STOR", none, "store count", "99999", "99999");
    row("store count: 12, Tab", A, "storeModule", "", "countEdit", "99999", "12", tab, "STOR", none, "store count", "12", "12");
    // clang-format on
}

void TestEntryFields::leavingAField()
{
    editRow(TypedAtOnce);
}

void TestEntryFields::leavingAfterTheFieldsMenu_data()
{
    addColumns();
    using L = QList<QByteArray>;
    const L none;
    const QString F = QStringLiteral("Forlin");
    const int click = ClickElsewhere, tab = TabAway;
    // clang-format off
    row("wave zoom U2: 5, menu, Tab", F, "waveModule", "", "zoomU2", "*", "5", tab, "DISPlay:WAVE", L{"DISPlay:WAVE:ITEM:ZOOM U2, 5.0 \n"}, "wave zoom U2", "5", "5.0");
    // Falls back to the 5.0 that the row above entered, so the two rows have to stay together.
    row("wave zoom U2: emptied, menu, Tab", F, "waveModule", "", "zoomU2", "5.0", "", tab, "DISPlay:WAVE", none, "wave zoom U2", "5", "5.0");
    // The text before is not fixed, because other rows have already changed the value or a new
    // connection has brought it in again.
    row("range CT1: 4, menu, Tab", F, "rangeModule", "range scaling", "ct1", "*", "4", tab, ":SCALING:CT", L{":SCALING:CT:ElEMENT1 4\n", ":SCALING:CT:ElEMENT2 4\n", ":SCALING:CT:ElEMENT3 4\n"}, "range CT1", "4", "4.000");
    row("bar end order: 20, menu, click", F, "barModule", "", "endOrder", "*", "20", click, "DISPlay:BAR", L{"DISPlay:BAR:ORDer:END 20 \n"}, "bar end", "20", "20");
    // clang-format on
}

void TestEntryFields::leavingAfterTheFieldsMenu()
{
    // Stops the stream of configuration blocks, so that a failure here points to the menu and not
    // to a page refilling itself.
    m_live->sim()->setConfigAlways(false);
    editRow(ThroughOwnMenu);
}

void TestEntryFields::typingWhileTheInstrumentRefreshes_data()
{
    addColumns();
    using L = QList<QByteArray>;
    const L none;
    const QString F = QStringLiteral("Forlin"), A = QStringLiteral("Arvex");
    const int click = ClickElsewhere, tab = TabAway, ret = PressReturn;
    // clang-format off
    row("measure max order: 45, Tab", F, "sysSettingsModule", "", "maxOrderEdit", "*", "45", tab, ":HARM", L{":HARM:ORD 1,45\n"}, "measure max order", "45", "45");
    row("measure max order: 30, Return", F, "sysSettingsModule", "", "maxOrderEdit", "*", "30", ret, ":HARM", L{":HARM:ORD 1,30\n"}, "measure max order", "30", "30");
    row("measure max order: 12, click", F, "sysSettingsModule", "", "maxOrderEdit", "*", "12", click, ":HARM", L{":HARM:ORD 1,12\n"}, "measure max order", "12", "12");
    // The refused 0 gives way to whatever the field showed at the start, which is the 12 of the
    // row above.
    row("measure max order: 0, Tab", F, "sysSettingsModule", "", "maxOrderEdit", "*", "0", tab, ":HARM", none, "measure max order", "=before", "=before");
    // The lower limit of -50 in this command and the next is the one entered by the D/A rows of
    // leavingAField().
    row("D/A max 1: 150, Tab", F, "sysSettingsModule", "da manual", "daMax00", "*", "150", tab, ":AOUT", L{":AOUTput:NORMal:RATE1 1.500e+02,-50\n"}, "da max 1", "1.500e+02", "1.500e+02");
    row("D/A max 1: 250, click", F, "sysSettingsModule", "da manual", "daMax00", "*", "250", click, ":AOUT", L{":AOUTput:NORMal:RATE1 2.500e+02,-50\n"}, "da max 1", "2.500e+02", "2.500e+02");
    row("utility file name: Run7, Tab", F, "sysSettingsModule", "file name by hand", "fileName", "*", "Run7", tab, "FILE", none, "system file", "Run7", "Run7");
    // Its set-up clicks the switch with the mouse, so the focus sits on the switch when the edit
    // begins. The refills must respect the field all the same.
    row("range CT1: 25, Tab", F, "rangeModule", "range scaling by mouse", "ct1", "*", "25", tab, ":SCALING:CT", L{":SCALING:CT:ElEMENT1 25\n", ":SCALING:CT:ElEMENT2 25\n", ":SCALING:CT:ElEMENT3 25\n"}, "range CT1", "25", "25.00");
    row("range SF1: 0.5, click", F, "rangeModule", "range scaling", "sf1", "*", "0.5", click, ":SCALING:SF", L{":SCALING:SFACtor:ElEMENT1 0.5\n", ":SCALING:SFACtor:ElEMENT2 0.5\n", ":SCALING:SFACtor:ElEMENT3 0.5\n"}, "range SF1", "0.5", "0.500");
    row("numeric all order: 11, Tab", F, "numericModule", "", "harmonicAllsetting", "*", "11", tab, "DISPlay:NUMeric", L{"DISPlay:NUMeric:ALLItem:ORDer 11\n"}, "numeric all", "11", "11");
    row("wave zoom U1: 3, click", F, "waveModule", "", "zoomU1", "*", "3", click, "DISPlay:WAVE", L{"DISPlay:WAVE:ITEM:ZOOM U1, 3.0 \n"}, "wave zoom U1", "3", "3.0");
    row("trend C2 position: 50, Return", F, "trendModule", "", "C2Position", "*", "50", ret, "DISPlay:TRENd", L{"DISPlay:TRENd:CURsor:C2xPos 50 \n"}, "trend C2", "50", "50");
    row("vector U ratio: 3, Tab", F, "vectorModule", "", "URatio", "*", "3", tab, "DISPlay:VECTor", L{"DISPlay:VECTor:PLOT1ter:USCAle 3.0 \n"}, "vector U", "3", "3.0");
    row("bar C2 order: 15, Tab", F, "barModule", "", "cursorC2OrderEdit", "*", "15", tab, "DISPlay:BAR", L{"DISPlay:BAR:MARK:ORDer:TWOmark 15 \n"}, "bar C2", "15", "15");
    row("integration hours: 2, Tab", F, "integModule", "", "integTimeEdit/hourEdit", "*", "2", tab, "INTEG:TIM", L{"INTEG:TIM 2,0,0\n"}, "integ time", "7200", "02");
    // The last two rows use another model, so a new connection is made and this page is set up
    // again.
    row("UI order: 12, Return", A, "sysSettingsModule", "uidisplay order", "orderEdit", "*", "12", ret, ":HARM", L{":HARM:DISPlay:ORDer 12\n"}, "ui order", "12", "12");
    row("store count: 345, Tab", A, "storeModule", "", "countEdit", "*", "345", tab, "STOR", none, "store count", "345", "345");
    // clang-format on
}

void TestEntryFields::typingWhileTheInstrumentRefreshes()
{
    // The simulator now adds its configuration to every answer, which gives typeKeyByKey() the
    // blocks it waits for.
    m_live->sim()->setConfigAlways(true);
    editRow(KeyByKey);
}

// The integration time's hours typed while the link is made again and the
// instrument's settings bring another time (its minutes set on its front
// panel meanwhile): the hours keep what is typed until the edit ends; then a
// new value goes out as typed, and an entry that brings none shows the
// instrument's latest time.
void TestEntryFields::timeTypedWhileTheInstrumentChangesIt_data()
{
    // Times are in seconds, as Integ keeps them: 3600 is 01:00:00.
    QTest::addColumn<uint>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("leave");
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<uint>("kept");
    QTest::addColumn<QString>("shown");
    using L = QList<QByteArray>;
    // The new hours go out with 0 minutes, not with the 5 the instrument has meanwhile. The result
    // is 2 * 3600 = 7200.
    QTest::newRow("2, click") << 3600u << "2" << int(ClickElsewhere) << L{"INTEG:TIM 2,0,0\n"} << 7200u << "02:00:00";
    // Nothing was entered, so nothing is sent and the instrument's time wins: 3600 + 5 * 60 =
    // 3900, shown as 01:05:00.
    QTest::newRow("emptied, Return") << 3600u << "" << int(PressReturn) << L{} << 3900u << "01:05:00";
    // Typing the same hours again counts as no change. Sending 1,0,0 here would undo the minutes
    // set at the instrument.
    QTest::newRow("same hours, click") << 3600u << "01" << int(ClickElsewhere) << L{} << 3900u << "01:05:00";
}

void TestEntryFields::timeTypedWhileTheInstrumentChangesIt()
{
    QFETCH(uint, start);
    QFETCH(QString, typed);
    QFETCH(int, leave);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(uint, kept);
    QFETCH(QString, shown);

    QVERIFY(connectTo(QStringLiteral("Forlin")));
    if (!m_window->isActiveWindow()) {
        QApplication::setActiveWindow(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }
    InstrumentSimulator* sim = m_live->sim();
    sim->setConfigAlways(true);
    QWidget* page = showPage(QStringLiteral("integModule"));
    QVERIFY(page);
    QTRY_VERIFY(page->isEnabled());
    QLineEdit* hours = field(page, QStringLiteral("integTimeEdit/hourEdit"));
    QLineEdit* minutes = field(page, QStringLiteral("integTimeEdit/minEdit"));
    QLineEdit* seconds = field(page, QStringLiteral("integTimeEdit/secEdit"));
    QVERIFY(hours && minutes && seconds);
    auto time = [&] { return hours->text() + ':' + minutes->text() + ':' + seconds->text(); };
    Integ* integ = worker<Integ>("integModule");
    QVERIFY(integ);

    // Splits the start time for the simulator's three settings: 3600 gives 1 hour, 0 minutes and 0
    // seconds.
    sim->setSettingValue(QStringLiteral("SYS/IntegTimerH"), QString::number(start / 3600));
    sim->setSettingValue(QStringLiteral("SYS/IntegTimerM"), QString::number(start / 60 % 60));
    sim->setSettingValue(QStringLiteral("SYS/IntegTimerS"), QString::number(start % 60));
    // The simulator's new settings reach the program through this fresh connection, and the checks
    // below confirm that before the edit begins.
    QVERIFY(m_live->connect(3));
    QCOMPARE(integ->integTime(), start);
    QCOMPARE(time(), QString::asprintf("%02u:%02u:%02u", start / 3600, start / 60 % 60, start % 60));
    sim->clearRecords();
    // The first clearing removes old markers, and this call waits until everything already sent
    // has arrived. The second clearing removes that and the marker, so the log starts empty with
    // the edit.
    commandsUpToMarker(QByteArray());
    sim->clearRecords();

    QVERIFY(retype(hours, typed));
    // Changed after the typing and before the edit has ended. The new connection below then brings
    // a time that differs from the one the user started with.
    sim->setSettingValue(QStringLiteral("SYS/IntegTimerM"), QStringLiteral("5"));
    QVERIFY(m_live->connect(3));
    // The program has already taken the 5 minutes, 300 seconds more, while the hours field must
    // still show what was typed. Both are checked, because a refresh that never came would prove
    // nothing.
    QCOMPARE(integ->integTime(), start + 300);
    QCOMPARE(hours->text(), typed);
    QVERIFY(hours->hasFocus());

    // The local variable leave hides the function of the same name, hence the full name.
    QVERIFY(fieldedit::leave(hours, leave, m_elsewhere));
    QCOMPARE(commandsUpToMarker("INTEG:TIM"), commands);
    // Checked with a wait, since the final time may depend on an answer that is still on its way.
    QTRY_COMPARE_WITH_TIMEOUT(integ->integTime(), kept, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(time(), shown, 10000);
    sim->setConfigAlways(false);
}

bool TestEntryFields::openAndEscapeOwnMenu(QLineEdit* edit)
{
    const QPoint at = edit->rect().center();
    QTest::mousePress(edit, Qt::RightButton, {}, at);
    // The event that opens the menu is sent by hand between press and release, at the same point
    // as the click.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
    QApplication::sendEvent(edit, &menuEvent);
    QTest::mouseRelease(edit, Qt::RightButton, {}, at);
    QWidget* menu = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                menu = QApplication::activePopupWidget();
                // Accepts only a popup whose parent is the field itself, so another open popup is
                // not taken for its menu.
                return menu && menu->parentWidget() == edit;
            },
            10000))
        return false;
    QTest::keyClick(menu, Qt::Key_Escape);
    // The edit goes on only once the popup is gone and the field has the focus back. Otherwise the
    // step that ends the edit would start from the wrong widget.
    return QTest::qWaitFor([edit] { return !QApplication::activePopupWidget() && edit->hasFocus(); }, 10000);
}

// Types like a person, slower than the instrument answers: before each key
// and after the last, two more configuration blocks have been handled, and
// the field still shows exactly what has been typed, with the focus.
bool TestEntryFields::typeKeyByKey(QLineEdit* edit, const QString& text)
{
    // Counts the configuration blocks the program has handled, not those the simulator has sent.
    QSignalSpy blocks(m_live->tesmond()->dataUpdater(), &DataUpdater::configUpdated);
    auto twoBlocksLater = [&blocks] {
        // Counts from the moment of the call: with 5 blocks seen it waits for the seventh. One
        // block may already have been under way when the key was pressed, but the second one
        // follows it.
        const int target = blocks.count() + 2;
        return QTest::qWaitFor([&] { return blocks.count() >= target; }, 10000);
    };
    if (!clickInto(edit))
        return false;
    QString typed;
    // Step 0 is Backspace, which must empty the field in one go, so clickInto() has to leave the
    // old text selected. For "45" the field has to show nothing, then 4, then 45. An empty text
    // ends after step 0.
    for (int i = 0; i <= text.size(); ++i) {
        if (i == 0)
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClick(edit, text.at(i - 1).toLatin1());
        typed = text.left(i);
        if (!twoBlocksLater())
            return false;
        // A refill under the user's hands shows up at the key where it happens, and the warning
        // names the text typed so far.
        if (edit->text() != typed || !edit->hasFocus()) {
            qWarning() << "after" << typed << "the field shows" << edit->text() << "focus" << edit->hasFocus();
            return false;
        }
    }
    return true;
}

// Runs one table row: connect, show and prepare the page, check the starting text, empty the log,
// type, end the edit, then compare commands, kept value and shown text. The log must be emptied
// after the preparation, because the set-ups send commands of their own.
void TestEntryFields::editRow(Gesture gesture)
{
    QFETCH(QString, model);
    QFETCH(QString, module);
    QFETCH(QString, setup);
    QFETCH(QString, path);
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(int, leave);
    QFETCH(QByteArray, prefix);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QString, probe);
    QFETCH(QString, kept);
    QFETCH(QString, shown);

    QVERIFY(connectTo(model));
    // The offscreen platform leaves no window active once a menu has
    // closed: a person's window stays active.
    if (!m_window->isActiveWindow()) {
        QApplication::setActiveWindow(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }
    QWidget* page = showPage(module);
    QVERIFY(page);
    // A page that waits for the instrument's answer to the row before takes
    // no clicks.
    QTRY_VERIFY(page->isEnabled());
    prepare(setup, page);
    // A failed check inside prepare() returns only from there, so the row has to be ended here.
    if (QTest::currentTestFailed())
        return;
    QLineEdit* edit = field(page, path);
    QVERIFY2(edit, qPrintable(path));
    bringForward(edit);
    // Describes the field and all its parents for the failure message, each as name, visible and
    // enabled: "ct1:10" is visible but disabled. It shows which level keeps the field out of
    // reach.
    auto where = [edit] {
        QStringList chain;
        for (QWidget* w = edit; w; w = w->parentWidget())
            chain << QStringLiteral("%1:%2%3").arg(w->objectName()).arg(w->isVisible()).arg(w->isEnabled());
        return chain.join(QLatin1Char(' '));
    };
    QTRY_VERIFY2(edit->isVisible() && edit->isEnabled(), qPrintable(where()));
    // Asked again, because the set-up may have sent something the page is waiting for.
    QTRY_VERIFY(page->isEnabled());
    if (before == QLatin1String("*"))
        before = edit->text();
    QCOMPARE(edit->text(), before);
    bool number = false;
    // Turns a shown number into the form stored() returns: "300.000" becomes 300 and then "300". A
    // text that is no number, such as a file name, is kept as it stands.
    const double beforeValue = before.toDouble(&number);
    if (kept == QLatin1String("=before"))
        kept = number ? QString::number(beforeValue) : before;
    if (shown == QLatin1String("=before"))
        shown = before;

    // Whatever the set-up sent has arrived before the edit begins.
    m_live->sim()->clearRecords();
    // Returns once everything sent so far has arrived. The clearing after it is needed too, or the
    // marker from this call would end the wait after the edit too early.
    commandsUpToMarker(QByteArray());
    m_live->sim()->clearRecords();

    if (gesture == KeyByKey) {
        QVERIFY(typeKeyByKey(edit, typed));
    } else {
        QVERIFY(retype(edit, typed));
        if (gesture == ThroughOwnMenu)
            QVERIFY(openAndEscapeOwnMenu(edit));
    }
    // Until the edit ends the field must show the raw text, even when it is empty or out of range.
    // Correcting it is part of leaving the field.
    QCOMPARE(edit->text(), typed);
    QVERIFY(fieldedit::leave(edit, leave, m_elsewhere));

    // Called after the edit has ended, so the marker follows every command the edit sent.
    const QList<QByteArray> got = commandsUpToMarker(prefix);
    // The filtered list hides commands that begin differently. The whole log shows whether a
    // command was missing or just came in another form.
    if (got != commands)
        qWarning() << "everything the instrument received:" << m_live->sim()->commands();
    QCOMPARE(got, commands);
    // The commands come first and the program's value second, so a failure tells whether the edit
    // went wrong on its way out or on the way into the program.
    QCOMPARE(stored(probe), kept);
    QCOMPARE(edit->text(), shown);
}

TESMOND_TEST_MAIN(TestEntryFields)
#include "tst_entryfields_e2e.moc"
