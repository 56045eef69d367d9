// Every text of the setup pages can be read where the user sees it: in the
// program's pop-up frame, with its pictures, font and style sheets, filled
// from a three-element instrument with every option, in English and in
// Chinese. Each label, radio button, check box and drop-down text must stand
// out from what is drawn behind it and fit the room its control gives it.

#include "support/liveinstrument.h"
#include "support/programlook.h"
#include "support/testenv.h"

#include "controls/mycombobox.h"
#include "core/module.h"
#include "core/tesmond.h"
#include "setup/system/da.h"
#include "setup/system/dawidget.h"
#include "shell/application.h"
#include "shell/menuwidget.h"
#include "simulator/instrumentsimulator.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QResource>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTranslator>
#include <QtMath>

#include <memory>

namespace {

// Contrast of two colours as readability guidelines judge it: 1 for equal
// colours, 21 for black on white.
double luminance(QRgb rgb)
{
    auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : qPow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// What a control shows as its text; empty for controls not looked at.
QString shownText(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->pixmap(Qt::ReturnByValue).isNull() ? label->text() : QString();
    if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w))
        return static_cast<QAbstractButton*>(w)->text();
    if (auto* box = qobject_cast<QComboBox*>(w))
        return box->currentText();
    return QString();
}

// Puts `text` into the control without a signal and without a new layout,
// so two pictures of the control differ only in the text.
void putText(QWidget* w, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
        const QSignalBlocker blockBox(box);
        if (QLineEdit* edit = box->lineEdit()) {
            const QSignalBlocker blockEdit(edit);
            edit->setText(text);
        } else {
            box->setItemText(box->currentIndex(), text);
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    }
}

// The widest line of `text` by the control's font.
int textWidth(const QWidget* w, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, w->fontMetrics().horizontalAdvance(line));
    return widest;
}

// The room the control leaves its text, as its style lays it out.
int textRoom(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->contentsRect().width() - 2 * label->margin() - qMax(0, label->indent());
    if (auto* box = qobject_cast<QComboBox*>(w)) {
        if (QLineEdit* edit = box->lineEdit()) {
            // A line edit keeps 2 pixels free on either side of its text.
            const QMargins m = edit->textMargins();
            return edit->contentsRect().width() - m.left() - m.right() - 4;
        }
        QStyleOptionComboBox option;
        option.initFrom(box);
        return box->style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
            .width();
    }
    auto* button = static_cast<QAbstractButton*>(w);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool radio = qobject_cast<QRadioButton*>(w);
    const QRect contents = button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, button);
    return contents.width();
}

// The strongest contrast between the control's text and what lies behind
// it: the control is drawn in its window with and without its text, and each
// pixel the text changes is compared with the pixel behind it. 1 when the
// text leaves no mark at all.
double textContrast(QWidget* window, QWidget* w, const QString& text)
{
    const QRect area(w->mapTo(window, QPoint()), w->size());
    const QImage with = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    putText(w, QString());
    const QImage without = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    putText(w, text);
    double best = 1.0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                best = qMax(best, contrast(with.pixel(x, y), without.pixel(x, y)));
    return best;
}

// Where a control sits: its object name, or its class inside its parent's.
QString nameOf(const QWidget* w)
{
    QString name = w->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
        name = QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" in ") +
               (w->parentWidget() ? w->parentWidget()->objectName() : QString());
    return name;
}

// Readable text and controls stand out from their background by a contrast
// of 3 at least; the strongest pixel of a thin glyph (a colon) rarely takes
// the text's full colour, and unreadable texts lie far below (about 1.3).
constexpr double kLeastContrast = 3.0;

} // namespace

class TestSetupPagesText : public QObject
{
    Q_OBJECT

private slots:
    // The program's own look, and an instrument with every option that
    // fills every page.
    void initTestCase()
    {
        // The translation as the program loads it, from the bundle.
        QVERIFY(ProgramLook::apply(&m_chinese));
        m_live = std::make_unique<LiveInstrument>();
        QVERIFY(m_live->listening());
        m_live->sim()->setOptions({QStringLiteral("HA"), QStringLiteral("DA4"), QStringLiteral("EX")});
    }

    void cleanupTestCase()
    {
        QCoreApplication::removeTranslator(&m_chinese);
        m_live.reset();
    }

    void cleanup()
    {
        if (QCoreApplication::removeTranslator(&m_chinese))
            QCoreApplication::processEvents();
    }

    void textsReadableAndWhole_data();
    void textsReadableAndWhole();
    void daRangeModesInChinese();

private:
    // Connected to `model` (reconnecting only for another one), with the
    // language given installed; false when the link does not come up.
    bool connectedTo(const QString& model, bool chinese);

    QTranslator m_chinese;
    std::unique_ptr<LiveInstrument> m_live;
};

bool TestSetupPagesText::connectedTo(const QString& model, bool chinese)
{
    const QString field = QStringLiteral("ZUB") + model;
    if (m_live->sim()->model() != field || !m_live->tesmond()->isLinked()) {
        m_live->sim()->setModel(field);
        if (!m_live->connect(4))
            return false;
    }
    if (chinese) {
        // The pages retranslate themselves on the language change.
        QCoreApplication::installTranslator(&m_chinese);
        QCoreApplication::processEvents();
    }
    return true;
}

void TestSetupPagesText::textsReadableAndWhole_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("module");
    QTest::addColumn<bool>("chinese");
    // Three elements with display mirroring, and without it (the display
    // items of the instrument then show on their page).
    for (const char* model : {"Forlin", "Corvane"}) {
        for (const char* module : {"rangeModule", "integModule", "storeModule", "sysSettingsModule"}) {
            for (const bool chinese : {false, true}) {
                const QByteArray name = QByteArray(model) + ' ' + module + (chinese ? " zh" : " en");
                QTest::newRow(name.constData()) << model << module << chinese;
            }
        }
    }
}

void TestSetupPagesText::textsReadableAndWhole()
{
    QFETCH(QString, model);
    QFETCH(QString, module);
    QFETCH(bool, chinese);
    QVERIFY(connectedTo(model, chinese));
    Module* m = m_live->tesmond()->findModule(module);
    QVERIFY(m);
    QWidget* page = m->settingsWidget();
    QVERIFY(page);
    // Shown as the main window shows a settings page.
    MenuWidget popup;
    popup.setTitleText(page->windowTitle());
    popup.setWidget(page);
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    // Fresh packets refill the pages in the language now in use.
    QVERIFY(m_live->waitForFrames(2));

    QStringList faults;
    int checked = 0;
    auto checkShown = [&](const QString& where) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        for (QWidget* w : page->findChildren<QWidget*>()) {
            const QString text = shownText(w);
            if (text.trimmed().isEmpty() || !w->isVisible())
                continue;
            ++checked;
            const QString name = QStringLiteral("%1: %2 \"%3\"").arg(where, nameOf(w), text);
            const auto* label = qobject_cast<QLabel*>(w);
            // A wrapping label breaks its text where it needs to.
            if (!(label && label->wordWrap())) {
                const int needed = textWidth(w, text);
                const int room = textRoom(w);
                if (needed > room || text.contains(QChar(0x2026)))
                    faults << QStringLiteral("%1 cut: needs %2, has %3").arg(name).arg(needed).arg(room);
            }
            // A disabled control is drawn faint on purpose.
            if (w->isEnabled()) {
                const double ratio = textContrast(&popup, w, text);
                if (ratio < kLeastContrast)
                    faults << QStringLiteral("%1 unreadable: contrast %2").arg(name).arg(ratio, 0, 'f', 2);
            }
        }
        if (qEnvironmentVariableIsSet("SETUP_GRAB"))
            popup.grab().save(QStringLiteral("%1/%2-%3-%4.png")
                                  .arg(qEnvironmentVariable("SETUP_GRAB"), model + module,
                                       chinese ? QStringLiteral("zh") : QStringLiteral("en"),
                                       QString(where).replace(QLatin1Char('/'), QLatin1Char('-'))));
    };

    // Every sub-page is looked at while it is shown.
    ProgramLook::visitSubPages(page, checkShown);
    popup.removeWidget(page);
    page->setParent(nullptr);
    page->hide();
    QVERIFY(checked > 5);
    faults.removeDuplicates();
    for (const QString& fault : qAsConst(faults))
        qWarning().noquote() << fault;
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 texts cut or unreadable").arg(faults.size())));
}

// The D/A page's range modes read in Chinese, and a mode chosen there still
// reaches the instrument by its own name; back in English the boxes show
// the English names again, each row keeping its mode.
void TestSetupPagesText::daRangeModesInChinese()
{
    QVERIFY(connectedTo(QStringLiteral("Forlin"), false));
    auto* settings = qobject_cast<QTabWidget*>(
        m_live->tesmond()->findModule(QStringLiteral("sysSettingsModule"))->settingsWidget());
    QVERIFY(settings);
    auto* daPage = settings->findChild<DaWidget*>();
    QVERIFY(daPage && settings->indexOf(daPage) >= 0);
    MenuWidget popup;
    popup.setWidget(settings);
    settings->setCurrentWidget(daPage);
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    QVERIFY(m_live->waitForFrames(2));

    const QStringList english = DaWidget::rangeModeTexts();
    QCOMPARE(english, QStringList({"Fixed", "Manual", "Comparator"}));
    QStringList chinese;
    for (const QString& mode : english)
        chinese << m_chinese.translate("DaWidget", mode.toUtf8().constData());
    for (int i = 0; i < english.size(); ++i)
        QVERIFY2(!chinese.at(i).isEmpty() && chinese.at(i) != english.at(i), qPrintable(english.at(i)));

    auto modesOf = [](QComboBox* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    };
    QCoreApplication::installTranslator(&m_chinese);
    QCoreApplication::processEvents();
    Da* worker = daPage->worker();
    QVERIFY(worker);
    for (int row = 0; row < DaWidget::RowCount; ++row) {
        auto* box =
            daPage->findChild<QComboBox*>(QStringLiteral("rangeMode%1").arg(row, 2, 10, QLatin1Char('0')));
        QVERIFY(box);
        QCOMPARE(modesOf(box), chinese);
        QCOMPARE(box->currentText(), chinese.value(worker->channelRangeMode(row)));
    }

    // Channel 1 to another mode, chosen in its open list; "Manual" unless
    // it is already manual.
    auto* box = daPage->findChild<MyComboBox*>(QStringLiteral("rangeMode00"));
    const int chosen = worker->channelRangeMode(0) == 1 ? 0 : 1;
    const QByteArray command = chosen == 1 ? ":AOUTput:NORMal:MODE1 MANUAL" : ":AOUTput:NORMal:MODE1 FIXED";
    m_live->sim()->clearRecords();
    box->showPopup();
    QAbstractItemView* list = box->view();
    QTRY_VERIFY(list->isVisible());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(box->model()->index(chosen, 0)).center());
    QTRY_VERIFY(!list->isVisible() && !box->isChoosing());
    QTRY_COMPARE(m_live->sim()->commandCount(command), 1);
    QCOMPARE(worker->channelRangeMode(0), chosen);
    QCOMPARE(box->currentText(), chinese.at(chosen));
    QCOMPARE(daPage->findChild<QLineEdit*>(QStringLiteral("daMax00"))->isEnabled(), chosen != 0);

    QCoreApplication::removeTranslator(&m_chinese);
    QCoreApplication::processEvents();
    QCOMPARE(modesOf(box), english);
    QCOMPARE(box->currentText(), english.at(chosen));
    popup.removeWidget(settings);
    settings->setParent(nullptr);
    settings->hide();
}

TESMOND_TEST_MAIN(TestSetupPagesText)
#include "tst_setuppages_text.moc"
