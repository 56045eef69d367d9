#include "support/liveinstrument.h"
#include "support/testenv.h"

#include "controls/abstractmessagebox.h"
#include "controls/com_tabbar.h"
#include "controls/mycombobox.h"
#include "controls/mylineedit.h"
#include "core/module.h"
#include "core/pabasicitem.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "core/tesmond.h"
#include "link/dataupdater.h"
#include "link/networkpadevice.h"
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

#include "simulator/instrumentsimulator.h"
#include "support/instrumentdata.h"
#include "ui_numericsettingswidget.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QSignalSpy>

#include <cstring>

using namespace InstrumentData;

// The numeric view as the program runs it: the application worker connected
// to the simulated instrument over a loopback socket, the view fed by the
// instrument's own frames, and the user's choices arriving at the instrument
// as the exact command text.
class TestNumericEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void liveValuesOnEveryPage_data();
    void liveValuesOnEveryPage();
    void choicesReachTheInstrument_data();
    void choicesReachTheInstrument();

private:
    bool start(const QString& model);
    // The instrument's measured float at a byte offset of the frame it sent last.
    float sentValue(int offset) const;
    // The numeric display commands the instrument received, in order.
    QList<QByteArray> displayCommands() const;

    LiveInstrument* m_live = nullptr;
    InstrumentSimulator* m_sim = nullptr;
    Tesmond* m_tesmond = nullptr;
    NumericModule* m_module = nullptr;
};

namespace {

// Record offsets of the fixed-place items the tests show, and the harmonic
// row places of U(*) and I(*).
int recordOffset(int item)
{
    switch (item) {
    case PABasicItem::ItemUrms:
        return 0;
    case PABasicItem::ItemIrms:
        return 48;
    case PABasicItem::ItemUmn:
        return 8;
    case PABasicItem::ItemImn:
        return 56;
    case PABasicItem::ItemUdc:
        return 12;
    case PABasicItem::ItemIdc:
        return 60;
    case PABasicItem::ItemFreqU:
        return 32;
    case PABasicItem::ItemFreqI:
        return 80;
    default:
        return -1;
    }
}

int harmonicOffset(int element, int item, int order)
{
    const int place = item == 36 ? 0 : item == 37 ? 24 : -1;
    return place < 0 ? -1 : recordBase(element) + 368 + 132 * order + place;
}

struct CustomItem
{
    int element;
    int function;
};

// Custom page 1 as the tests set it up: every element and Σ, voltages,
// currents and frequencies.
const CustomItem kPageOne[16] = {{0, 1},  {0, 2},  {1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2},
                                 {0, 16}, {0, 17}, {1, 5}, {2, 6}, {2, 3}, {0, 3}, {1, 4}, {3, 17}};

QString elementSuffix(int element)
{
    return element == 3 ? QString::fromUtf8("\u03a3") : QString::number(element + 1);
}

// The text a value cell of the custom page shows for a measured value.
QString customValueText(const PowerAnalyzer* pa, const PABasicItem::BasicItemInfo& info, float value)
{
    const QString text = pa->transNumberFormat(info, value, true);
    return PowerAnalyzer::isInvalidText(text) ? text : text + PABasicItem::itemUnit(info.item);
}

QString cell(const QAbstractItemModel* model, int row, int column)
{
    return model->data(model->index(row, column), Qt::DisplayRole).toString();
}

} // namespace

void TestNumericEndToEnd::init()
{
    m_live = new LiveInstrument;
    QVERIFY(m_live->listening());
    m_sim = m_live->sim();
}

void TestNumericEndToEnd::cleanup()
{
    delete m_live;
    m_live = nullptr;
    m_sim = nullptr;
    m_tesmond = nullptr;
    m_module = nullptr;
}

bool TestNumericEndToEnd::start(const QString& model)
{
    m_sim->setModel(QStringLiteral("ZUB") + model);
    // Custom page 1 and item 21 (page 2, cell 5) as the instrument keeps
    // them, and as the program keeps them for the models that do not mirror
    // their display.
    for (int k = 0; k < 22; ++k) {
        const CustomItem item = k < 16 ? kPageOne[k] : CustomItem{2, 1};
        const QString key = QStringLiteral("LEDUI/Item16-num%1-").arg(k);
        m_sim->setSettingValue(key + "func", QString::number(item.function));
        m_sim->setSettingValue(key + "channel", QString::number(item.element));
        m_sim->setSettingValue(key + "order", QStringLiteral("1"));
        Settings::setValue(key + "func", item.function);
        Settings::setValue(key + "channel", item.element);
        Settings::setValue(key + "order", 1);
    }

    m_tesmond = m_live->tesmond();
    m_module = qobject_cast<NumericModule*>(m_tesmond->findModule(QStringLiteral("numericModule")));
    if (!m_module)
        return false;
    if (!m_live->connect())
        return false;
    // What the main window does when it shows the view.
    return LiveInstrument::showView(m_module, QSize(1017, 643));
}

float TestNumericEndToEnd::sentValue(int offset) const
{
    return m_live->sentFloat(offset);
}

QList<QByteArray> TestNumericEndToEnd::displayCommands() const
{
    QList<QByteArray> list;
    for (const QByteArray& command : m_sim->commands()) {
        // The wave view gives the instrument its time base back after every
        // settings packet; that is none of the numeric view's business.
        if (command.startsWith(":DISPlay:WAVE:"))
            continue;
        if (command.startsWith("DISPlay:") || command.startsWith(":DISPlay:"))
            list << command;
    }
    return list;
}

void TestNumericEndToEnd::liveValuesOnEveryPage_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("display-mirroring Forlin: items from the instrument") << "Forlin";
    QTest::newRow("three-card Corvane: items from the program's settings") << "Corvane";
}

void TestNumericEndToEnd::liveValuesOnEveryPage()
{
    QFETCH(QString, model);
    QVERIFY(start(model));
    PowerAnalyzer* pa = PowerAnalyzer::instance();
    QCOMPARE(pa->model(), model);
    QCOMPARE(pa->elementCount(), 3);

    // Frozen measurements: the instrument repeats its last frame, so what the
    // program shows and what the instrument sent can be compared.
    m_tesmond->setHold(true);
    QTRY_COMPARE(m_sim->commandCount("HOLD ON"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(
        m_sim->lastDataFrame().size() == int(sizeof(DataFrame)) &&
            std::memcmp(&pa->frame(), m_sim->lastDataFrame().constData(), sizeof(DataFrame)) == 0,
        5000);
    NumericMainWidget* view = m_module->numericMainWidget();
    QCOMPARE(view->currentPage(), 0);

    // Custom page 1: every cell names its item and shows the instrument's
    // value at that item's place in the frame.
    const CustomDataModel* custom = view->customPage()->model();
    for (int p = 0; p < 16; ++p) {
        const CustomItem item = kPageOne[p];
        const int row = p / 2;
        const int column = (p % 2) * 2;
        const PABasicItem::BasicItemInfo info(item.element, item.function, 1, false);
        QCOMPARE(cell(custom, row, column),
                 PABasicItem::itemDisplayName(item.function) + elementSuffix(item.element));
        const float value = sentValue(recordBase(item.element) + recordOffset(item.function));
        QVERIFY2(value != 0.0f, qPrintable(QStringLiteral("nothing measured at position %1").arg(p)));
        QCOMPARE(cell(custom, row, column + 1), customValueText(pa, info, value));
    }

    // All-items page 1: Urms and Irms of every element and of Σ, FreqU of
    // every element.
    const DataNumericAllModel* all = view->allItemsPage()->model();
    const int order = all->harmonicOrder();
    for (int row : {0, 1, 7}) {
        const int item = row == 0 ? 1 : row == 1 ? 2 : 16;
        for (int element = 0; element < 4; ++element) {
            if (element == 3 && item == 16)
                continue;
            const PABasicItem::BasicItemInfo info(element, item, order, false);
            const float value = sentValue(recordBase(element) + recordOffset(item));
            QCOMPARE(cell(all, row, element + 1), pa->transNumberFormat(info, value, true));
        }
    }

    // Harmonic pages: the standard table's Urms of element 1 and order 1 of
    // harmonic list 1.
    WinNumeric_itemHarmonicDouble* harmonic = view->harmonicPage();
    QCOMPARE(harmonic->stdBar()->pageCount(), 4);
    const PABasicItem::BasicItemInfo urms(0, 1, 1, false);
    QCOMPARE(cell(harmonic->stdModel(), 1, 1), pa->transNumberFormat(urms, sentValue(recordBase(0)), false));
    const PABasicItem::BasicItemInfo listItem = m_module->numericWorker()->doubleChannel().at(0);
    const int offset = harmonicOffset(listItem.element, listItem.item, 1);
    QVERIFY2(offset >= 0, "list 1 shows U(*) or I(*)");
    const PABasicItem::BasicItemInfo first(listItem.element, listItem.item, 1, false);
    QCOMPARE(cell(harmonic->doubleModel(0), 1, 0), QStringLiteral("1"));
    QCOMPARE(cell(harmonic->doubleModel(0), 1, 1), pa->transNumberFormat(first, sentValue(offset), false));
}

void TestNumericEndToEnd::choicesReachTheInstrument_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QList<QByteArray>>("expected");

    const QList<QByteArray> mirrored = {
        ":DISPlay:NUMeric:CUSTom:PAGE 2;",
        "DISPlay:MODE allItem \n",
        ":DISPlay:NUMeric:ALLITEM:PAGE 1;",
        ":DISPlay:NUMeric:ALLITEM:PAGE 3;",
        "DISPlay:NUMeric:ALLItem:ORDer 20\n",
        "DISPlay:MODE HARMonic \n",
        ":DISPlay:HARMonics:SINGLE1 -1,3\n",
        ":DISPlay:HARMonics:SINGLE1 37,-1\n",
        "DISPlay:MODE numeric \n",
        ":DISPlay:NUMeric:CUSTom:PAGE 2;",
        ":DISPlay:NUMeric:16ITem:ITEM 21,Irms,3,1\n",
        ":DISPlay:NUMeric:16ITem:ITEM 21,Irms,1,1\n",
    };
    QTest::newRow("Forlin mirrors its display") << "Forlin" << mirrored;
    QTest::newRow("Dulmeth mirrors its display") << "Dulmeth" << mirrored;
    QTest::newRow("Corvane: the all-items order only")
        << "Corvane" << QList<QByteArray>{"DISPlay:NUMeric:ALLItem:ORDer 20\n"};
}

void TestNumericEndToEnd::choicesReachTheInstrument()
{
    QFETCH(QString, model);
    QFETCH(QList<QByteArray>, expected);
    QVERIFY(start(model));
    const bool mirrors = model != QLatin1String("Corvane");
    // On the first frame a mirroring instrument is told twice to show its
    // custom numeric page, each time with the page the view shows.
    const QList<QByteArray> firstFrame = {"DISPlay:MODE numeric \n", ":DISPlay:NUMeric:CUSTom:PAGE 1;",
                                          "DISPlay:MODE numeric \n", ":DISPlay:NUMeric:CUSTom:PAGE 1;"};
    QTRY_COMPARE(displayCommands().size(), mirrors ? 4 : 0);
    QCOMPARE(displayCommands(), mirrors ? firstFrame : QList<QByteArray>());
    m_sim->clearRecords();

    NumericMainWidget* view = m_module->numericMainWidget();
    NumericSettingsWidget* settings = m_module->numericSettingsWidget();
    Ui::NumericSettingsWidget* ui = settings->form();

    // Custom page 2, then the all-items page on its page 3 with order 20.
    view->customPage()->tabBar()->slotSetCurrentPage(2);
    ui->radioAll->click();
    QCOMPARE(view->currentPage(), 1);
    view->allItemsPage()->tabBar()->slotSetCurrentPage(3);
    ui->harmonicAllsetting->setText(QStringLiteral("20"));
    emit ui->harmonicAllsetting->editingFinished();
    QCOMPARE(view->allItemsPage()->model()->harmonicOrder(), 20);

    // The harmonics page: list 1 on element 3 with I(*); list 2 is the
    // program's own.
    ui->radioHarmonic->click();
    QCOMPARE(view->currentPage(), 2);
    ui->harmonic1->setCurrentIndex(ui->harmonic1->findText(QStringLiteral("Element3")));
    settings->doubleFuncGroup(0)->button(1)->click();
    ui->harmonic2->setCurrentIndex(ui->harmonic2->findText(QStringLiteral("Element2")));
    const QVector<PABasicItem::BasicItemInfo> lists = m_module->numericWorker()->doubleChannel();
    QCOMPARE(lists.at(0).element, 2);
    QCOMPARE(lists.at(0).item, 37);
    QCOMPARE(lists.at(1).element, 1);

    // Back to the custom page (still on page 2); a press on row 2, column 3
    // selects cell 5, item 21, which becomes Irms of element 3, then of
    // element 1.
    ui->radioCustom->click();
    QCOMPARE(view->currentPage(), 0);
    view->customPage()->setItem16Index(view->customPage()->model()->index(2, 3));
    QCOMPARE(settings->itemIndex(), 5);
    settings->functionButton(PABasicItem::ItemIrms)->click();
    emit ui->customChannel->textActivated(QStringLiteral("Element1"));
    const PABasicItem::BasicItemInfo item = m_module->numericWorker()->item16()[21];
    QCOMPARE(item.item, int(PABasicItem::ItemIrms));
    QCOMPARE(item.element, 0);
    QCOMPARE(cell(view->customPage()->model(), 2, 2), QStringLiteral("Irms1"));
    // The choice is kept where the model keeps it.
    const QString key = QStringLiteral("LEDUI/Item16-num21-func");
    QCOMPARE(PowerAnalyzer::instance()->value(key).toInt(), int(PABasicItem::ItemIrms));
    if (!mirrors)
        QCOMPARE(Settings::value(key).toInt(), int(PABasicItem::ItemIrms));

    // Every line has reached the instrument, in order and exactly.
    QTRY_COMPARE(displayCommands().size(), expected.size());
    QTest::qWait(200);
    QCOMPARE(displayCommands(), expected);
}

TESMOND_TEST_MAIN(TestNumericEndToEnd)
#include "tst_numeric_e2e.moc"
