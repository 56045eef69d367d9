/*
 * Shows the trend settings and carries edits between the controls and the worker. An edit of a
 * page-wide control goes through a setter, which stores the value, updates the control and emits
 * the property's signal; most handlers then also call the worker's matching send method. Channel
 * rows report their edits by name to onTrendItemChanged, which passes them to the worker, and the
 * worker's channel signals come back to the rows through the on... slots. onSettingUpdate and
 * showEvent refill the controls from the worker as a whole. Without a worker, the slots that
 * depend on it do nothing.
 */
#include "views/trend/trendsettingswidget.h"

#include "controls/dpiscale.h"
#include "controls/textfit.h"
#include "controls/languagechange.h"
#include "views/trend/trenditem.h"

#include "ui_trendsettingswidget.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QSignalBlocker>

#include <vector>

namespace {

// Pairs a window length with the text that stands for it in the TimeDiv box.
struct TimeDivEntry
{
    uint seconds;
    const char* text;
};

// Searched both ways, so seconds and texts must each be unique: 180 gives "3min" and "3min" gives
// 180. The texts must also equal the box's entries, because showTimeDiv looks them up there.
const TimeDivEntry kTimeDivs[] = {{1, "1s"},      {3, "3s"},     {9, "9s"},       {18, "18s"},
                                  {36, "36s"},    {90, "90s"},   {180, "3min"},   {360, "6min"},
                                  {900, "15min"}, {1800, "30min"}, {3600, "1h"},  {10800, "3h"},
                                  {21600, "6h"},  {43200, "12h"}, {86400, "1day"}};

// The box's own items are replaced by the same texts through setItems, which
// centres them.
void centreItems(MyComboBox* box)
{
    // Read out in full before setItems replaces the items they come from.
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    box->setItems(texts);
}

} // namespace

TrendSettingsWidget::TrendSettingsWidget(QWidget* parent) : QTabWidget(parent), ui(new Ui::TrendSettingsWidget)
{
    ui->setupUi(this);
    // Done before the connections below, so an index change while the items are replaced reaches
    // no handler.
    for (MyComboBox* box : {ui->TimeDiv, ui->C1Trend, ui->C2Trend})
        centreItems(box);

    // The ids are the property values themselves: a click hands the id to the setter, and the
    // setter finds the button by the value. Screens count from 1, styles and graticules from 0.
    ui->ScreenSplit->setId(ui->Single, 1);
    ui->ScreenSplit->setId(ui->Dual, 2);
    ui->ScreenSplit->setId(ui->Trisection, 3);
    ui->ScreenSplit->setId(ui->Quartered, 4);
    ui->WaveStyle->setId(ui->Line, 0);
    ui->WaveStyle->setId(ui->Dot, 1);
    ui->Graticule->setId(ui->RadioButGrid, 0);
    ui->Graticule->setId(ui->RadioButScale, 1);
    ui->Graticule->setId(ui->RadioButNone, 2);

    for (MyLineEdit* edit : {ui->C1Position, ui->C2Position}) {
        edit->setValidatorType(MyLineEdit::IntType);
        edit->setRange(0, Trend::CursorPoints);
    }

    const char* const labels[Trend::ChannelCount] = {"T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8"};
    // A row's place in this list is its channel number everywhere: the item argument of the
    // worker's signals and the bit in m_trendSource. Reordering the list would attach rows to
    // other channels.
    trendItems = {ui->DisplayItem1, ui->DisplayItem2, ui->DisplayItem3, ui->DisplayItem4,
                  ui->DisplayItem5, ui->DisplayItem6, ui->DisplayItem7, ui->DisplayItem8};
    for (int i = 0; i < trendItems.size(); ++i) {
        trendItems[i]->setLabel(labels[i]);
        trendItems[i]->setSettingsWidget(this);
    }

    // idClicked comes from the user's clicks and not from setChecked, so the setter checking a
    // button does not lead back here. The screen count has no send call and leaves the page only
    // through trendScreensChanged.
    connect(ui->ScreenSplit, &QButtonGroup::idClicked, this, [this](int id) {
        if (id >= 1 && id <= 4)
            setTrendScreens(uchar(id));
    });
    // Every entry stays a pick, also the one the box happens to stand on
    // (a time from the instrument that the list lacks leaves it on none).
    connect(ui->TimeDiv, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) {
                const QString text = ui->TimeDiv->itemText(index);
                // The setter gets the seconds while the worker is sent the text as picked; a text
                // missing from the table counts as 1 second.
                setTimeDiv(timeDivSeconds(text.toLatin1()));
                if (trend)
                    trend->sendTimeDiv(text);
            });
    // toggled fires for setChecked in code as well as for clicks, so a value that arrives through
    // the setter and flips the button is sent as well. That is why onSettingUpdate blocks the
    // signals of these switches.
    connect(ui->WaveLabelSwitch, &QPushButton::toggled, this, [this](bool on) {
        setTrendLabelSwitch(on);
        if (trend)
            trend->sendTrendLabelSwitch(on);
    });
    connect(ui->ScaleValueSwitch, &QPushButton::toggled, this, [this](bool on) {
        setScaleValueSwitch(on);
        if (trend)
            trend->sendScaleValueSwitch(on);
    });
    connect(ui->WaveStyle, &QButtonGroup::idClicked, this, [this](int id) {
        // Returns before the send call too, so an id outside the two styles reaches neither the
        // setter nor the worker.
        if (id != 0 && id != 1)
            return;
        setTrendStyle(id);
        if (trend)
            trend->sendTrendStyle(id);
    });
    connect(ui->Graticule, &QButtonGroup::idClicked, this, [this](int id) {
        if (id < 0 || id > 2)
            return;
        setGraticule(id);
        if (trend)
            trend->sendGraticule(id);
    });
    connect(ui->ClearTrend, &QPushButton::clicked, this, [this] {
        if (trend)
            trend->clearTrend();
    });
    connect(ui->CursorSwitch, &QPushButton::toggled, this, [this](bool on) {
        setCursorState(on);
        if (trend)
            trend->sendCursorState(on);
    });
    connect(ui->C1Trend, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        setMeasureItemC1(index);
        if (trend)
            trend->sendMeasureItemC1(index);
    });
    connect(ui->C1Position, &MyLineEdit::editingFinished, this, [this] {
        // toInt gives 0 for a text that is no number, so an emptied field means position 0.
        const int position = ui->C1Position->text().toInt();
        setPositionC1(position);
        if (trend)
            trend->sendPositionC1(position);
    });
    connect(ui->C2Trend, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        setMeasureItemC2(index);
        if (trend)
            trend->sendMeasureItemC2(index);
    });
    connect(ui->C2Position, &MyLineEdit::editingFinished, this, [this] {
        const int position = ui->C2Position->text().toInt();
        setPositionC2(position);
        if (trend)
            trend->sendPositionC2(position);
    });
    connect(ui->LinkageSwitch, &QPushButton::toggled, this, [this](bool on) {
        setLinkage(on);
        if (trend)
            trend->sendLinkage(on);
    });
    connect(ui->checkbox_all_on, &QCheckBox::clicked, this, [this] {
        // A click on a box that is already checked would clear it; checking it again makes the box
        // show a state rather than toggle. setChecked does not emit clicked, so this does not
        // recurse.
        ui->checkbox_all_on->setChecked(true);
        // The whole 32-bit mask is compared although only the low eight bits have rows: 0xFF, with
        // every row on, still differs and is widened to 0xFFFFFFFF. The worker's mask is tested as
        // well, so a worker out of step with the page still gets the signal.
        if (m_trendSource != 0xFFFFFFFFu || (trend && trend->trendSource() != 0xFFFFFFFFu)) {
            // Stored first, because updateItemSwitches reads the member.
            m_trendSource = 0xFFFFFFFFu;
            updateItemSwitches();
            emit trendSourceChanged();
        }
        if (trend)
            trend->sendAllItemsSwitch(true);
    });
    connect(ui->checkbox_all_off, &QCheckBox::clicked, this, [this] {
        ui->checkbox_all_off->setChecked(true);
        // The mirror case: the signal is left out only when neither the page nor the worker has a
        // bit set.
        if (m_trendSource != 0 || (trend && trend->trendSource() != 0)) {
            m_trendSource = 0;
            updateItemSwitches();
            emit trendSourceChanged();
        }
        if (trend)
            trend->sendAllItemsSwitch(false);
    });

    adjustSizes();
}

TrendSettingsWidget::~TrendSettingsWidget()
{
    // Frees only the struct of pointers; the widgets are children of this page and are deleted by
    // its base class.
    delete ui;
}

void TrendSettingsWidget::setWorker(Trend* worker)
{
    // Only keeps the pointer. The controls change when a worker signal arrives or the page is next
    // shown.
    trend = worker;
}

QString TrendSettingsWidget::timeDivText(uint seconds)
{
    // Exact match only: 5 seconds is not rounded to a neighbour but logged and shown as "1s".
    for (const TimeDivEntry& entry : kTimeDivs) {
        if (entry.seconds == seconds)
            return QString::fromLatin1(entry.text);
    }
    qDebug() << seconds << " can't be found!";
    return QStringLiteral("1s");
}

uint TrendSettingsWidget::timeDivSeconds(const QByteArray& text)
{
    // The comparison is case-sensitive: "1h" gives 3600, while "1H" is logged and gives 1.
    for (const TimeDivEntry& entry : kTimeDivs) {
        if (text == entry.text)
            return entry.seconds;
    }
    qDebug() << text << " can't be found!";
    return 1;
}

TrendItem* TrendSettingsWidget::row(uchar item) const
{
    // Guards the slots against a channel without a row: with eight rows, item 7 is the last and
    // item 8 gives nullptr, which the callers skip.
    return item < trendItems.size() ? trendItems.at(item) : nullptr;
}

void TrendSettingsWidget::adjustSizes()
{
    QList<QWidget*> widgets{ui->label,      ui->label_2,         ui->label_3,          ui->label_4,
                            ui->label_5,    ui->label_6,         ui->label_7,          ui->Single,
                            ui->Dual,       ui->Trisection,      ui->Quartered,        ui->Line,
                            ui->Dot,        ui->RadioButGrid,    ui->RadioButScale,    ui->RadioButNone,
                            ui->WaveLabelSwitch, ui->ScaleValueSwitch, ui->TimeDiv,    ui->ClearTrend,
                            ui->checkbox_all_on, ui->checkbox_all_off, ui->label_8,    ui->label_9,
                            ui->label_10,   ui->OrderLabel,      ui->label_12,         ui->label_13,
                            ui->label_14,   ui->label_15,        ui->label_16,         ui->label_17,
                            ui->label_18,   ui->label_19,        ui->label_20,         ui->CursorSwitch,
                            ui->LinkageSwitch, ui->C1Trend,      ui->C2Trend,          ui->C1Position,
                            ui->C2Position};
    for (QWidget* w : widgets)
        adjustWidgetSize(w, ScaleBoth);
    for (TrendItem* item : trendItems)
        item->adjustSizes();
    // Fitting is a step of its own, because a language change repeats it without scaling the
    // widgets again.
    fitTextWidths(this);
}

void TrendSettingsWidget::updateElementLists()
{
    // Callers store the new m_elements before coming here.
    for (TrendItem* item : trendItems)
        item->updateElementList();
}

void TrendSettingsWidget::updateItemSwitches()
{
    // The two summary boxes follow from the rows: mask 0x05 checks rows 0 and 2 and leaves both
    // boxes clear, 0 checks "all off", and 0xFF or 0xFFFFFFFF checks "all on". Bits above the last
    // row are ignored.
    bool all = true, none = true;
    for (int i = 0; i < trendItems.size(); ++i) {
        trendItems[i]->setChecked(m_trendSource & (1u << i));
        if (trendItems[i]->isChecked())
            none = false;
        else
            all = false;
    }
    ui->checkbox_all_on->setChecked(all);
    ui->checkbox_all_off->setChecked(none);
}

// --- Properties --------------------------------------------------------------------
// A setter skips only what the page and the worker hold already.

void TrendSettingsWidget::setTrendScreens(uchar screens)
{
    // The range test protects the lookup below: button() returns null for an id that no button
    // has.
    if (holdsAlready(m_trendScreens, screens, &Trend::trendScreens) || screens < 1 || screens > 4)
        return;
    // The setters share this order: member, control, signal. Listeners then read the new value,
    // and a handler set off by the control finds the member already updated.
    m_trendScreens = screens;
    ui->ScreenSplit->button(screens)->setChecked(true);
    emit trendScreensChanged();
}

void TrendSettingsWidget::showTimeDiv(uint seconds)
{
    // The box's index follows too (its change signal blocked): with only the
    // text changed, choosing the entry at the old index would change nothing.
    const QString text = timeDivText(seconds);
    const QSignalBlocker blocker(ui->TimeDiv);
    const int index = ui->TimeDiv->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findText gives -1 when the box lacks the text, which leaves it on no entry.
    ui->TimeDiv->setCurrentIndex(index);
    ui->TimeDiv->setCurrentText(text);
}

void TrendSettingsWidget::setTimeDiv(uint seconds)
{
    if (holdsAlready(m_timeDiv, seconds, &Trend::timeDiv))
        return;
    m_timeDiv = seconds;
    showTimeDiv(seconds);
    emit timeDivChanged();
}

void TrendSettingsWidget::setScaleValueSwitch(bool on)
{
    if (holdsAlready(m_scaleValueSwitch, on, &Trend::scaleValueSwitch))
        return;
    m_scaleValueSwitch = on;
    // When this flips the button, its toggled handler calls this setter again with the same value.
    // The nested call finds the button already in that state, so nothing toggles a second time and
    // the recursion ends.
    ui->ScaleValueSwitch->setChecked(on);
    emit scaleValueSwitchChanged();
}

void TrendSettingsWidget::setTrendLabelSwitch(bool on)
{
    if (holdsAlready(m_trendLabelSwitch, on, &Trend::trendLabelSwitch))
        return;
    m_trendLabelSwitch = on;
    ui->WaveLabelSwitch->setChecked(on);
    emit trendLabelSwitchChanged();
}

void TrendSettingsWidget::setTrendStyle(int style)
{
    // This setter does not consult holdsAlready, so setting the style already held emits
    // trendStyleChanged again.
    if (style != 0 && style != 1)
        return;
    m_trendStyle = style;
    ui->WaveStyle->button(style)->setChecked(true);
    emit trendStyleChanged();
}

void TrendSettingsWidget::setGraticule(int graticule)
{
    if (holdsAlready(m_graticule, graticule, &Trend::graticule) || graticule < 0 || graticule > 2)
        return;
    m_graticule = graticule;
    ui->Graticule->button(graticule)->setChecked(true);
    emit graticuleChanged();
}

void TrendSettingsWidget::setCursorState(bool on)
{
    if (holdsAlready(m_cursorState, on, &Trend::cursorState))
        return;
    m_cursorState = on;
    ui->CursorSwitch->setChecked(on);
    emit cursorStateChanged();
}

void TrendSettingsWidget::setMeasureItemC1(int channel)
{
    // Channels count from 0 and double as the box's index, so T1 is 0 and the last valid value is
    // ChannelCount - 1.
    if (holdsAlready(m_measureItemC1, channel, &Trend::measureItemC1) || channel < 0 || channel >= Trend::ChannelCount)
        return;
    m_measureItemC1 = channel;
    ui->C1Trend->setCurrentIndex(channel);
    emit measureItemC1Changed();
}

void TrendSettingsWidget::setMeasureItemC2(int channel)
{
    if (holdsAlready(m_measureItemC2, channel, &Trend::measureItemC2) || channel < 0 || channel >= Trend::ChannelCount)
        return;
    m_measureItemC2 = channel;
    ui->C2Trend->setCurrentIndex(channel);
    emit measureItemC2Changed();
}

void TrendSettingsWidget::setPositionC1(int position)
{
    if (holdsAlready(m_positionC1, position, &Trend::positionC1))
        return;
    m_positionC1 = position;
    // setText does not emit editingFinished, so a position set from code does not come back
    // through the handler that sends it.
    ui->C1Position->setText(QString::number(position));
    emit positionC1Changed();
}

void TrendSettingsWidget::setPositionC2(int position)
{
    if (holdsAlready(m_positionC2, position, &Trend::positionC2))
        return;
    m_positionC2 = position;
    ui->C2Position->setText(QString::number(position));
    emit positionC2Changed();
}

void TrendSettingsWidget::setLinkage(bool on)
{
    if (holdsAlready(m_linkage, on, &Trend::linkage))
        return;
    m_linkage = on;
    ui->LinkageSwitch->setChecked(on);
    emit linkageChanged();
}

void TrendSettingsWidget::setTrendSource(uint mask)
{
    if (holdsAlready(m_trendSource, mask, &Trend::trendSource))
        return;
    m_trendSource = mask;
    // Works from the member, so it must follow the assignment above.
    updateItemSwitches();
    emit trendSourceChanged();
}

// --- The worker's channel signals ------------------------------------------------

void TrendSettingsWidget::onTrendFunctionChanged(uchar item, PABasicItem::BasicItems itemFunc)
{
    if (TrendItem* r = row(item))
        r->setFunction(itemFunc);
}

void TrendSettingsWidget::onTrendElementChanged(uchar item, PABasicItem::Elements channel)
{
    if (TrendItem* r = row(item))
        r->setElement(channel);
}

void TrendSettingsWidget::onTrendOrderChanged(uchar item, uint order)
{
    if (TrendItem* r = row(item))
        r->setOrder(int(order));
}

void TrendSettingsWidget::onTrendScaleModeChanged(uchar item, Trend::ScaleMode mode)
{
    // Rows count the modes as 1 for manual and 0 for automatic; the "Scaling" branch of
    // onTrendItemChanged maps them back and must agree with this.
    if (TrendItem* r = row(item))
        r->setScaleMode(mode == Trend::Manual ? 1 : 0);
}

// An automatic range moves with the data, up to every frame: a hidden page
// leaves its fields alone and takes the trend's scales when it is shown.
void TrendSettingsWidget::onTrendUpperScaleChanged(uchar item, double upLimit)
{
    // isVisible is also false while a parent is hidden, so a page on a covered tab skips these
    // updates too.
    if (!isVisible())
        return;
    if (TrendItem* r = row(item))
        r->setUpperScale(upLimit);
}

void TrendSettingsWidget::onTrendLowerScaleChanged(uchar item, double lowerLimit)
{
    if (!isVisible())
        return;
    if (TrendItem* r = row(item))
        r->setLowerScale(shownLowerScale(item, lowerLimit));
}

double TrendSettingsWidget::shownLowerScale(uchar item, double lowerLimit) const
{
    // A time cannot be negative on display: for ItemTime a lower limit of -5 is shown as 0, while
    // 2.5 stays. Other functions keep their negative limits, and the worker's own value is not
    // touched.
    if (trend && trend->trendFunction(item) == PABasicItem::ItemTime && lowerLimit < 0)
        return 0;
    return lowerLimit;
}

void TrendSettingsWidget::onTrendItemChanged(QByteArray objName)
{
    // sender() is set only while a signal is being delivered, so calling this method directly does
    // nothing. The sender tells which channel was edited, objName which of its fields.
    auto* item = qobject_cast<TrendItem*>(sender());
    if (!item || !trend)
        return;
    const int c = trendItems.indexOf(item);
    if (c < 0)
        return;
    const uchar channel = uchar(c);
    if (objName == "TrendItem") {
        const bool on = item->isChecked();
        // Sent even when the mask turns out unchanged; only the property signal below depends on a
        // difference.
        trend->sendItemSwitch(uint(c), on);
        // Sets or clears the row's bit alone: with mask 0x05, switching row 1 on gives 0x07 and
        // switching row 0 off gives 0x04. After "all on", switching row 0 off gives 0xFFFFFFFE.
        const uint mask = on ? (m_trendSource | (1u << c)) : (m_trendSource & ~(1u << c));
        if (mask != m_trendSource) {
            m_trendSource = mask;
            updateItemSwitches();
            emit trendSourceChanged();
        }
    } else if (objName == "FunctionItem") {
        trend->setTrendFunction(channel, PABasicItem::BasicItems(item->function()));
    } else if (objName == "ElementItem") {
        trend->setTrendElement(channel, PABasicItem::Elements(item->element()));
    } else if (objName == "Order") {
        // Clamped before the cast, since -1 would otherwise wrap to a huge unsigned order.
        trend->setTrendOrder(channel, uint(qMax(0, item->order())));
    } else if (objName == "Scaling") {
        trend->setTrendScaleMode(channel, item->scaleMode() == 1 ? Trend::Manual : Trend::Auto);
    } else if (objName == "UpperScale") {
        trend->setTrendUpperScale(channel, item->upperScale(), true);
    } else if (objName == "LowerScale") {
        trend->setTrendLowerScale(channel, item->lowerScale(), true);
    }
}

void TrendSettingsWidget::onModelChanged(QString& model)
{
    // The new model is not read from the argument: the lists and limits below come from the
    // worker, which must therefore know the model before it signals.
    Q_UNUSED(model);
    if (!trend)
        return;
    // Must precede updateElementLists, as in onWiringTypeChanged.
    m_elements = trend->elementList();
    updateElementLists();
    // The family's highest harmonic order, as the worker's model check uses.
    const int maxOrder = trend->maxHarmonicOrder();
    for (TrendItem* item : trendItems)
        item->setOrderRange(1, maxOrder);
}

void TrendSettingsWidget::onHAOptionStateChanged(bool isAvaliable)
{
    // The heading is switched together with the order fields of the rows, so neither is left
    // standing without the other.
    ui->OrderLabel->setVisible(isAvaliable);
    for (TrendItem* item : trendItems)
        item->setOrderVisible(isAvaliable);
}

void TrendSettingsWidget::onFunctionListChanged(uchar item, QStringList& strList)
{
    // The row gets a copy, so the caller's list is not altered through the reference.
    if (TrendItem* r = row(item))
        r->setFunctionList(QStringList(strList));
}

void TrendSettingsWidget::onWiringTypeChanged()
{
    if (!trend)
        return;
    // A change of wiring renews the elements only; the order range depends on the model and is set
    // in onModelChanged.
    m_elements = trend->elementList();
    updateElementLists();
}

void TrendSettingsWidget::onSettingUpdate()
{
    if (!trend)
        return;
    // The instrument's own settings: taken as they are, without sending
    // them back to it.
    m_timeDiv = trend->timeDiv();
    m_scaleValueSwitch = trend->scaleValueSwitch();
    m_trendLabelSwitch = trend->trendLabelSwitch();
    m_trendStyle = trend->trendStyle();
    m_graticule = trend->graticule();
    m_cursorState = trend->cursorState();
    m_measureItemC1 = trend->measureItemC1();
    m_measureItemC2 = trend->measureItemC2();
    m_positionC1 = trend->positionC1();
    m_positionC2 = trend->positionC2();
    m_linkage = trend->linkage();
    m_trendSource = trend->trendSource();
    // These are the controls whose connected signals can also fire when code changes them. The
    // button groups and position fields are left out because their handlers listen to idClicked
    // and editingFinished, which come from the user, and showTimeDiv blocks its box itself.
    const QList<QObject*> controls{ui->WaveLabelSwitch, ui->ScaleValueSwitch, ui->CursorSwitch, ui->LinkageSwitch,
                                   ui->C1Trend,         ui->C2Trend,          ui->checkbox_all_on,
                                   ui->checkbox_all_off};
    // The blockers must live until the end of the method; leaving this scope restores the signals.
    // QSignalBlocker can be moved but not copied, which is enough for the vector to grow.
    std::vector<QSignalBlocker> blockers;
    for (QObject* control : controls)
        blockers.emplace_back(control);
    // Keeps what the rows emit while being filled from returning through onTrendItemChanged to the
    // worker.
    for (TrendItem* item : trendItems)
        blockers.emplace_back(item);
    showTimeDiv(m_timeDiv);
    ui->WaveLabelSwitch->setChecked(m_trendLabelSwitch);
    ui->ScaleValueSwitch->setChecked(m_scaleValueSwitch);
    // The value comes from the worker without a range test here, so a style without a button
    // leaves the group as it is.
    if (QAbstractButton* b = ui->WaveStyle->button(m_trendStyle))
        b->setChecked(true);
    if (QAbstractButton* b = ui->Graticule->button(m_graticule))
        b->setChecked(true);
    ui->CursorSwitch->setChecked(m_cursorState);
    ui->C1Trend->setCurrentIndex(m_measureItemC1);
    ui->C1Position->setText(QString::number(m_positionC1));
    ui->C2Trend->setCurrentIndex(m_measureItemC2);
    ui->C2Position->setText(QString::number(m_positionC2));
    ui->LinkageSwitch->setChecked(m_linkage);
    for (int i = 0; i < trendItems.size(); ++i) {
        TrendItem* item = trendItems[i];
        // Function and element are not refreshed in this loop; they reach the row through their
        // own slots.
        item->setScaleMode(trend->trendScaleMode(uchar(i)) == Trend::Manual ? 1 : 0);
        item->setUpperScale(trend->trendUpperScale(uchar(i)));
        item->setLowerScale(shownLowerScale(uchar(i), trend->trendLowerScale(uchar(i))));
        item->setOrder(int(trend->trendOrder(uchar(i))));
    }
    // Still under the blockers, and after m_trendSource was taken from the worker.
    updateItemSwitches();
}

// --- Events -------------------------------------------------------------------------

void TrendSettingsWidget::showEvent(QShowEvent* event)
{
    // Catches up with what the hidden page left out, above all the scale values. No signals are
    // blocked here, so a switch or cursor box whose state changes runs its connected handler.
    if (trend) {
        showTimeDiv(trend->timeDiv());
        ui->WaveLabelSwitch->setChecked(trend->trendLabelSwitch());
        if (QAbstractButton* b = ui->WaveStyle->button(trend->trendStyle()))
            b->setChecked(true);
        if (QAbstractButton* b = ui->Graticule->button(trend->graticule()))
            b->setChecked(true);
        for (int i = 0; i < trendItems.size(); ++i) {
            TrendItem* item = trendItems[i];
            item->setScaleMode(trend->trendScaleMode(uchar(i)) == Trend::Manual ? 1 : 0);
            // The upper and lower fields are filled here because the slots for them return early
            // while the page is hidden.
            item->setUpperScale(trend->trendUpperScale(uchar(i)));
            item->setLowerScale(shownLowerScale(uchar(i), trend->trendLowerScale(uchar(i))));
            item->setOrder(int(trend->trendOrder(uchar(i))));
            // Taken from the worker's mask directly, not from m_trendSource.
            item->setChecked(trend->trendSource() & (1u << i));
        }
        ui->CursorSwitch->setChecked(trend->cursorState());
        ui->C1Trend->setCurrentIndex(trend->measureItemC1());
        ui->C1Position->setText(QString::number(trend->positionC1()));
        ui->C2Trend->setCurrentIndex(trend->measureItemC2());
        ui->C2Position->setText(QString::number(trend->positionC2()));
        ui->LinkageSwitch->setChecked(trend->linkage());
    }
    QTabWidget::showEvent(event);
}

void TrendSettingsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The order matters: retranslateUi rewrites the form's texts, box entries included, so the
        // states are saved before it and put back after it.
        const auto combos = saveComboBoxStates(this);
        ui->retranslateUi(this);
        restoreComboBoxStates(combos);
        // Texts of another language have other widths, so they are fitted again once the final
        // texts are in place.
        fitTextWidths(this);
        for (TrendItem* item : trendItems) {
            // sendEvent delivers at once and does not take ownership, so an event on the stack is
            // enough; postEvent would need one on the heap.
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(item, &change);
        }
    }
    // The base class gets every change event, including a language change already handled above.
    QTabWidget::changeEvent(event);
}
