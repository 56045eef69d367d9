/*
 * Draws one phasor pane and keeps its texts in step with the worker. The worker supplies the
 * pane's setting, the vector records and the label texts, while the analyzer supplies wiring,
 * ranges and PLL source. Settings, wiring and label signals decide which labels are visible;
 * dataUpdated only refreshes their texts. Painting lays the strokes of the current records over a
 * cached grid pixmap, which resizing or hiding drops. m_element steers both paths: it holds either
 * a single element or the value for the whole wiring.
 */
#include "views/vector/vectorplotter.h"

#include "core/dataframe.h"
#include "core/poweranalyzer.h"
#include "views/vector/vectorworker.h"

#include "ui_vectorplotter.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QtMath>

#include <cmath>
#include <cstring>

namespace {

constexpr int kWiringView = VectorSettingRules::WiringElement;
// Beyond this a coordinate only leaves the pane; the bound keeps the integer
// conversion defined for any scale the settings may hold.
constexpr double kCoordinateLimit = 1.0e6;

// A NaN or infinite value becomes 0, since converting it to int would be undefined. The cut works
// toward zero on both sides: 3.7 gives 3 and -3.7 gives -3.
int toPixel(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(qBound(-kCoordinateLimit, value, kCoordinateLimit)); // cut toward zero
}

QString fixed2(float value)
{
    return QString::number(double(value), 'f', 2);
}

} // namespace

const QStringList& VectorPlotter::vectorColors()
{
    static const QStringList colors{QStringLiteral("#EFEA3A"), QStringLiteral("#6AB82D"),
                                    QStringLiteral("#AB539B"), QStringLiteral("#71C7D5"),
                                    QStringLiteral("#E71F19"), QStringLiteral("#EB5F1A")};
    return colors;
}

VectorPlotter::VectorPlotter(QWidget* parent, int index)
    : QWidget(parent), ui(new Ui::VectorPlotter), m_index(index)
{
    ui->setupUi(this);
}

VectorPlotter::~VectorPlotter()
{
    delete ui;
}

// Searches the whole child tree by object name and gives null when no label has that name.
QLabel* VectorPlotter::label(const char* name) const
{
    return findChild<QLabel*>(QLatin1String(name));
}

QWidget* VectorPlotter::box(const char* name) const
{
    return findChild<QWidget*>(QLatin1String(name));
}

// The analyzer may have been set before the pane got its worker. In that case setPA is not waited
// for and onAnalyzerSet runs at once.
void VectorPlotter::setWorker(Vector* worker)
{
    m_worker = worker;
    if (!worker)
        return;
    m_element = worker->setting(m_index).element;
    connect(worker, &Vector::setPA, this, &VectorPlotter::onAnalyzerSet, Qt::UniqueConnection);
    connect(worker, &Vector::dataUpdated, this, &VectorPlotter::updateLabels, Qt::UniqueConnection);
    if (worker->powerAnalyzer())
        onAnalyzerSet(worker->powerAnalyzer());
}

// Runs again for each setPA signal, so the connections below are unique; otherwise every new
// analyzer would add another call per signal.
void VectorPlotter::onAnalyzerSet(PowerAnalyzer* analyzer)
{
    m_analyzer = analyzer;
    if (!m_worker)
        return;
    connect(m_worker, &Vector::wiringTypeChanged, this, &VectorPlotter::onWiringChanged, Qt::UniqueConnection);
    connect(m_worker, &Vector::vectorSettingsChanged, this, &VectorPlotter::setElement, Qt::UniqueConnection);
    connect(m_worker, &Vector::labelChanged, this, &VectorPlotter::onLabelOn, Qt::UniqueConnection);
    // The instrument's settings may change the first pane's element without
    // a settings-change signal; the page reloads on this one, so does the pane.
    connect(m_worker, &Vector::factoryResetting, this, &VectorPlotter::setElement, Qt::UniqueConnection);
}

bool VectorPlotter::labelsOn() const
{
    return m_worker && m_worker->isLabelOn();
}

int VectorPlotter::wiringType() const
{
    // Without an analyzer this gives 0, the type for which onWiringChanged hides the whole wiring
    // box.
    return m_analyzer ? m_analyzer->wiringType() : 0;
}

// --- Label visibility ----------------------------------------------------------------

void VectorPlotter::setElement()
{
    if (!m_worker)
        return;
    m_element = m_worker->setting(m_index).element;
    // onElementChanged handles the single elements, everything else goes to onWiringChanged, which
    // itself ignores values other than the wiring view. Both leave the labels alone while labels
    // are off, but the repaint is still asked for because the vectors depend on the element too.
    if (m_element >= 0 && m_element < kWiringView)
        onElementChanged();
    else
        onWiringChanged(wiringType());
    update();
}

// Hides every label in the wiring box first, then shows only those that fit a single element: the
// wiring and PLL lines and the element's own phase angle. The first element box serves whichever
// element is chosen, as updateLabels fills box 0 with that element's values.
void VectorPlotter::onElementChanged()
{
    if (!labelsOn())
        return;
    ui->WiringBox->show();
    for (QLabel* l : ui->WiringBox->findChildren<QLabel*>())
        l->hide();
    ui->Element1Box->hide();
    ui->Element2Box->hide();
    ui->Element3Box->hide();
    ui->label_Wiring->show();
    ui->label_Pll->show();
    ui->Element1Box->show();
    QLabel* phase[] = {ui->label_U1I1, ui->label_U1I2, ui->label_U1I3};
    if (m_element >= 0 && m_element < 3)
        phase[m_element]->show();
}

// Starts from all labels shown and lets each wiring type take away what it has no values for.
// Starting from the full set matters, because the previous type or the element view may have
// hidden labels that this one needs.
void VectorPlotter::onWiringChanged(int wiringType)
{
    if (!labelsOn() || m_element != kWiringView)
        return;
    ui->WiringBox->show();
    ui->Element1Box->hide();
    ui->Element2Box->hide();
    ui->Element3Box->hide();
    for (QLabel* l : ui->WiringBox->findChildren<QLabel*>())
        l->show();
    switch (wiringType) {
    case 0:
        ui->WiringBox->hide();
        break;
    // Two elements take part, so the third box, the angles to U3 and I3 and both unbalance values
    // stay hidden.
    case 1:
    case 2:
        for (QLabel* l : {ui->label_U1, ui->label_U1U3, ui->label_U1I3, ui->label_Unb, ui->label_UnbZero})
            l->hide();
        ui->Element1Box->show();
        ui->Element2Box->show();
        break;
    case 3:
        ui->label_U1->hide();
        ui->label_UnbZero->hide();
        ui->Element1Box->show();
        ui->Element2Box->show();
        ui->Element3Box->show();
        ui->label_Unb->show();
        break;
    case 4:
        ui->label_U1->hide();
        ui->Element1Box->show();
        ui->Element2Box->show();
        ui->Element3Box->show();
        ui->label_Unb->show();
        ui->label_UnbZero->show();
        break;
    // An unknown type leaves the wiring labels shown but all three element boxes hidden.
    default:
        break;
    }
}

// When switching on, onWiringChanged asks the worker again through labelsOn(), so the worker's
// flag must already be set when this signal arrives.
void VectorPlotter::onLabelOn(bool isLabelOn)
{
    if (isLabelOn) {
        if (m_element >= 0 && m_element < kWiringView) {
            ui->Element1Box->show();
            ui->Element2Box->hide();
            ui->Element3Box->hide();
        } else {
            onWiringChanged(wiringType());
        }
        ui->WiringBox->show();
    } else {
        ui->Element1Box->hide();
        ui->Element2Box->hide();
        ui->Element3Box->hide();
        ui->WiringBox->hide();
    }
}

// --- Label texts --------------------------------------------------------------------

QList<QLabel*> VectorPlotter::elementLabels(int box) const
{
    QList<QLabel*> labels;
    for (int k = 0; k < 7; ++k)
        labels << label(QStringLiteral("label_E%1_%2").arg(box + 1).arg(k).toLatin1().constData());
    return labels;
}

// Texts and style sheets are set only when they differ, which spares the layout and repaint work
// that a set can cause on every frame.
void VectorPlotter::updateLabels()
{
    if (!isVisible() || !m_worker)
        return;
    const QStringList texts = m_worker->labelTexts();
    const QStringList& colors = vectorColors();
    auto fill = [&](int box, int element) {
        const QList<QLabel*> labels = elementLabels(box);
        for (int k = 0; k < labels.size(); ++k) {
            // The worker's list holds seven texts per element, so element 2 starts at entry 14. A
            // list that is too short gives empty texts instead of an access past its end.
            const QString& text = texts.value(7 * element + k);
            if (labels.at(k)->text() != text)
                labels.at(k)->setText(text);
        }
        // Only the first two labels of a box are coloured, to match the element's voltage and
        // current vectors; element 1 takes colours 2 and 3.
        const QString u = QStringLiteral("color:%1").arg(colors.at(2 * element));
        const QString i = QStringLiteral("color:%1").arg(colors.at(2 * element + 1));
        if (labels.at(0)->styleSheet() != u)
            labels.at(0)->setStyleSheet(u);
        if (labels.at(1)->styleSheet() != i)
            labels.at(1)->setStyleSheet(i);
    };
    if (m_element == kWiringView) {
        for (int i = 0; i < 3; ++i)
            fill(i, i);
    } else if (m_element >= 0 && m_element < 3) {
        fill(0, m_element);
    }
    updateRangeLabel();
    updateInfoLabels();
}

// Enlarging the vectors makes the same length stand for less, so the range is divided by the
// scale. A range of 300 with crest factor 3 and scale 2 is shown as 450.
void VectorPlotter::updateRangeLabel()
{
    if (!m_analyzer || !m_worker)
        return;
    double voltage = 0.0, current = 0.0;
    m_analyzer->getRange(0, &voltage, &current);
    const double crest = qAbs(m_analyzer->crestFactor());
    const VectorSetting s = m_worker->setting(m_index);
    voltage = voltage * crest / VectorSettingRules::effectiveScale(s.voltScale);
    current = current * crest / VectorSettingRules::effectiveScale(s.currentScale);
    const QString u = PowerAnalyzer::rangeText(true, voltage);
    const QString i = PowerAnalyzer::rangeText(false, current);
    // A pane taller than wide puts voltage and current on two lines.
    const QString text = width() < height() ? QStringLiteral("%1\n%2").arg(u, i) : QStringLiteral("%1,%2").arg(u, i);
    if (ui->label_Range->text() != text)
        ui->label_Range->setText(text);
}

// Must be called with a worker set, which updateLabels has checked. In the element view the angle
// of the shown element is read from phiU1I1 whichever element it is, so the labels for U2_I2 and
// U3_I3 use that field as well.
void VectorPlotter::updateInfoLabels()
{
    if (!m_analyzer)
        return;
    const bool wiringView = m_element == kWiringView;
    VectorArea area;
    // The result of area() is not checked here; if it fills nothing in, the zeroed fields make the
    // angles read 0.00.
    std::memset(&area, 0, sizeof area);
    m_worker->area(m_element, &area);
    auto set = [](QLabel* l, const QString& text) {
        if (l->text() != text)
            l->setText(text);
    };
    const QString deg = QString::fromUtf8("°");
    set(ui->label_Wiring, wiringView ? QStringLiteral("Wiring = ") + m_analyzer->wiringName()
                                     : tr("Element") + QString::number(m_element + 1));
    const QPair<QString, QString> pll = m_analyzer->pllSourceInfo();
    QString pllText = QStringLiteral("PLL:%1 = %2").arg(pll.first, pll.second);
    // An invalid frequency text stands alone, without a unit.
    if (!PowerAnalyzer::isInvalidText(pll.second))
        pllText += QStringLiteral("Hz");
    set(ui->label_Pll, pllText);
    set(ui->label_U1, QString::fromUtf8("φU1    = ") + fixed2(area.phiU1) + deg);
    set(ui->label_U1U2, QString::fromUtf8("φU1_U2 = ") + fixed2(area.phiU1U2) + deg);
    set(ui->label_U1U3, QString::fromUtf8("φU1_U3 = ") + fixed2(area.phiU1U3) + deg);
    set(ui->label_U1I1, QString::fromUtf8("φU1_I1 = ") + fixed2(area.phiU1I1) + deg);
    set(ui->label_U1I2, wiringView ? QString::fromUtf8("φU1_I2 = ") + fixed2(area.phiU1I2) + deg
                                   : QString::fromUtf8("φU2_I2 = ") + fixed2(area.phiU1I1) + deg);
    set(ui->label_U1I3, wiringView ? QString::fromUtf8("φU1_I3 = ") + fixed2(area.phiU1I3) + deg
                                   : QString::fromUtf8("φU3_I3 = ") + fixed2(area.phiU1I1) + deg);
    auto unbalance = [](float value) {
        return std::isnan(value) ? QStringLiteral("nan") : fixed2(value) + QStringLiteral("%");
    };
    set(ui->label_Unb, QStringLiteral("Unb(-)1 = ") + unbalance(area.unbalanceNegative));
    set(ui->label_UnbZero, QStringLiteral("Unb(0)1 = ") + unbalance(area.unbalanceZero));
}

// --- Drawing ----------------------------------------------------------------------

int VectorPlotter::gridUnit(const QSize& size)
{
    return qMin(size.width(), size.height()) / 8;
}

// With unit 37 and scale 1.5 the product is 55.5: the element view keeps it, the wiring view works
// with 55.
double VectorPlotter::vectorScale(bool wiringView, float scale, int unit)
{
    const double s = unit * VectorSettingRules::effectiveScale(scale);
    return wiringView ? double(toPixel(s)) : s;
}

// Gives an empty list while worker, analyzer or data are missing, so the pane then shows its grid
// alone.
QList<VectorPlotter::Stroke> VectorPlotter::strokes() const
{
    QList<Stroke> result;
    if (!m_worker || !m_analyzer)
        return result;
    VectorArea area;
    if (!m_worker->area(m_element, &area))
        return result;
    const int d = gridUnit(size());
    const VectorSetting s = m_worker->setting(m_index);
    const QStringList& colors = vectorColors();
    // Drops a vector as soon as one coordinate is not finite. The y values change sign because
    // widget coordinates grow downward: an end point of (0.5, 0.5) at scale 55 lands on pixel (27,
    // -27).
    auto add = [&](const VectorRecord& r, const QString& color, double scale) {
        if (!std::isfinite(r.x1) || !std::isfinite(r.y1) || !std::isfinite(r.x2) || !std::isfinite(r.y2))
            return;
        Stroke stroke;
        stroke.line = QLine(toPixel(r.x1 * scale), toPixel(-r.y1 * scale), toPixel(r.x2 * scale),
                            toPixel(-r.y2 * scale));
        stroke.color = QColor(color);
        stroke.dotted = r.lineStyle == 1;
        result.append(stroke);
    };
    if (m_element == kWiringView) {
        // Records: U1, U2, U3, I1, I2, I3.
        static const int colorOf[6] = {0, 2, 4, 1, 3, 5};
        // Wiring type 1 leaves out records 2 and 5, which are U3 and I3.
        const bool twoPhase = wiringType() == 1;
        for (int k = 0; k < 6; ++k) {
            if (twoPhase && (k == 2 || k == 5))
                continue;
            // Records 0 to 2 are voltages and take the voltage scale, the rest the current scale.
            // Record 4, which is I2, takes colour 3.
            add(area.records[k], colors.at(colorOf[k]), vectorScale(true, k < 3 ? s.voltScale : s.currentScale, d));
        }
    } else if (m_element >= 0 && m_element < 3) {
        add(area.records[0], colors.at(2 * m_element), vectorScale(false, s.voltScale, d));
        add(area.records[1], colors.at(2 * m_element + 1), vectorScale(false, s.currentScale, d));
    }
    return result;
}

void VectorPlotter::renderGrid()
{
    const qreal ratio = devicePixelRatioF();
    const int w = width(), h = height();
    // Sized in device pixels to stay sharp on scaled screens; at least one pixel each way keeps
    // the pixmap valid for the painter.
    m_grid = QPixmap(QSize(qMax(1, int(w * ratio)), qMax(1, int(h * ratio))));
    m_grid.setDevicePixelRatio(ratio);
    m_grid.fill(Qt::transparent);
    QPainter p(&m_grid);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::gray, 1, Qt::SolidLine));
    p.drawRect(rect());
    p.setPen(QPen(Qt::white, 1, Qt::DotLine));
    const int d = gridUnit(size());
    const QPoint c(w / 2, h / 2);
    for (int r = 1; r <= 3; ++r)
        p.drawEllipse(c, r * d, r * d);
    // Multiplies before dividing: in a 400 by 300 pane d is 37 and the axes are 129 long, past the
    // outer circle of 111 but inside the half height of 150.
    const int length = 7 * d / 2;
    for (int angle : {0, 120, 240}) {
        // Angles run clockwise from the top: 0 points straight up and 120 to the lower right.
        const double a = qDegreesToRadians(double(angle));
        p.drawLine(c, c + QPoint(qRound(std::sin(a) * length), qRound(-std::cos(a) * length)));
    }
}

void VectorPlotter::paintEvent(QPaintEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    // The ratio is compared too, since it can change without a resize, for instance on a move to
    // another screen. The size is cut to int just as in renderGrid, or the grid would be drawn
    // anew on each paint.
    if (m_grid.isNull() || m_grid.size() != QSize(int(width() * ratio), int(height() * ratio)) ||
        m_grid.devicePixelRatioF() != ratio)
        renderGrid();
    QPainter p(this);
    p.drawPixmap(0, 0, m_grid);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The same integer halves as the grid's centre, so the vectors start exactly where the axes
    // meet.
    p.translate(width() / 2, height() / 2);
    for (const Stroke& s : strokes()) {
        p.setPen(QPen(s.color, 1, s.dotted ? Qt::DotLine : Qt::SolidLine));
        p.drawLine(s.line);
    }
    p.end();
    QWidget::paintEvent(event);
}

void VectorPlotter::resizeEvent(QResizeEvent* event)
{
    const int w = event->size().width(), h = event->size().height();
    // At 400 by 300 this is the smaller of 12 and 14. At 96 dpi, 12 pixels give 9 points, and the
    // margin below becomes 6.
    const double m = qMin(h * 0.04, w * 0.035);
    const int dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    const double points = qBound(5.5, m * 72.0 / dpi, 10.0);
    QList<QLabel*> labels;
    for (QWidget* b : {ui->Element1Box, ui->Element2Box, ui->Element3Box, ui->WiringBox})
        labels << b->findChildren<QLabel*>();
    labels << ui->label_Range;
    for (QLabel* l : labels) {
        QFont f = l->font();
        if (f.pointSizeF() != points) {
            f.setPointSizeF(points);
            l->setFont(f);
        }
    }
    int margin = int(m * 0.5);
    if (margin > 10)
        margin = 10;
    else if (margin < 3)
        margin = 1;
    layout()->setContentsMargins(margin, margin, margin, margin);
    m_grid = QPixmap(); // re-drawn at the new size by the next paint
    QWidget::resizeEvent(event);
}

void VectorPlotter::showEvent(QShowEvent* event)
{
    // The widget already counts as visible during its show event, so updateLabels passes its
    // visibility check.
    QWidget::showEvent(event);
    // Hidden panes skip their label updates: catch up now.
    updateLabels();
}

void VectorPlotter::changeEvent(QEvent* event)
{
    // Builds the translated texts again; a hidden pane does so when it is next shown.
    if (event->type() == QEvent::LanguageChange)
        updateLabels();
    QWidget::changeEvent(event);
}

void VectorPlotter::hideEvent(QHideEvent* event)
{
    // Drawn again by the first paint once shown, rather than kept while
    // another view is shown.
    m_grid = QPixmap();
    QWidget::hideEvent(event);
}
