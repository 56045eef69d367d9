/*
 * Drives a real main window through its buttons and its worker's signals, then checks which views
 * it shows, which it remembers for multi mode, and how the settings pop-up opens and closes. Test
 * modules join the worker under the names the window looks for. A test builds a fresh window,
 * prepares those modules, clicks through its data row and compares the window's answers with the
 * row. Entered and exited signals go to a shared log, emptied before each row and checked against
 * the shown modules. View clicks need prepare() first, since it adds and records the modules and
 * enables the tool bar.
 */
#include "support/testenv.h"
#include "support/windowtest.h"

#include "controls/abstractmessagebox.h"
#include "controls/splitterwidget.h"
#include "core/module.h"
#include "core/tesmond.h"
#include "files/fileexplorer.h"
#include "shell/connectionwidget.h"
#include "shell/frametitlebar.h"
#include "shell/mainwindow.h"
#include "shell/menuwidget.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace {

// A view's main widget: modules connect to its settings request.
class ViewWidget : public QWidget
{
    Q_OBJECT
signals:
    // The pop-up test emits this itself to play a view that asks for its own settings, with no
    // button involved.
    void showSettingsWidget();
};

// A stand-in view or setup page that the tests add to the worker.
class PageModule : public Module
{
    Q_OBJECT
public:
    using Module::Module;
    using Module::setSettingsWidget;
};

// The position is the view's number in all the data rows, and both arrays must keep the same
// order: number 2 is trendModule here and trendBtn below. addView() also stores it as
// mainViewIndex.
const char* const kViewNames[] = {"numericModule", "waveModule", "trendModule", "vectorModule", "barModule"};
const char* const kViewButtons[] = {"numericBtn", "waveBtn", "trendBtn", "vectorBtn", "barBtn"};

} // namespace

// The view grid and the settings pop-up of the main window without a link:
// single and multi mode, the four-view limit, the first data frame, the
// integration start, and the pop-up pages.
class TestMainWindowViews : public QObject
{
    Q_OBJECT

    // Every module's entered/exited, in order: "+name" and "-name".
    QStringList log;

    // Looks a widget up by type and object name. A missing one ends the whole test program through
    // qFatal, so callers use the result without a null check; renaming a widget in the window
    // means renaming it here too.
    template <typename T = QWidget> static T* child(QWidget& w, const QString& name)
    {
        T* found = w.findChild<T*>(name);
        if (!found)
            qFatal("no child %s", qPrintable(name));
        return found;
    }
    static QPushButton* viewButton(MainWindow& w, int id)
    {
        return child<QPushButton>(w, QLatin1String(kViewButtons[id]));
    }
    // The grid is page 0 of the stacked widget. The cast gives null if that page ever becomes
    // another type, and verifyGrid() would then dereference null.
    static SplitterWidget* grid(MainWindow& w)
    {
        return qobject_cast<SplitterWidget*>(
            child<QStackedWidget>(w, QStringLiteral("stackedWidget"))->widget(0));
    }
    // Walks the numbers upwards, so the result is always ascending, whatever the order of the
    // clicks. Tests that expect a showing order such as 1, 2, 0 have to sort it before comparing
    // with this list.
    static QList<int> checkedViews(MainWindow& w)
    {
        QList<int> ids;
        for (int id = 0; id < 5; ++id) {
            if (viewButton(w, id)->isChecked())
                ids << id;
        }
        return ids;
    }
    // Keeps the order of the numbers, because the result is compared with shownModuleNames(),
    // where the showing order counts.
    static QStringList names(const QList<int>& ids)
    {
        QStringList list;
        for (int id : ids)
            list << QLatin1String(kViewNames[id]);
        return list;
    }

    // The name is copied into the lambdas when the connection is made, so the module must already
    // have its final object name; a later rename would not reach the log.
    void record(Module* m)
    {
        const QString name = m->objectName();
        connect(m, &Module::entered, this, [this, name] { log << QLatin1Char('+') + name; });
        connect(m, &Module::exited, this, [this, name] { log << QLatin1Char('-') + name; });
    }

    // A module of the worker's own with this name is renamed out of the way,
    // so that the window finds the test's module (or none) by the name.
    static void hideExisting(MainWindow& w, const QString& name)
    {
        // A loop, because several modules could carry the name. Each rename takes one out of the
        // lookup, and the loop ends when the worker finds none.
        while (Module* m = w.worker()->findModule(name))
            m->setObjectName(name + QStringLiteral(".hidden"));
    }

    PageModule* addView(MainWindow& w, const QString& name, int index)
    {
        // Has to run before the new module is added, or it would rename that one as well.
        hideExisting(w, name);
        auto* m = new PageModule;
        m->setObjectName(name);
        auto* view = new ViewWidget;
        view->setObjectName(name + QStringLiteral("View"));
        m->setMainWidget(view);
        m->setProperty("mainViewIndex", index);
        auto* settings = new QWidget;
        settings->setWindowTitle(name + QStringLiteral(" settings"));
        m->setSettingsWidget(settings);
        // The name, main widget, view number and settings are all set by now, so whatever reacts
        // to the adding meets a complete module.
        w.worker()->addModule(m);
        record(m);
        return m;
    }

    // Adds a module with a settings page only. It has no main widget and is not recorded, so it
    // never appears in the log that verifyAlternation() reads. The title matters: the pop-up is
    // expected to take it over.
    PageModule* addPage(MainWindow& w, const QString& name, const QString& title)
    {
        hideExisting(w, name);
        auto* m = new PageModule;
        m->setObjectName(name);
        auto* page = new QWidget;
        page->setObjectName(name + QStringLiteral("Page"));
        page->setWindowTitle(title);
        m->setSettingsWidget(page);
        w.worker()->addModule(m);
        return m;
    }

    // The four views besides the worker's numeric view, the view buttons
    // usable as on a live link.
    void prepare(MainWindow& w, bool withWave = true)
    {
        // The numeric view is the worker's own module and is only recorded, not replaced; that is
        // why the loop starts at 1.
        record(w.worker()->findModule(QStringLiteral("numericModule")));
        for (int id = 1; id < 5; ++id) {
            // Without wave, the worker's own module of that name is hidden and nothing takes its
            // place, so a lookup of waveModule finds nothing.
            if (id == 1 && !withWave)
                hideExisting(w, QLatin1String(kViewNames[id]));
            else
                addView(w, QLatin1String(kViewNames[id]), id);
        }
        // click() does nothing on a disabled button, and a disabled parent disables its children.
        // Without this line the clicks of the tests would be lost silently.
        child(w, QStringLiteral("horToolBar"))->setEnabled(true);
    }

    // In multi mode a click toggles a view, so a number listed twice asks for two opposite
    // changes. In single mode the second click meets a view that is already shown.
    static void clickAll(MainWindow& w, const QList<int>& ids)
    {
        for (int id : ids)
            viewButton(w, id)->click();
    }

    // To be called from single mode only: the button toggles, so a click in multi mode would leave
    // it and fail the checks. A failed check here returns from this helper, not from the calling
    // test.
    static void enterMultiMode(MainWindow& w)
    {
        auto* combine = child<QPushButton>(w, QStringLiteral("combineBtn"));
        combine->click();
        QVERIFY(combine->isChecked());
        QVERIFY(w.isMultiMode());
    }

    // Each module's entered and exited alternate, entered first, and the
    // modules shown now are the ones last entered.
    void verifyAlternation(MainWindow& w)
    {
        // Holds whether each module is inside at this point of the log. value() gives false for a
        // name not seen yet, so a log that begins with an exit fails at once. With "+waveModule
        // -waveModule +trendModule", wave goes true then false, trend ends true, and only trend
        // may be shown.
        QHash<QString, bool> in;
        for (const QString& event : qAsConst(log)) {
            const QString name = event.mid(1);
            const bool entering = event.startsWith(QLatin1Char('+'));
            QVERIFY2(in.value(name) != entering, qPrintable(log.join(QLatin1Char(' '))));
            in[name] = entering;
        }
        QStringList inside;
        for (auto it = in.cbegin(); it != in.cend(); ++it) {
            if (it.value())
                inside << it.key();
        }
        QStringList shown = w.shownModuleNames();
        // The hash has no useful order, so both lists are sorted. The showing order is checked
        // separately by the tests that care about it.
        inside.sort();
        shown.sort();
        QCOMPARE(inside, shown);
    }

    // The grid shows exactly the main widgets of the shown modules.
    static void verifyGrid(MainWindow& w)
    {
        // A set, because the position in the grid is not compared here. With no module shown both
        // sizes are 0, which is how the link loss test checks for an empty grid.
        QSet<QWidget*> expected;
        for (const QString& name : w.shownModuleNames())
            expected << w.worker()->findModule(name)->mainWidget();
        const QList<QWidget*> shown = grid(w)->widgets();
        QCOMPARE(shown.size(), expected.size());
        for (QWidget* widget : shown)
            QVERIFY(expected.contains(widget));
    }

private slots:
    void init()
    {
        // QtTest runs this before each data row on the same test object, so without the clearing
        // the log would still hold the events of the previous row.
        WindowTest::begin();
        log.clear();
    }

    // Runs after each row, also after a failed one. The window is a local of the test function and
    // is gone by then.
    void cleanup() { WindowTest::end(); }

    // ----- single mode -----

    void singleModeShowsOneView_data()
    {
        // Each row needs at least one click, since the test takes the last one as the view that
        // must remain. The events also fix the order: the old view leaves before the new one
        // enters.
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("wave") << QList<int>{1} << QStringList{"+waveModule"};
        QTest::newRow("numeric, then wave")
            << QList<int>{0, 1} << QStringList{"+numericModule", "-numericModule", "+waveModule"};
        QTest::newRow("the shown view again changes nothing")
            << QList<int>{1, 1} << QStringList{"+waveModule"};
        QTest::newRow("through all five and back")
            << QList<int>{1, 2, 3, 4, 0}
            << QStringList{"+waveModule",   "-waveModule", "+trendModule", "-trendModule",  "+vectorModule",
                           "-vectorModule", "+barModule",  "-barModule",   "+numericModule"};
        // Trend, vector, trend give five events; the fourth click meets trend already shown and
        // adds none.
        QTest::newRow("back and forth")
            << QList<int>{2, 3, 2, 2}
            << QStringList{"+trendModule", "-trendModule", "+vectorModule", "-vectorModule", "+trendModule"};
    }

    void singleModeShowsOneView()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QStringList, events);
        MainWindow w;
        prepare(w);
        clickAll(w, clicks);
        QCOMPARE(w.shownModuleNames(), names({clicks.last()}));
        QCOMPARE(checkedViews(w), QList<int>{clicks.last()});
        QCOMPARE(log, events);
        verifyGrid(w);
        QVERIFY(!w.isMultiMode());
        // Changing views in single mode must not raise any prompt, however many views are clicked
        // in turn.
        QCOMPARE(AbstractMessageBox::shownBoxes().size(), 0);
        // Single mode never changes the views remembered for multi mode.
        QCOMPARE(w.rememberedViews(), (QList<int>{0, 1, 2}));
    }

    // ----- multi mode -----

    void multiModeUpToFourViews_data()
    {
        // The starting point in multi mode is 0, 1, 2 whatever was shown before. From there each
        // click adds a view at the end, takes one away, or is refused: a fifth view with a message
        // box, removing the last view without one.
        QTest::addColumn<QList<int>>("before"); // clicks in single mode
        QTest::addColumn<QList<int>>("clicks"); // in multi mode
        QTest::addColumn<QList<int>>("shown");  // in showing order
        QTest::addColumn<QList<int>>("remembered");
        QTest::addColumn<int>("refused");
        QTest::newRow("entering shows 0, 1, 2")
            << QList<int>{} << QList<int>{} << QList<int>{0, 1, 2} << QList<int>{0, 1, 2} << 0;
        QTest::newRow("entering from wave alone")
            << QList<int>{1} << QList<int>{} << QList<int>{0, 1, 2} << QList<int>{0, 1, 2} << 0;
        QTest::newRow("a fourth, and the fifth refused")
            << QList<int>{} << QList<int>{3, 4} << QList<int>{0, 1, 2, 3} << QList<int>{0, 1, 2, 3} << 1;
        // View 4 fills the grid, then 3 is refused twice. Two refusals also show that the button
        // springs back: had it stayed checked, the second click would have unchecked it instead of
        // asking again.
        QTest::newRow("the fifth refused twice")
            << QList<int>{} << QList<int>{4, 3, 3} << QList<int>{0, 1, 2, 4} << QList<int>{0, 1, 2, 4} << 2;
        QTest::newRow("unchecking down to the last")
            << QList<int>{} << QList<int>{0, 1, 2} << QList<int>{2} << QList<int>{2} << 0;
        // Views 2 and 0 go, which leaves 1. The next two clicks on 1 would empty the grid, so both
        // leave it shown and checked, with no message box.
        QTest::newRow("the last stays however often")
            << QList<int>{} << QList<int>{2, 0, 1, 1} << QList<int>{1} << QList<int>{1} << 0;
        // Removing 0 leaves 1, 2; adding 3 and 4 then makes exactly four, so nothing is refused.
        QTest::newRow("room made for a fifth")
            << QList<int>{} << QList<int>{0, 3, 4} << QList<int>{1, 2, 3, 4} << QList<int>{1, 2, 3, 4} << 0;
        // The first click leaves 0, 2 and the second puts 1 at the end, not back in its old place.
        // The remembered list follows the same order.
        QTest::newRow("unchecked and checked again")
            << QList<int>{} << QList<int>{1, 1} << QList<int>{0, 2, 1} << QList<int>{0, 2, 1} << 0;
    }

    void multiModeUpToFourViews()
    {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, clicks);
        QFETCH(QList<int>, shown);
        QFETCH(QList<int>, remembered);
        QFETCH(int, refused);
        MainWindow w;
        prepare(w);
        clickAll(w, before);
        enterMultiMode(w);
        clickAll(w, clicks);

        QCOMPARE(w.shownModuleNames(), names(shown));
        // checkedViews() is ascending while the row gives the showing order, for example 0, 2, 1,
        // so a sorted copy is compared.
        QList<int> sorted = shown;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(checkedViews(w), sorted);
        QCOMPARE(w.rememberedViews(), remembered);
        verifyGrid(w);
        verifyAlternation(w);
        const auto boxes = AbstractMessageBox::shownBoxes();
        // Read before multi mode is left, so the count covers the entering and the row's clicks.
        QCOMPARE(boxes.size(), refused);
        for (const auto& box : boxes) {
            QCOMPARE(box.title, QStringLiteral("Prompt"));
            QCOMPARE(box.text, QStringLiteral("Can not show more than 4 views!"));
            QVERIFY(!box.question);
        }

        // Leaving shows the numeric view alone and keeps what was chosen for
        // the next time.
        child<QPushButton>(w, QStringLiteral("combineBtn"))->click();
        QVERIFY(!w.isMultiMode());
        QVERIFY(!child<QPushButton>(w, QStringLiteral("combineBtn"))->isChecked());
        QCOMPARE(w.shownModuleNames(), QStringList{"numericModule"});
        QCOMPARE(checkedViews(w), QList<int>{0});
        QCOMPARE(w.rememberedViews(), remembered);
        verifyGrid(w);
        verifyAlternation(w);
        // The group is exclusive again: a click switches the single view.
        viewButton(w, 2)->click();
        QCOMPARE(checkedViews(w), QList<int>{2});
        QCOMPARE(w.shownModuleNames(), QStringList{"trendModule"});

        // Coming back shows the remembered views again.
        enterMultiMode(w);
        // The single-mode click on trend in between must not have touched the remembered list, and
        // the views must come back in its order, not in that of their numbers.
        QCOMPARE(w.shownModuleNames(), names(remembered));
        verifyGrid(w);
        verifyAlternation(w);
    }

    // ----- the file manager page -----

    void fileManagerLightsNoViewButton_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QList<int>>("before"); // clicks before the file manager
        QTest::addColumn<int>("back");          // the view button clicked after it
        QTest::addColumn<QList<int>>("shown");  // sorted
        QTest::newRow("single, back through another view") << false << QList<int>{1} << 3 << QList<int>{3};
        QTest::newRow("single, back through the shown view") << false << QList<int>{1} << 1 << QList<int>{1};
        // The first view click after the file manager only brings the grid back in multi mode.
        // View 4 is not added here, and in the next row view 1 is not taken away. In single mode
        // the same click does switch the view.
        QTest::newRow("multi, a view not shown") << true << QList<int>{} << 4 << QList<int>{0, 1, 2};
        QTest::newRow("multi, a shown view") << true << QList<int>{3} << 1 << QList<int>{0, 1, 2, 3};
    }

    void fileManagerLightsNoViewButton()
    {
        QFETCH(bool, multi);
        QFETCH(QList<int>, before);
        QFETCH(int, back);
        QFETCH(QList<int>, shown);
        MainWindow w;
        prepare(w);
        if (multi)
            enterMultiMode(w);
        clickAll(w, before);
        const QStringList shownBefore = w.shownModuleNames();

        auto* fileBtn = child<QPushButton>(w, QStringLiteral("fileBtn"));
        // Enabled by hand, because a disabled button would ignore the click below.
        fileBtn->setEnabled(true);
        fileBtn->click();
        auto* stack = child<QStackedWidget>(w, QStringLiteral("stackedWidget"));
        // The cast gives both sides of the comparison the same pointer type.
        QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(w.fileManager()));
        QCOMPARE(checkedViews(w), QList<int>{});
        // The grid is only covered: its modules are not left while the file manager is in front,
        // so the views can return without being entered again.
        QCOMPARE(w.shownModuleNames(), shownBefore);

        viewButton(w, back)->click();
        QCOMPARE(stack->currentIndex(), 0);
        QStringList now = w.shownModuleNames(), expected = names(shown);
        now.sort();
        expected.sort();
        QCOMPARE(now, expected);
        QCOMPARE(checkedViews(w), shown);
        verifyGrid(w);
        verifyAlternation(w);
        QCOMPARE(AbstractMessageBox::shownBoxes().size(), 0);
    }

    // ----- first data frame and initialisation -----

    void firstDataFrameShowsTheNumericView_data()
    {
        // The count is what the worker reports with its signal. Only 1 means the first frame and
        // brings the numeric view, also over another one; with 2 the trend view stays.
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("first frame after wave") << QList<int>{1} << 1 << QStringList{"numericModule"};
        QTest::newRow("first frame, nothing shown") << QList<int>{} << 1 << QStringList{"numericModule"};
        QTest::newRow("later frames keep the view") << QList<int>{2} << 2 << QStringList{"trendModule"};
    }

    void firstDataFrameShowsTheNumericView()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(int, count);
        QFETCH(QStringList, shown);
        MainWindow w;
        prepare(w);
        auto* stack = child<QStackedWidget>(w, QStringLiteral("stackedWidget"));
        // isHidden() tells whether the stack itself was hidden, whether or not the window is on
        // the screen.
        QVERIFY(stack->isHidden());
        clickAll(w, clicks);
        emit w.worker()->dataUpdated(count);
        QCOMPARE(w.shownModuleNames(), shown);
        // In the row with count 2 no first frame ever came, so the stack is still hidden although
        // a view was chosen.
        QCOMPARE(stack->isHidden(), count != 1);
        QCOMPARE(stack->currentIndex(), 0);
        verifyGrid(w);
        if (count == 1)
            QCOMPARE(checkedViews(w), QList<int>{0});
    }

    void initialisedReturnsToSingleMode_data()
    {
        // The rows leave multi mode from a full grid, from one without the numeric view, and start
        // once from single mode; all must end in the same state.
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QList<int>>("clicks");
        QTest::newRow("multi mode with four views") << true << QList<int>{3};
        QTest::newRow("multi mode, numeric unchecked") << true << QList<int>{0};
        QTest::newRow("single mode, trend shown") << false << QList<int>{2};
    }

    void initialisedReturnsToSingleMode()
    {
        QFETCH(bool, multi);
        QFETCH(QList<int>, clicks);
        MainWindow w;
        prepare(w);
        if (multi)
            enterMultiMode(w);
        clickAll(w, clicks);
        emit w.worker()->initialized();
        QVERIFY(!w.isMultiMode());
        QVERIFY(!child<QPushButton>(w, QStringLiteral("combineBtn"))->isChecked());
        QCOMPARE(w.shownModuleNames(), QStringList{"numericModule"});
        QCOMPARE(checkedViews(w), QList<int>{0});
        // Initialisation resets the remembered views, unlike leaving multi mode by the button,
        // which keeps them. With click 3 the list was 0, 1, 2, 3 and has to be 0, 1, 2 again.
        QCOMPARE(w.rememberedViews(), (QList<int>{0, 1, 2}));
        verifyGrid(w);
        verifyAlternation(w);
    }

    // ----- integration start forces the numeric view -----

    void integrationRunningBringsTheNumericView_data()
    {
        // In multi mode the numeric view is added when there is room. When four others fill the
        // grid, the window falls back to single mode instead of pushing one of them out.
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<bool>("multiAfter");
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<QList<int>>("remembered");
        QTest::newRow("single: wave replaced")
            << false << QList<int>{1} << false << QList<int>{0} << QList<int>{0, 1, 2};
        QTest::newRow("single: nothing shown yet")
            << false << QList<int>{} << false << QList<int>{0} << QList<int>{0, 1, 2};
        QTest::newRow("single: numeric already")
            << false << QList<int>{0} << false << QList<int>{0} << QList<int>{0, 1, 2};
        QTest::newRow("multi: grid kept")
            << true << QList<int>{} << true << QList<int>{0, 1, 2} << QList<int>{0, 1, 2};
        // The click removes 0 and leaves 1, 2. The start then adds 0 at the end, and the
        // remembered list changes with it.
        QTest::newRow("multi: numeric added")
            << true << QList<int>{0} << true << QList<int>{1, 2, 0} << QList<int>{1, 2, 0};
        // The clicks turn 0, 1, 2 into 1, 2, 3, 4, which leaves no room. Numeric is shown alone,
        // while the four views stay remembered for the next time in multi mode.
        QTest::newRow("multi: grid full, back to single")
            << true << QList<int>{0, 3, 4} << false << QList<int>{0} << QList<int>{1, 2, 3, 4};
    }

    void integrationRunningBringsTheNumericView()
    {
        QFETCH(bool, multi);
        QFETCH(QList<int>, clicks);
        QFETCH(bool, multiAfter);
        QFETCH(QList<int>, shown);
        QFETCH(QList<int>, remembered);
        MainWindow w;
        prepare(w);
        if (multi)
            enterMultiMode(w);
        clickAll(w, clicks);
        emit w.worker()->integStatusChanged(QStringLiteral("Running"));
        QCOMPARE(w.isMultiMode(), multiAfter);
        QCOMPARE(child<QPushButton>(w, QStringLiteral("combineBtn"))->isChecked(), multiAfter);
        QCOMPARE(w.shownModuleNames(), names(shown));
        QVERIFY(viewButton(w, 0)->isChecked());
        QList<int> sorted = shown;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(checkedViews(w), sorted);
        QCOMPARE(w.rememberedViews(), remembered);
        verifyGrid(w);
        verifyAlternation(w);
        // Running again changes nothing more.
        const QStringList events = log;
        // The log must stay as it is, so the numeric view may not even be left and entered again.
        emit w.worker()->integStatusChanged(QStringLiteral("Running"));
        QCOMPARE(log, events);
        QCOMPARE(w.rememberedViews(), remembered);
    }

    // ----- modules the worker does not know -----

    void unknownViewModule_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("boxes");
        // Trend is left before wave turns out to be missing, so nothing is shown afterwards.
        QTest::newRow("single mode") << false << QList<int>{2, 1} << QStringList() << 0;
        QTest::newRow("multi mode, entering")
            << true << QList<int>{} << QStringList{"numericModule", "trendModule"} << 0;
        // Entering skips wave without a box; clicking its button then raises one box and leaves
        // the button unchecked.
        QTest::newRow("multi mode, clicked")
            << true << QList<int>{1} << QStringList{"numericModule", "trendModule"} << 1;
    }

    void unknownViewModule()
    {
        QFETCH(bool, multi);
        QFETCH(QList<int>, clicks);
        QFETCH(QStringList, shown);
        QFETCH(int, boxes);
        MainWindow w;
        prepare(w, false);
        // Has to be set before the window looks for wave. It also demands the warning: QtTest
        // fails the row if the message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No such module:.*waveModule")));
        if (multi)
            enterMultiMode(w);
        clickAll(w, clicks);
        QCOMPARE(w.shownModuleNames(), shown);
        if (multi)
            QVERIFY(!viewButton(w, 1)->isChecked());
        QCOMPARE(AbstractMessageBox::shownBoxes().size(), boxes);
        verifyGrid(w);
        verifyAlternation(w);
    }

    // ----- the settings pop-up -----

    void settingsPagesOpenInThePopup_data()
    {
        QTest::addColumn<QString>("button"); // empty: the view's own request
        QTest::addColumn<QString>("module");
        QTest::newRow("integration") << "integSettingsBtn"
                                     << "integModule";
        QTest::newRow("storage") << "storeSettingsBtn"
                                 << "storeModule";
        QTest::newRow("measuring") << "measureBtn"
                                   << "rangeModule";
        QTest::newRow("system") << "settingsBtn"
                                << "sysSettingsModule";
        QTest::newRow("help") << "helpBtn"
                              << "helpModule";
        QTest::newRow("a view's own settings") << ""
                                               << "trendModule";
    }

    void settingsPagesOpenInThePopup()
    {
        QFETCH(QString, button);
        QFETCH(QString, module);
        MainWindow w;
        prepare(w);
        addPage(w, QStringLiteral("integModule"), QStringLiteral("Integration"));
        addPage(w, QStringLiteral("storeModule"), QStringLiteral("Storage"));
        addPage(w, QStringLiteral("rangeModule"), QStringLiteral("Measuring"));
        addPage(w, QStringLiteral("sysSettingsModule"), QStringLiteral("System"));
        // Looked up after the pages were added, so that it is the test's page. The help page is
        // the exception: it comes from the worker's own module, and only its title is set here.
        QWidget* page = w.worker()->findModule(module)->settingsWidget();
        QVERIFY(page);
        if (module == QLatin1String("helpModule"))
            page->setWindowTitle(QStringLiteral("Help"));
        const QString title = page->windowTitle();
        // Another page that asks to open while this one is shown.
        QWidget* other =
            w.worker()
                ->findModule(module == QLatin1String("storeModule") ? QStringLiteral("integModule")
                                                                    : QStringLiteral("storeModule"))
                ->settingsWidget();
        for (const char* name : {"measureBtn", "settingsBtn"})
            child(w, QLatin1String(name))->setEnabled(true);

        // The results are collected while the pop-up is open and checked after it has closed. A
        // failing check inside the lambda would return before reject() and leave the pop-up open.
        struct Seen
        {
            bool visible = false;
            bool modal = false;
            bool pageInside = false;
            QString windowTitle;
            QString barTitle;
            bool secondIgnored = false;
        } seen;
        QPointer<MenuWidget> popup;
        // The turn's context: where no pop-up waits for it, the turn must not
        // come once what it reaches has gone.
        QObject firstTurn;
        // Queued before the pop-up is opened, because the opening call does not return until the
        // pop-up closes. The turn runs in the pop-up's own event loop, looks around and ends it
        // with reject().
        QTimer::singleShot(0, &firstTurn, [&] {
            popup = w.settingsPopup();
            if (!popup)
                return;
            seen.visible = popup->isVisible();
            seen.modal = popup->isModal();
            QWidget* const shown = popup.data();
            // window() gives the top-level widget above the page, so this holds however deep in
            // the pop-up the page was placed.
            seen.pageInside = page->window() == shown && page->isVisible();
            seen.windowTitle = popup->windowTitle();
            seen.barTitle = popup->titleBar()->titleLabel->text();
            // A second page, by a button and by a view's request, while the
            // first is open: nothing happens.
            child<QPushButton>(w, module == QLatin1String("helpModule") ? QStringLiteral("settingsBtn")
                                                                        : QStringLiteral("helpBtn"))
                ->click();
            emit w.worker()->showSettingsWidget(other);
            // The first pop-up must still be the current one, visible and holding its page, and
            // the other page must not have moved into it.
            seen.secondIgnored = w.settingsPopup() == shown && shown->isVisible() &&
                                 other->window() != shown && page->window() == shown;
            popup->reject();
        });
        // Safety net: a pop-up left open would stall the test.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [&w] {
            if (w.settingsPopup())
                w.settingsPopup()->reject();
        });
        guard.start(10000);

        // No button name stands for the view's own request, sent from the main widget that
        // addView() gave the module.
        if (button.isEmpty()) {
            auto* view = qobject_cast<ViewWidget*>(w.worker()->findModule(module)->mainWidget());
            emit view->showSettingsWidget();
        } else {
            child<QPushButton>(w, button)->click();
        }
        // A single-shot timer is inactive once it has fired, so this proves that the turn above
        // closed the pop-up and not the guard after its 10 seconds.
        QVERIFY(guard.isActive());
        // The pop-up object outlives its closing; only its visibility changes, which is checked
        // further down.
        QVERIFY(popup);
        QVERIFY(seen.visible);
        QVERIFY(seen.modal);
        QVERIFY(seen.pageInside);
        QCOMPARE(seen.windowTitle, title);
        QCOMPARE(seen.barTitle, title);
        QVERIFY(seen.secondIgnored);
        // Closed: the page returns to the window, hidden, for the next time.
        QVERIFY(!popup->isVisible());
        // Reparenting has to be undone on closing, or the page would stay a child of the closed
        // pop-up and could not be opened from the window again in the same way.
        QCOMPARE(page->parentWidget(), static_cast<QWidget*>(&w));
        QVERIFY(page->isHidden());

        // The same page opens again once the first pop-up is closed.
        bool reopened = false;
        // The turn's context: where no pop-up waits for it, the turn must not
        // come once what it reaches has gone.
        QObject secondTurn;
        // Again queued first, since the signal below blocks until the pop-up is rejected.
        QTimer::singleShot(0, &secondTurn, [&] {
            reopened = w.settingsPopup() && w.settingsPopup()->isVisible() &&
                       page->window() == w.settingsPopup() && page->isVisible();
            if (w.settingsPopup())
                w.settingsPopup()->reject();
        });
        emit w.worker()->showSettingsWidget(page);
        QVERIFY(reopened);
        QCOMPARE(page->parentWidget(), static_cast<QWidget*>(&w));
    }

    // ----- link loss -----

    void linkLossEmptiesTheGrid_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QList<int>>("clicks");
        QTest::newRow("single, wave") << false << QList<int>{1};
        QTest::newRow("multi, four views") << true << QList<int>{3};
    }

    void linkLossEmptiesTheGrid()
    {
        QFETCH(bool, multi);
        QFETCH(QList<int>, clicks);
        MainWindow w;
        prepare(w);
        if (multi)
            enterMultiMode(w);
        clickAll(w, clicks);
        // The loss ends multi mode and must also send every shown module its exit, which
        // verifyAlternation() confirms: with nothing shown, no module may be left inside.
        emit w.worker()->disconnected();
        QVERIFY(!w.isMultiMode());
        QCOMPARE(w.shownModuleNames(), QStringList());
        // No view stays behind in the grid once its module has left.
        verifyGrid(w);
        verifyAlternation(w);
        // The next link starts from the numeric view; multi mode shows the
        // remembered views and nothing else.
        child(w, QStringLiteral("horToolBar"))->setEnabled(true);
        enterMultiMode(w);
        // Compared with what the window itself remembers, so the test demands only that the grid
        // and the remembered list agree, not which views they hold.
        QCOMPARE(w.shownModuleNames(), names(w.rememberedViews()));
        verifyGrid(w);
        verifyAlternation(w);
    }

    void popupEndsWithTheWindow()
    {
        // Declared outside the inner block, so it can still be asked after the window has gone. It
        // turns null by itself when the pop-up is destroyed.
        QPointer<MenuWidget> popup;
        {
            MainWindow w;
            // The turn's context: where no pop-up waits for it, the turn must not
            // come once what it reaches has gone.
            QObject firstTurn;
            QTimer::singleShot(0, &firstTurn, [&w] { w.settingsPopup()->reject(); });
            child<QPushButton>(w, QStringLiteral("helpBtn"))->click();
            popup = w.settingsPopup();
            // Rejected but still there, so the null pointer after the block comes from the end of
            // the window and not from the closing.
            QVERIFY(popup);
        }
        QVERIFY(popup.isNull());
    }

    void unknownSettingsModule()
    {
        MainWindow w;
        hideExisting(w, QStringLiteral("integModule"));
        child(w, QStringLiteral("horToolBar"))->setEnabled(true);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("No such module:.*integModule")));
        // No turn is queued to reject a pop-up, because none may open. The call has to return by
        // itself after the warning.
        child<QPushButton>(w, QStringLiteral("integSettingsBtn"))->click();
        // Either no pop-up has been created yet or it exists and is hidden; both count as not
        // open.
        QVERIFY(!w.settingsPopup() || !w.settingsPopup()->isVisible());
        // A null page asks for nothing either.
        emit w.worker()->showSettingsWidget(nullptr);
        QVERIFY(!w.settingsPopup() || !w.settingsPopup()->isVisible());
    }
};

// The .moc file has to be included below, because classes with Q_OBJECT are defined in this source
// file and not in a header.
TESMOND_TEST_MAIN(TestMainWindowViews)
#include "tst_mainwindow_views.moc"
