/*
 * Shows the traces of a Wave worker on one or two stacked plotter screens, with a six-line cursor
 * read-out floating over them. setWorker() has to run before cfgInit(), which builds the display
 * from the worker's state and then connects its change signals. A new screen count goes through
 * slotScreenSplit(), which settles how many screens are shown before the mapping gives both their
 * trace masks; other changes redo the mapping or only repaint. With the cursors on, a repaint of
 * the visible view first lets the shown plotters read them and then refreshes the text from the
 * worker's values.
 */
#include "views/wave/wavemainwidget.h"

#include "core/poweranalyzer.h"
#include "views/wave/wave.h"
#include "views/wave/wavemainwidgetplotter.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

WaveMainWidget::WaveMainWidget(QWidget* parent) : QWidget(parent)
{
    m_readOut = new QLabel(this);
    QPalette palette = m_readOut->palette();
    palette.setBrush(QPalette::All, QPalette::WindowText, QBrush(Qt::white, Qt::SolidPattern));
    m_readOut->setPalette(palette);
    m_readOut->setStyleSheet(QStringLiteral("color: white"));
    m_readOut->setFont(QFont(QStringLiteral("Arial"), 12));
    // The label lies on top of a screen, so the traces have to show through around its text.
    m_readOut->setAttribute(Qt::WA_TranslucentBackground);
    // Of a fixed size: a new text (on every frame) then asks no layout up to
    // the window to be done again.
    m_readOut->setFixedSize(220, 120);

    setWindowTitle(tr("Wave"));
    m_layout = new QVBoxLayout;
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_screens[0] = new WaveMainWidgetPlotter;
    m_screens[1] = new WaveMainWidgetPlotter;
    m_layout->addWidget(m_screens[0]);
    m_screens[1]->hide();
    setLayout(m_layout);
}

WaveMainWidget::~WaveMainWidget()
{
    // Deleted by hand because a screen gets this widget as its parent only through the layout: the
    // second one has none until two screens have been shown. A deleted child leaves its parent's
    // list, so QWidget does not delete it again.
    delete m_screens[0];
    delete m_screens[1];
}

void WaveMainWidget::setWorker(Wave* worker)
{
    // A null worker is ignored and the one set before stays in use.
    if (!worker)
        return;
    m_worker = worker;
    m_screens[0]->setWorker(worker);
    m_screens[1]->setWorker(worker);
    // The screens are opaque: each frame repaints them (and the read-out
    // above them) here.
    connect(worker, &Wave::waveDataUpdated, this, &WaveMainWidget::repaintScreens, Qt::UniqueConnection);
}

// Without a worker this lays out a single screen and connects nothing, so it has to be called
// again once setWorker() has run.
void WaveMainWidget::cfgInit()
{
    slotScreenSplit();
    applyMapping();
    repaintScreens();
    if (!m_worker)
        return;
    // Once per connection: the unique connections keep a reconnect from
    // doubling them.
    const auto unique = Qt::UniqueConnection;
    connect(m_worker, &Wave::waveScreensChanged, this, &WaveMainWidget::slotScreenSplit, unique);
    connect(m_worker, &Wave::waveMapModeChanged, this, &WaveMainWidget::slotWaveMappingChanged, unique);
    connect(m_worker, &Wave::waveMapModeDefineChanged, this, &WaveMainWidget::slotWaveMappingChanged, unique);
    // Qt recognises a duplicate connection only for member function slots; a lambda here would
    // defeat the unique connections.
    void (WaveMainWidget::*repaint)() = &WaveMainWidget::repaintScreens;
    for (void (Wave::*signal)() :
         {&Wave::waveShowStyleChanged, &Wave::waveShowScaleChanged, &Wave::waveShowLabelChanged,
          &Wave::waveTimeDivChanged, &Wave::waveTriggerSourceChanged, &Wave::waveItemDisplayChanged,
          &Wave::zoomChanged, &Wave::positionChanged, &Wave::waveCursorSwitchChanged, &Wave::positionC1Changed,
          &Wave::positionC2Changed, &Wave::c1WaveChanged, &Wave::c2WaveChanged, &Wave::waveDataCleared,
          &Wave::graticuleChanged, &Wave::waveTriggerLevelChanged})
        connect(m_worker, signal, this, repaint, unique);
}

void WaveMainWidget::repaintScreens()
{
    // Only the screens and, where its text changes, the read-out over them
    // are repainted: the margins around the screens stay as they are, and
    // the read-out, which lies inside the lower screen, takes what the
    // cursors read on this frame before the paint, so one paint shows both.
    for (int i = 0; i < m_shownScreens; ++i)
        m_screens[i]->update();
    // update() only queues a paint, so the cursor values and the text set below are still in time
    // for it. A hidden view stops here, and paintEvent() refreshes the text once it is shown.
    if (!isVisible())
        return;
    if (m_worker && m_worker->waveCursorSwitch()) {
        for (int i = 0; i < m_shownScreens; ++i)
            m_screens[i]->readCursors();
    }
    updateReadOut();
}

void WaveMainWidget::slotScreenSplit()
{
    // Both screens leave the layout first, so that adding them again keeps screen 0 above screen
    // 1.
    for (WaveMainWidgetPlotter* s : m_screens) {
        m_layout->removeWidget(s);
        s->hide();
    }
    const int wanted = m_worker ? m_worker->waveScreens() : 1;
    // Any count is brought to 1 or 2: 0 gives one screen, 4 gives two.
    const int count = wanted >= 2 ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        // Added before it is shown: a screen that has no parent yet would open as a window of its
        // own.
        m_layout->addWidget(m_screens[i]);
        m_screens[i]->show();
    }
    // Has to be set before applyMapping(), since autoMapping() deals the traces out over this many
    // screens.
    m_shownScreens = count;
    applyMapping();
    repaintScreens();
}

void WaveMainWidget::slotWaveMappingChanged()
{
    applyMapping();
    repaintScreens();
}

void WaveMainWidget::applyMapping()
{
    if (!m_worker)
        return;
    if (m_worker->waveMapMode() == 1)
        definedMapping();
    else
        autoMapping();
}

// Deals the displayed traces out to the shown screens in turn, voltage before current within an
// element. A trace that is not displayed takes no turn: with elements 0 and 1, two screens and U1,
// U2 and I2 displayed, U1 goes to the first screen, U2 to the second and I2 to the first again.
void WaveMainWidget::autoMapping()
{
    int masks[2] = {0, 0};
    int s = 0;
    const int display = m_worker->waveItemDisplay();
    for (int e : m_worker->elements()) {
        if (e < 0 || e > 2)
            continue;
        for (int bit : {m_traceBits[2 * e], m_traceBits[2 * e + 1]}) {
            if (!(display & bit))
                continue;
            masks[s] |= bit;
            if (++s >= m_shownScreens)
                s = 0;
        }
    }
    m_screens[0]->setTraceMask(masks[0]);
    m_screens[1]->setTraceMask(masks[1]);
}

// Screen numbers count from 1. Trace 3, for example, is the current of element 1 and takes that
// element's current screen. The worker must be set.
int WaveMainWidget::screenOfTrace(int k) const
{
    const uchar e = uchar(k / 2);
    return (k % 2) ? m_worker->curScreenNum(e) : m_worker->voltScreenNum(e);
}

void WaveMainWidget::definedMapping()
{
    int masks[2] = {0, 0};
    const int display = m_worker->waveItemDisplay();
    for (int k = 0; k < 6; ++k) {
        if (!(display & m_traceBits[k]))
            continue;
        const int n = screenOfTrace(k);
        // A trace with another screen number is drawn nowhere. One set to screen 2 while a single
        // screen is shown goes into the hidden screen's mask.
        if (n == 1 || n == 2)
            masks[n - 1] |= m_traceBits[k];
    }
    m_screens[0]->setTraceMask(masks[0]);
    m_screens[1]->setTraceMask(masks[1]);
}

bool WaveMainWidget::isCursorShown(int which) const
{
    if (!m_worker)
        return false;
    const int k = which == 0 ? m_worker->c1Wave() : m_worker->c2Wave();
    // The range check comes first because k indexes the six trace bits.
    if (k < 0 || k > 5 || !(m_worker->waveItemDisplay() & m_traceBits[k]))
        return false;
    // Automatic mapping uses shown screens only, so the screen needs no check. A trace placed by
    // the user on screen 2 has no visible cursor while the view has one screen.
    if (m_worker->waveMapMode() == 0)
        return true;
    return screenOfTrace(k) <= m_worker->waveScreens();
}

QString WaveMainWidget::siText(double value, int digits)
{
    static const char* const prefixes[17] = {"y", "z", "a", "f", "p", "n", "u", "m", "",
                                             "K", "M", "G", "T", "P", "E", "Z", "Y"};
    double c = qAbs(value);
    int i = 8;
    if (c > 0 && c < 1) {
        while (c < 1 && i > 0) {
            c *= 1000;
            --i;
            if (!(c > 0))
                break;
        }
    } else if (c > 1000) {
        while (i < 16) {
            c /= 1000;
            ++i;
            if (c <= 1000)
                break;
        }
    }
    // Pads with zeros and then cuts, so that the width stays steady while values change: with 5
    // digits, 12.3 becomes "12.30000" and then "12.300".
    QString t = QString::number(c, 'g', digits);
    t += t.contains(QLatin1Char('.')) ? QStringLiteral("0000") : QStringLiteral(".0000");
    t = t.left(digits + 1) + QLatin1Char(' ') + QLatin1String(prefixes[i]);
    return value < 0 ? QLatin1Char('-') + t : t;
}

// Gives six lines in every case, with dashes for what cannot be read, because updateReadOut()
// reserves the height of six lines.
QString WaveMainWidget::readOutText() const
{
    const QString dashes = QStringLiteral(" --------");
    const QStringList heads{QStringLiteral("Y+:"), QStringLiteral("Yx:"), QString::fromUtf8("\u0394Y:"),
                            QStringLiteral("X+:"), QStringLiteral("Xx:"), QString::fromUtf8("\u0394X:")};
    QStringList lines;
    if (!m_worker || !m_worker->isWaveDataValid()) {
        for (const QString& head : heads)
            lines << head + dashes;
        return lines.join(QLatin1Char('\n'));
    }
    const int r = int(m_worker->resolution());
    const bool c1 = isCursorShown(0);
    const bool c2 = isCursorShown(1);
    const QString gap = QStringLiteral("  ");
    lines << (c1 ? heads[0] + gap + siText(m_worker->c1Value(), r) + m_worker->c1Unit() : heads[0] + dashes);
    lines << (c2 ? heads[1] + gap + siText(m_worker->c2Value(), r) + m_worker->c2Unit() : heads[1] + dashes);
    if (c1 && c2) {
        // A difference between unlike units, such as a voltage and a current, is shown without a
        // unit.
        const QString unit = m_worker->c1Unit() == m_worker->c2Unit() ? m_worker->c1Unit() : QString();
        lines << heads[2] + gap + siText(qAbs(m_worker->c2Value() - m_worker->c1Value()), r) + unit;
    } else {
        lines << heads[2] + dashes;
    }
    lines << (c1 ? heads[3] + gap + m_worker->c1TimeText() : heads[3] + dashes);
    lines << (c2 ? heads[4] + gap + m_worker->c2TimeText() : heads[4] + dashes);
    lines << (c1 && c2 ? heads[5] + gap + m_worker->deltaTimeText() : heads[5] + dashes);
    return lines.join(QLatin1Char('\n'));
}

void WaveMainWidget::updateReadOut()
{
    if (!m_worker || !m_worker->waveCursorSwitch()) {
        if (!m_readOut->text().isEmpty())
            m_readOut->setText(QString());
        return;
    }
    // Only what changed is touched: a label change repaints the screens
    // below it.
    QFont font(QStringLiteral("Arial"), 15);
    // The pixel size replaces the point size given above, so the text height does not follow the
    // screen's dpi.
    font.setPixelSize(13);
    if (m_readOut->font() != font)
        m_readOut->setFont(font);
    const QFontMetrics metrics(font);
    // Counted back from the lower right corner, so the place has to be worked out again whenever
    // the view's size changes.
    const QPoint at(int(width() - 200.7 - 10), int(height() - 20.07 - 6 * metrics.height() - 10));
    // The read-out stays inside the lower screen, off the view's margins: a
    // read-out reaching into them would have what lies behind the view
    // repainted with each change of its text. Its text is left-aligned and
    // ends long before the right margin; it is centred in the height, so a
    // read-out cut at the bottom margin moves down by half of what is cut.
    const QMargins margins = m_layout->contentsMargins();
    int cut = qMax(0, at.y() + 120 - (height() - margins.bottom()));
    // Made even so that halving loses nothing and the text's centre stays put: a cut of 5 becomes
    // 6, the top moves down by 3 and the height falls to 114, which leaves the centre 60 below
    // at.y().
    cut += cut % 2;
    const QRect area(at.x(), at.y() + cut / 2, qMax(0, qMin(220, width() - margins.right() - at.x())), qMax(0, 120 - cut));
    if (m_readOut->geometry() != area) {
        m_readOut->setFixedSize(area.size());
        m_readOut->move(area.topLeft());
    }
    // The last child is the topmost one. A screen added to the layout for the first time becomes
    // the last child and would cover the read-out.
    if (children().last() != m_readOut)
        m_readOut->raise();
    const QString text = readOutText();
    if (m_readOut->text() != text)
        m_readOut->setText(text);
}

void WaveMainWidget::paintEvent(QPaintEvent* event)
{
    // The read-out is not in the layout, so a resize, which no worker signal reports, is followed
    // here.
    updateReadOut();
    QWidget::paintEvent(event);
}

void WaveMainWidget::closeEvent(QCloseEvent* event)
{
    // An ignored close event keeps the widget open.
    event->ignore();
    updateGeometry();
}

void WaveMainWidget::contextMenuEvent(QContextMenuEvent* event)
{
    Q_UNUSED(event);
    emit showSettingsWidget();
}

void WaveMainWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
}

void WaveMainWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
}

void WaveMainWidget::changeEvent(QEvent* event)
{
    // The title was translated when it was set and does not follow a language change by itself.
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(tr("Wave"));
    QWidget::changeEvent(event);
}
