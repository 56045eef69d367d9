/*
 * Shows the trend screens stacked in one column with a cursor read-out laid over them. Signals
 * from the worker end in one of two paths: a change of screen count or channel source
 * redistributes the channels through masks, and other changes schedule a repaint of the shown
 * screens. The read-out text is rebuilt from the worker's cursor values, both on those repaints
 * and after a screen has measured the cursors. The view creates its screens once and afterwards
 * only shows, hides and lays them out.
 */
#include "views/trend/trendmainwidget.h"

#include "core/pabasicitem.h"
#include "views/trend/trend.h"
#include "views/trend/trendmainwidgetplotter.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Neighbouring entries differ by a factor of 1000, and index 8 is the empty prefix. choosePrefix
// stays within 0 to 16 to match.
const char* const kPrefixes[17] = {"y", "z", "a", "f", "p", "n", "u", "m", "", "K", "M", "G", "T", "P", "E", "Z", "Y"};
const QString kDashes = QStringLiteral("------------");

// Phase values are printed without a prefix and keep their sign inside the number.
bool isPhaseItem(int function)
{
    return function == PABasicItem::ItemFai || function == PABasicItem::ItemFaiHarm ||
           function == PABasicItem::ItemFaiUHarm || function == PABasicItem::ItemFaiIHarm;
}

// Scales c into [1, 1000] where it can; returns the prefix index (8: none).
int choosePrefix(double& c)
{
    // 0.0025 becomes 2.5 with index 7 (m), and 1500 becomes 1.5 with index 9 (K). Exactly 1000
    // stays as it is, and so do zero and negative values, so callers that want scaling pass a
    // magnitude. The index limits end the loops for values beyond the table.
    int index = 8;
    if (c > 0 && c < 1) {
        while (c < 1 && index > 0 && c > 0) {
            c *= 1000;
            --index;
        }
    } else if (c > 1000) {
        while (c > 1000 && index < 16) {
            c /= 1000;
            ++index;
        }
    }
    return index;
}

QString padded(double value, int digits)
{
    // The appended zeros give the callers enough characters to cut from: with 5 digits, 2.5
    // becomes 2.50000 and 230 becomes 230.0000.
    QString t = QString::number(value, 'g', digits);
    t += t.contains(QLatin1Char('.')) ? QStringLiteral("0000") : QStringLiteral(".0000");
    return t;
}

// Keeps d characters when the point stands at index d or later, else d + 1.
QString cutAtPoint(const QString& t, int digits)
{
    // With 5 digits, 123.450000 is cut to 123.45, five digits and the point. With 3 digits,
    // 123.0000 is cut to 123, so no bare point is left at the end. A minus sign counts as a
    // character: -30.50000 with 5 digits gives -30.50.
    const int dot = t.indexOf(QLatin1Char('.'));
    return t.left(dot >= digits ? digits : digits + 1);
}

} // namespace

TrendMainWidget::TrendMainWidget(QWidget* parent)
    : QWidget(parent), m_label(new QLabel(this)), m_layout(new QVBoxLayout)
{
    m_layout->setSpacing(0);
    // The margin of one pixel leaves room for the hover border set below.
    m_layout->setContentsMargins(1, 1, 1, 1);
    QPalette palette = m_label->palette();
    palette.setBrush(QPalette::All, QPalette::WindowText, QBrush(Qt::white));
    m_label->setPalette(palette);
    m_label->setStyleSheet(QStringLiteral("color: white"));
    m_label->setAttribute(Qt::WA_TranslucentBackground);
    for (TrendMainWidgetPlotter*& screen : m_screens) {
        // Created without a parent; adding a screen to the layout makes it a child of this view.
        // Until then only m_screens holds it.
        screen = new TrendMainWidgetPlotter(nullptr);
        screen->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding));
        // The cursors are measured while a screen paints, after the view
        // asked for the repaint: the read-out takes the new values once that
        // paint is over, or it would keep the previous frame's values until
        // another frame came (never, on a held instrument).
        connect(screen, &TrendMainWidgetPlotter::cursorsMeasured, this,
                [this] {
                    if (isVisible())
                        updateReadout();
                },
                Qt::QueuedConnection);
    }
    m_layout->addWidget(m_screens[0]);
    setStyleSheet(QStringLiteral("QWidget:hover{border:1px solid red;}"));
    setLayout(m_layout);
}

TrendMainWidget::~TrendMainWidget()
{
    // Screens that were never laid out have no parent to delete them. Deleting one that is a child
    // is fine too, as it leaves its parent's list first.
    for (TrendMainWidgetPlotter* screen : m_screens)
        delete screen;
    delete m_label;
}

TrendMainWidgetPlotter* TrendMainWidget::screen(int index) const
{
    // Returns null for an index out of range.
    return index >= 0 && index < ScreenCount ? m_screens[index] : nullptr;
}

void TrendMainWidget::setWorker(Trend* worker)
{
    // Dropping the old connections keeps a replaced worker from driving this view, and setting the
    // same worker twice from doubling each repaint.
    if (m_worker)
        disconnect(m_worker, nullptr, this, nullptr);
    m_worker = worker;
    for (TrendMainWidgetPlotter* screen : m_screens)
        screen->setWorker(worker);
    if (!worker)
        return;
    // The braced list deduces a single type, so only signals of the same signature can be added to
    // it.
    for (auto signal : {&Trend::updateScreen, &Trend::timeDivChanged, &Trend::scaleValueSwitchChanged,
                        &Trend::trendLabelSwitchChanged, &Trend::trendStyleChanged, &Trend::graticuleChanged,
                        &Trend::cursorStateChanged, &Trend::measureItemC1Changed, &Trend::measureItemC2Changed})
        connect(worker, signal, this, &TrendMainWidget::repaintScreens);
    // What else the screens draw: the cursors and each channel's curve and
    // scale (a held instrument sends no new samples to repaint for).
    for (auto signal : {&Trend::positionC1Changed, &Trend::positionC2Changed, &Trend::linkageChanged})
        connect(worker, signal, this, &TrendMainWidget::repaintScreens);
    // The lambda takes no arguments, so it fits signals of any signature.
    const auto repaint = [this] { repaintScreens(); };
    connect(worker, &Trend::trendFunctionChanged, this, repaint);
    connect(worker, &Trend::trendElementChanged, this, repaint);
    connect(worker, &Trend::trendOrderChanged, this, repaint);
    connect(worker, &Trend::trendScaleModeChanged, this, repaint);
    connect(worker, &Trend::trendUpperScaleChanged, this, repaint);
    connect(worker, &Trend::trendLowerScaleChanged, this, repaint);
    connect(worker, &Trend::trendScreensChanged, this, &TrendMainWidget::onTrendScreensChanged);
    connect(worker, &Trend::trendSourceChanged, this, &TrendMainWidget::onTrendMappingChanged);
    connect(worker, &Trend::sigSettingUpdate, this, &TrendMainWidget::onSettingUpdate);
    // This returns early when the screen count is unchanged, so the mapping is refreshed
    // separately for the new worker.
    onTrendScreensChanged();
    onTrendMappingChanged();
}

void TrendMainWidget::onTrendScreensChanged()
{
    if (!m_worker)
        return;
    // Zero or a count above ScreenCount falls back to one screen.
    int n = m_worker->trendScreens();
    if (n == 0 || n > ScreenCount)
        n = 1;
    if (n == m_shownScreens)
        return;
    // All shown screens leave the layout before the new set is added, which keeps them in index
    // order. A removed screen stays a child and would remain visible without hide().
    for (int i = 0; i < m_shownScreens; ++i) {
        m_layout->removeWidget(m_screens[i]);
        m_screens[i]->hide();
    }
    for (int i = 0; i < n; ++i) {
        m_layout->addWidget(m_screens[i]);
        m_screens[i]->show();
    }
    // Must be stored before the two calls below, since both loop over m_shownScreens.
    m_shownScreens = n;
    onTrendMappingChanged();
    repaintScreens();
}

void TrendMainWidget::repaintScreens()
{
    // The view itself shows only its margin (the hover border) and the
    // read-out beside the screens: repainting all of it would paint the
    // margin and everything under it again with every frame. Here the
    // read-out follows a change of the cursor settings (cursors off: empty);
    // the values of this frame reach it once the screens have measured them.
    if (isVisible())
        updateReadout();
    // update() only schedules a paint, so several signals in a row usually end in one repaint.
    for (int i = 0; i < m_shownScreens; ++i)
        m_screens[i]->update();
}

// Deals the enabled channels out in ascending order, with the first screens taking the remainder.
// Channels 0, 1, 3, 4 and 6 on two screens give quotas of 3 and 2: screen 0 gets 0, 1 and 3 (mask
// 0x0B), screen 1 gets 4 and 6 (mask 0x50).
void TrendMainWidget::onTrendMappingChanged()
{
    if (!m_worker)
        return;
    // Used as a divisor below, so it must not be zero; onTrendScreensChanged stores at least 1 for
    // a count of zero.
    const int n = m_shownScreens;
    const uint source = m_worker->trendSource();
    const int m = m_worker->enabledCount(0xFFu);
    // Declared outside the loop so that each screen goes on where the last one stopped and no
    // channel is drawn twice.
    int channel = 0;
    for (int s = 0; s < n; ++s) {
        int quota = m / n + (s < m % n ? 1 : 0);
        int mask = 0;
        while (quota > 0 && channel < Trend::ChannelCount) {
            if (source & (1u << channel)) {
                mask |= 1 << channel;
                --quota;
            }
            ++channel;
        }
        m_screens[s]->setChannelMask(mask);
    }
}

void TrendMainWidget::onSettingUpdate()
{
    // Screen 0 is part of the layout for every screen count.
    m_screens[0]->takeTrendSource();
}

QString TrendMainWidget::readoutValueText(int digits, double value, const QString& unit)
{
    // The sign is taken off for choosePrefix and put back at the end. With 5 digits and unit A,
    // -0.0123 is scaled to 12.3 with prefix m, padded to 12.30000, cut to six characters and
    // returned as -12.300 mA.
    double c = std::fabs(value);
    const int prefix = choosePrefix(c);
    QString t = padded(c, digits).left(digits + 1);
    QString result = t + QLatin1Char(' ') + QLatin1String(kPrefixes[prefix]);
    if (value < 0)
        result.prepend(QLatin1Char('-'));
    return result + unit;
}

QString TrendMainWidget::phaseText(int digits, double value)
{
    return cutAtPoint(padded(value, digits), digits);
}

QString TrendMainWidget::timeText(int digits, double value)
{
    // With 5 digits, 0.25 becomes 250.00m, and the caller appends the s. A negative time would
    // stay unscaled, which is why the difference is passed as a magnitude.
    double c = value;
    const int prefix = choosePrefix(c);
    return cutAtPoint(padded(c, digits), digits) + QLatin1String(kPrefixes[prefix]);
}

QString TrendMainWidget::readoutText()
{
    // An empty text blanks the label while the cursors are off.
    if (!m_worker || !m_worker->cursorState())
        return QString();
    Trend* t = m_worker;
    const int r = int(t->resolution());
    const QString u1 = t->c1Unit(), u2 = t->c2Unit();
    const double y1 = t->c1Value, y2 = t->c2Value;
    const bool phase1 = isPhaseItem(t->trendFunction(uchar(t->measureItemC1())));
    const bool phase2 = isPhaseItem(t->trendFunction(uchar(t->measureItemC2())));
    // Computed even when the units differ; the difference is then printed without passing a unit.
    const double dy = std::fabs(y2 - y1);

    QString lines[6];
    lines[0] = QStringLiteral("Y+:  ") + (phase1 ? phaseText(r, y1) + u1 : readoutValueText(r, y1, u1));
    lines[1] = QStringLiteral("Yx:  ") + (phase2 ? phaseText(r, y2) + u2 : readoutValueText(r, y2, u2));
    if (u1 == u2)
        lines[2] = QStringLiteral("\u0394Y:  ") +
                   (phase1 || phase2 ? phaseText(r, dy) + u2 : readoutValueText(r, dy, u1));
    else
        lines[2] = QStringLiteral("\u0394Y:  ") + readoutValueText(r, dy);
    lines[3] = QStringLiteral("X+:  ") + timeText(5, t->c1Seconds) + QLatin1Char('s');
    lines[4] = QStringLiteral("Xx:  ") + timeText(5, t->c2Seconds) + QLatin1Char('s');
    lines[5] = QStringLiteral("\u0394X:  ") + timeText(5, std::fabs(t->deltaSeconds)) + QLatin1Char('s');

    // An invalid cursor dashes out its own value and time and also both differences, which depend
    // on it. Its time text is updated here because c1TimeText() is read further down, after both
    // checks.
    if (!t->isC1Valid()) {
        lines[0] = QStringLiteral("Y+:  ") + kDashes;
        lines[2] = QStringLiteral("\u0394Y:  ") + kDashes;
        lines[3] = QStringLiteral("X+:  ") + kDashes;
        lines[5] = QStringLiteral("\u0394X:  ") + kDashes;
        t->updateC1TimeText(0, -1);
    }
    if (!t->isC2Valid()) {
        lines[1] = QStringLiteral("Yx:  ") + kDashes;
        lines[2] = QStringLiteral("\u0394Y:  ") + kDashes;
        lines[4] = QStringLiteral("Xx:  ") + kDashes;
        lines[5] = QStringLiteral("\u0394X:  ") + kDashes;
        t->updateC2TimeText(0, -1);
    }
    QString text;
    for (int i = 0; i < 6; ++i) {
        if (i)
            text += QLatin1Char('\n');
        text += lines[i];
    }
    text += QStringLiteral("\nD+:  ") + t->c1TimeText() + QLatin1Char('\n') + QStringLiteral("Dx:  ") +
            t->c2TimeText() + QLatin1Char('\n');
    return text;
}

void TrendMainWidget::updateReadout()
{
    const QString text = readoutText();
    // paintEvent calls this method, so the label is touched only on a real change; otherwise each
    // paint could schedule the next.
    if (m_label->text() != text)
        m_label->setText(text);
    // Screens laid out after the label would cover it.
    if (children().last() != m_label)
        m_label->raise();
    // The read-out's font and place follow the view's size alone.
    if (size() == m_readoutPlacedFor)
        return;
    m_readoutPlacedFor = size();
    // A height of 578 gives a 12 pixel font and 1156 gives 24. Below about 462 the factor is held
    // at 0.8, which truncates to 9 pixels.
    const float s = qMax(0.8f, float(height() / 578.0));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(qMax(1, int(s * 12)));
    if (m_label->font() != font)
        m_label->setFont(font);
    const int w = width() / 5;
    // The text has eight lines and a trailing line break, so ten font heights hold it with some
    // room to spare.
    const int h = 10 * QFontMetrics(font).height();
    // Starts at seven tenths of the width, is one fifth wide and rests on the bottom edge.
    const QRect geometry(width() * 7 / 10, height() - h, w, h);
    if (m_label->geometry() != geometry)
        m_label->setGeometry(geometry);
}

void TrendMainWidget::paintEvent(QPaintEvent* event)
{
    updateReadout();
    QWidget::paintEvent(event);
}

void TrendMainWidget::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the view open when a close is requested.
    event->ignore();
    updateGeometry();
}

void TrendMainWidget::contextMenuEvent(QContextMenuEvent* event)
{
    emit showSettingsWidget();
    // An ignored context menu event is passed on to the parent widget.
    event->ignore();
}
