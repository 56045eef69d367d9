#include "support/paintcounter.h"
#include "support/testenv.h"

#include "controls/adaptivetableview.h"
#include "controls/com_tabbar.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "views/numeric/customdatamodel.h"
#include "views/numeric/datanumericallmodel.h"
#include "views/numeric/gmodeldatanumericharm.h"
#include "views/numeric/numericcustomtable.h"
#include "views/numeric/numericmainwidget.h"
#include "views/numeric/numericmodule.h"
#include "views/numeric/numericsettingswidget.h"
#include "views/numeric/numericworker.h"
#include "views/numeric/winnumeric_itemall.h"
#include "views/numeric/winnumeric_itemharmonicdouble.h"

#include "numerictestsupport.h"
#include "ui_numericsettingswidget.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTranslator>

using namespace NumericTest;

// The numeric module as the application builds it: one process-wide worker,
// the main widget and the settings page wired together.
class TestNumericModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storedValuesReachTheWidgets();
    void rightClickPreparesSettingsFirst();
    void closeRequestIgnored();
    void pageSwitchFollowsTheWorker_data();
    void pageSwitchFollowsTheWorker();
    void integrationStartShowsLastAllItemsPage();
    void factoryResetReturnsToFirstPages();
    void firstFrameReachesEveryPage();
    void languageSwitchRetitles();
    void shownPageRepaintsEachFrame_data();
    void shownPageRepaintsEachFrame();
    void opaqueTablesKeepThePixels_data() { shownPageRepaintsEachFrame_data(); }
    void opaqueTablesKeepThePixels();

private:
    QBuffer m_buffer;
    NumericModule* m_module = nullptr;

    QByteArray take()
    {
        const QByteArray bytes = m_buffer.data();
        m_buffer.buffer().clear();
        m_buffer.seek(0);
        return bytes;
    }
    NumericMainWidget* mainWidget() const { return m_module->numericMainWidget(); }
    NumericSettingsWidget* settings() const { return m_module->numericSettingsWidget(); }
    // Picks the page (custom, all items, harmonics) on the settings page and
    // shows the view.
    NumericMainWidget* showPage(int page)
    {
        QRadioButton* radios[] = {settings()->form()->radioCustom, settings()->form()->radioAll,
                                  settings()->form()->radioHarmonic};
        radios[page]->click();
        take();
        NumericMainWidget* view = mainWidget();
        view->resize(900, 600);
        view->show();
        return view;
    }
};

void TestNumericModule::initTestCase()
{
    TestEnv::clearSettings();
    Settings::setValue(QStringLiteral("NumericWorker/allCount"), 7);
    m_buffer.open(QIODevice::ReadWrite);
    NumericWorker::instance()->setScpiDevice(&m_buffer);
}

void TestNumericModule::init()
{
    PowerAnalyzer* pa = PowerAnalyzer::instance();
    connectAs(*pa, QStringLiteral("Dulmeth"), 0x7, "[LEDKEY]\nWiringMethod=4\n[SYS]\nHA=1\n");
    if (!m_module) {
        m_module = new NumericModule();
        NumericWorker::instance()->setPowerAnalyzer(pa);
    }
    NumericWorker::instance()->onSettingsUpdated();
    NumericWorker::instance()->onDataUpdated(1);
    take();
}

void TestNumericModule::cleanup() {}

void TestNumericModule::storedValuesReachTheWidgets()
{
    QCOMPARE(NumericWorker::instance()->objectName(), QStringLiteral("NumericWorker"));
    QCOMPARE(NumericWorker::instance()->allHarmonicCount(), 7);
    QCOMPARE(settings()->form()->harmonicAllsetting->text(), QStringLiteral("7"));
    QCOMPARE(mainWidget()->allItemsPage()->model()->harmonicOrder(), 7);
    QCOMPARE(m_module->mainWidget(), static_cast<QWidget*>(mainWidget()));
    QCOMPARE(m_module->settingsWidget(), static_cast<QWidget*>(settings()));
    QCOMPARE(m_module->worker(), static_cast<Worker*>(NumericWorker::instance()));
}

void TestNumericModule::rightClickPreparesSettingsFirst()
{
    QStringList order;
    auto a = connect(mainWidget(), &NumericMainWidget::numericSettingsShow, [&] { order << "prepare"; });
    auto b = connect(m_module, QOverload<QWidget*>::of(&Module::showSettingsWidget), [&](QWidget* widget) {
        QCOMPARE(widget, static_cast<QWidget*>(settings()));
        order << "show";
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5));
    QCoreApplication::sendEvent(mainWidget(), &event);
    disconnect(a);
    disconnect(b);
    QCOMPARE(order, (QStringList{"prepare", "show"}));
}

void TestNumericModule::closeRequestIgnored()
{
    mainWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWidget()));
    QVERIFY(!mainWidget()->close());
    QVERIFY(mainWidget()->isVisible());
    mainWidget()->hide();
}

void TestNumericModule::pageSwitchFollowsTheWorker_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QByteArray>("commands");
    QTest::newRow("custom") << 0 << 0 << QByteArray("DISPlay:MODE numeric \n:DISPlay:NUMeric:CUSTom:PAGE 1;");
    QTest::newRow("all items") << 1 << 1
                               << QByteArray("DISPlay:MODE allItem \n:DISPlay:NUMeric:ALLITEM:PAGE 1;");
    QTest::newRow("harmonics") << 2 << 2
                               << QByteArray("DISPlay:MODE HARMonic \n:DISPlay:HARMonics:SINGLE1 -1,1\n");
}

void TestNumericModule::pageSwitchFollowsTheWorker()
{
    QFETCH(int, page);
    QFETCH(int, shown);
    QFETCH(QByteArray, commands);
    QRadioButton* radios[] = {settings()->form()->radioCustom, settings()->form()->radioAll,
                              settings()->form()->radioHarmonic};
    radios[page]->click();
    QCOMPARE(mainWidget()->currentPage(), shown);
    QVERIFY(take().startsWith(commands.left(commands.indexOf('\n') + 1)));
    // An unknown page repaints and leaves the page.
    mainWidget()->onNumericPageChanged(static_cast<NumericWorker::NumericPage>(3));
    QCOMPARE(mainWidget()->currentPage(), shown);
}

void TestNumericModule::integrationStartShowsLastAllItemsPage()
{
    settings()->form()->radioCustom->click();
    take();
    emit PowerAnalyzer::instance()->integStatusChanged(QStringLiteral("Running"));
    WinNumeric_itemAll* all = mainWidget()->allItemsPage();
    QCOMPARE(all->tabBar()->pageCount(), 7);
    QCOMPARE(all->currentPage(), 7);
    QCOMPARE(mainWidget()->currentPage(), 1);
    QVERIFY(settings()->form()->radioAll->isChecked());
    QCOMPARE(NumericWorker::instance()->numericPage(), NumericWorker::AllItemPage);
    const QByteArray sent = take();
    QVERIFY(sent.startsWith(":DISPlay:NUMeric:ALLITEM:PAGE 7;DISPlay:MODE allItem \n"));
}

void TestNumericModule::factoryResetReturnsToFirstPages()
{
    mainWidget()->customPage()->setCurrentPage(3);
    mainWidget()->allItemsPage()->setCurrentPage(4);
    mainWidget()->harmonicPage()->setCurrentPage(2);
    take();
    Settings::resetAll();
    QCOMPARE(mainWidget()->customPage()->currentPage(), 1);
    QCOMPARE(mainWidget()->allItemsPage()->currentPage(), 1);
    QCOMPARE(mainWidget()->harmonicPage()->stdBar()->pageButton(1)->isChecked(), true);
    QCOMPARE(mainWidget()->harmonicPage()->doubleBar()->pageButton(1)->isChecked(), true);
    const QByteArray sent = take();
    QVERIFY(sent.contains(":DISPlay:NUMeric:CUSTom:PAGE 1;"));
    QVERIFY(sent.contains(":DISPlay:NUMeric:ALLITEM:PAGE 1;"));
    QCOMPARE(NumericWorker::instance()->allHarmonicCount(), 1);
    QCOMPARE(settings()->form()->harmonicAllsetting->text(), QStringLiteral("1"));
}

void TestNumericModule::firstFrameReachesEveryPage()
{
    // Dulmeth, three elements, wiring 3P4W: four standard pages, three list
    // pages, Σ last in the element lists.
    WinNumeric_itemHarmonicDouble* harmonics = mainWidget()->harmonicPage();
    QCOMPARE(harmonics->stdBar()->pageCount(), 4);
    QCOMPARE(harmonics->doubleBar()->pageCount(), 3);
    QCOMPARE(settings()->form()->harmonic1->itemText(3), QString::fromUtf8("\u03a3"));
    // The custom page's cell press selects the item to edit.
    NumericWorker::instance()->item16()[6] = PABasicItem::BasicItemInfo(2, 12, 1);
    NumericCustomTable* custom = mainWidget()->customPage();
    custom->setItem16Index(custom->model()->index(3, 1));
    QCOMPARE(settings()->itemIndex(), 6);
    QCOMPARE(settings()->form()->customChannel->currentText(), QStringLiteral("Element3"));
}

void TestNumericModule::languageSwitchRetitles()
{
    QTranslator translator;
    QVERIFY(translator.load(TestEnv::binaryDir() + QStringLiteral("/resources/qm/zh_CN.qm")));
    QCoreApplication::installTranslator(&translator);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    const QAbstractItemModel* all = mainWidget()->allItemsPage()->model();
    const QAbstractItemModel* list = mainWidget()->harmonicPage()->doubleModel(0);
    QCOMPARE(mainWidget()->windowTitle(), QString::fromUtf8("数值"));
    QCOMPARE(all->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf8("项目"));
    QCOMPARE(list->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf8("次数"));
    QCOMPARE(settings()->form()->radioAll->text(), QString::fromUtf8("全部"));
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(mainWidget()->windowTitle(), QStringLiteral("Numeric"));
    QCOMPARE(settings()->form()->radioAll->text(), QStringLiteral("All"));
}

void TestNumericModule::shownPageRepaintsEachFrame_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("custom") << 0;
    QTest::newRow("all items") << 1;
    QTest::newRow("harmonics") << 2;
}

void TestNumericModule::shownPageRepaintsEachFrame()
{
    // The cells read the measured values when painted: every frame must
    // repaint the tables of the shown page, and nothing else asks for it.
    QFETCH(int, page);
    NumericMainWidget* view = showPage(page);
    QVERIFY(QTest::qWaitForWindowExposed(view));
    PaintCounter counter;
    int tables = 0;
    for (QTableView* table : view->findChildren<QTableView*>()) {
        if (table->isVisible()) {
            counter.watch(table->viewport());
            ++tables;
        }
    }
    QVERIFY(tables > 0);
    QVERIFY(counter.waitForQuiet());

    NumericWorker::instance()->onDataUpdated(2);
    QTRY_VERIFY(counter.count >= tables);
    view->hide();
}

void TestNumericModule::opaqueTablesKeepThePixels()
{
    // The tables paint their own background so that the page beneath them
    // is left out of their repaints; the page looks the same as when Qt
    // painted what lies beneath.
    QFETCH(int, page);
    NumericMainWidget* view = showPage(page);
    QVERIFY(QTest::qWaitForWindowExposed(view));
    const QList<AdaptiveTableView*> tables = view->findChildren<AdaptiveTableView*>();
    QVERIFY(!tables.isEmpty());
    for (AdaptiveTableView* table : tables)
        QVERIFY(table->hasOpaqueBackground());
    const QImage opaque = view->grab().toImage();
    for (AdaptiveTableView* table : tables)
        table->setOpaqueBackground(false);
    const QImage beneath = view->grab().toImage();
    for (AdaptiveTableView* table : tables)
        table->setOpaqueBackground(true);
    view->hide();
    QCOMPARE(opaque, beneath);
}

TESMOND_TEST_MAIN(TestNumericModule)
#include "tst_numericmodule.moc"
