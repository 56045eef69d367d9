/*
 * Turns clicks and edits into worker state and, on models that mirror the display, into SCPI
 * commands as well; worker state comes back into the controls through setUIDatas and
 * onFirstDataArrived. A local pair, entry 0 for harmonic list 1 and entry 1 for list 2, is changed
 * in place and handed to the worker whole. Two sets of connections exist: those from the
 * constructor stay, those from connectSignals are taken down while the element lists are rebuilt.
 * Σ and the phase functions exclude each other, and several methods together keep that rule.
 */
#include "views/numeric/numericsettingswidget.h"

#include "controls/dpiscale.h"
#include "controls/languagechange.h"
#include "controls/mycombobox.h"
#include "controls/mylineedit.h"
#include "controls/myradiobutton.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "views/numeric/numericcommon.h"

#include "ui_numericsettingswidget.h"

#include <QButtonGroup>
#include <QEvent>
#include <QRadioButton>

namespace {

// A button's id is its item's distance from this one: id 0 is U, id 4 is Q, id 8 is the last phase
// function. The nine harmonic items must therefore stay consecutive.
const int kFirstListFunction = PABasicItem::ItemUHarm; // id 0 of a list's buttons
// Ids 6, 7 and 8 are the Fai, FaiU and FaiI buttons.
const int kPhaseIds = 5;                               // ids above this are phase functions

} // namespace

NumericSettingsWidget::NumericSettingsWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui::NumericSettingsWidget), m_worker(NumericWorker::instance())
{
    ui->setupUi(this);

    const QList<QWidget*> scaled = {
        ui->SecondLabel,        ui->SecondLabel_2,       ui->SecondLabel_3,      ui->SecondLabel_4,
        ui->SecondLabel_5,      ui->SecondLabel_6,       ui->SecondLabel_8,      ui->SecondLabel_9,
        ui->custom_HarLabel,    ui->radioCustom,         ui->radioAll,           ui->radioHarmonic,
        ui->customChannel,      ui->harmonic1,           ui->harmonic2,          ui->custom_Order,
        ui->harmonicAllsetting, ui->doubleHarmonicFunc1, ui->doubleHarmonicFunc2};
    for (QWidget* widget : scaled)
        adjustWidgetSize(widget, ScaleBoth);

    createFunctionButtons();

    m_doubleFunc1 = new QButtonGroup(this);
    // setDoubleFunc tells the lists apart by these object names, so they must match the strings it
    // compares.
    m_doubleFunc1->setObjectName(QStringLiteral("doubleFunc1"));
    m_doubleFunc2 = new QButtonGroup(this);
    m_doubleFunc2->setObjectName(QStringLiteral("doubleFunc2"));
    // The position in the list becomes the button id, so the order must follow the harmonic items,
    // in both lists alike.
    const QList<QAbstractButton*> list1 = {ui->radioU1,   ui->radioI1,    ui->radioP1,
                                           ui->radioS1,   ui->radioQ1,    ui->radioLamda1,
                                           ui->radioFai1, ui->radioFaiU1, ui->radioFaiI1};
    const QList<QAbstractButton*> list2 = {ui->radioU2,   ui->radioI2,    ui->radioP2,
                                           ui->radioS2,   ui->radioQ2,    ui->radioLamda2,
                                           ui->radioFai2, ui->radioFaiU2, ui->radioFaiI2};
    for (int id = 0; id < list1.size(); ++id) {
        m_doubleFunc1->addButton(list1.at(id), id);
        m_doubleFunc2->addButton(list2.at(id), id);
        adjustWidgetSize(list1.at(id), ScaleBoth);
        adjustWidgetSize(list2.at(id), ScaleBoth);
    }

    // Widest range, in force until onSetPAModel narrows it for a known family.
    for (MyLineEdit* edit : {ui->custom_Order, ui->harmonicAllsetting}) {
        edit->setValidatorType(MyLineEdit::IntType);
        edit->setRange(1, NumericWorker::MaxOrder);
    }
    ui->customChannel->setCurrentText(QStringLiteral("Element1"));
    ui->radioCustom->setChecked(true);
    // Both entries must exist from the start, because other methods index 0 and 1 without a size
    // check. Element 0 is shown as element 1.
    m_doubleChannel << PABasicItem::BasicItemInfo(0, PABasicItem::ItemUHarm)
                    << PABasicItem::BasicItemInfo(0, PABasicItem::ItemIHarm);

    // clicked is emitted by the user and by click(), but not by setChecked(), so checking the
    // button above does not select a page yet.
    connect(ui->radioCustom, &QAbstractButton::clicked, this,
            [this] { setNumericPage(NumericWorker::CustomPage); });
    connect(ui->radioAll, &QAbstractButton::clicked, this,
            [this] { setNumericPage(NumericWorker::AllItemPage); });
    connect(ui->radioHarmonic, &QAbstractButton::clicked, this,
            [this] { setNumericPage(NumericWorker::HarmonicPage); });
    // These two stay connected during a list rebuild, so the worker's harmonic channels follow
    // each text change even while connectSignals' connections are down.
    connect(ui->harmonic1, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { onListTextChanged(0, text); });
    connect(ui->harmonic2, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { onListTextChanged(1, text); });
}

NumericSettingsWidget::~NumericSettingsWidget()
{
    delete ui;
}

void NumericSettingsWidget::setWorker(NumericWorker* worker)
{
    m_worker = worker;
}

PowerAnalyzer* NumericSettingsWidget::analyzer() const
{
    // Until the worker has an analyzer, the process-wide one answers.
    PowerAnalyzer* pa = m_worker ? m_worker->powerAnalyzer() : nullptr;
    return pa ? pa : PowerAnalyzer::instance();
}

bool NumericSettingsWidget::mirrors() const
{
    return Numeric::mirrorsDisplay(analyzer());
}

MyComboBox* NumericSettingsWidget::elementList(int list) const
{
    return list == 0 ? ui->harmonic1 : ui->harmonic2;
}

QList<MyComboBox*> NumericSettingsWidget::elementLists() const
{
    return {ui->customChannel, ui->harmonic1, ui->harmonic2};
}

void NumericSettingsWidget::selectAllItemPage()
{
    // click() also emits clicked, so setNumericPage runs; setChecked() would just move the mark.
    ui->radioAll->click();
}

// --- Element lists ------------------------------------------------------------------

void NumericSettingsWidget::addElementItem(const QString& text)
{
    // Appended once: a list never offers the same element twice.
    for (MyComboBox* box : elementLists())
        box->setItemHidden(false, text);
    // The flag says that Σ is on offer in general. It stays true while hideSigmaForPhase hides Σ
    // in a single list.
    if (text == Numeric::sigmaText())
        m_sigmaListed = true;
}

void NumericSettingsWidget::removeElementItem(const QString& text)
{
    for (MyComboBox* box : elementLists())
        box->setItemHidden(true, text);
    if (text == Numeric::sigmaText())
        m_sigmaListed = false;
}

void NumericSettingsWidget::hideSigmaForPhase(int list, int id)
{
    // Without the flag check, going back from a phase function would bring Σ back after the wiring
    // had removed it. With Σ on offer, id 6 hides it and id 5 shows it again.
    if (!m_sigmaListed || (list != 0 && list != 1))
        return;
    elementList(list)->setItemHidden(id > kPhaseIds, Numeric::sigmaText());
}

void NumericSettingsWidget::setPhaseButtonsEnabled(int list, bool enabled)
{
    QButtonGroup* group = doubleFuncGroup(list);
    for (int id = kPhaseIds + 1; id <= 8; ++id) {
        if (QAbstractButton* button = group->button(id))
            button->setEnabled(enabled);
    }
}

void NumericSettingsWidget::onListTextChanged(int list, const QString& text)
{
    // An emptied list names no element.
    if (text.isEmpty())
        return;
    // The other half of the exclusion: Σ disables the phase buttons, as a phase function hides Σ.
    setPhaseButtonsEnabled(list, text != Numeric::sigmaText());
    const int element = Numeric::elementFromText(text);
    if (list == 0)
        m_worker->setHarmonic1Channel(element);
    else
        m_worker->setHarmonic2Channel(element);
}

void NumericSettingsWidget::selectElement(MyComboBox* box, int element)
{
    // An element that is not listed falls back to the first entry; an empty list is left alone.
    const int index = box->findText(Numeric::textFromElement(element));
    if (index >= 0)
        box->setCurrentIndex(index);
    else if (box->count() > 0)
        box->setCurrentIndex(0);
}

bool NumericSettingsWidget::isChoosableElement(int element) const
{
    const PowerAnalyzer* pa = analyzer();
    // Σ needs a wiring type other than 0; a single element has to be among the installed ones.
    if (element == PABasicItem::SigmaElement)
        return pa->wiringType() != 0;
    return element >= 0 && pa->elements().contains(static_cast<PABasicItem::Elements>(element));
}

int NumericSettingsWidget::mirroredChannel(int fallback) const
{
    const uint stored = analyzer()->singleChannel();
    // The analyzer stores the element plus 2, as applyDoubleElement writes it: 2 means element 0
    // and 5 means 3. Anything outside 2 to 5 gives the fallback.
    if (stored < 2 || stored > 5)
        return fallback;
    const int element = int(stored) - 2;
    return isChoosableElement(element) ? element : fallback;
}

void NumericSettingsWidget::checkDoubleFuncButton(int list, int item)
{
    // An item outside the nine functions finds no button and changes nothing. setChecked() does
    // not emit idClicked, so showing a stored function does not write it back.
    if (QAbstractButton* button = doubleFuncGroup(list)->button(item - kFirstListFunction))
        button->setChecked(true);
}

void NumericSettingsWidget::connectSignals()
{
    // Dropping the old set first keeps a repeated call from doubling the handlers.
    disconnectSignals();
    // Harmonic lists 1 and 2 use currentTextChanged, which also fires when code changes the text;
    // that is why a rebuild has to disconnect them. The constructor's handlers for the same signal
    // were connected earlier and run first.
    m_connections << connect(ui->harmonicAllsetting, &MyLineEdit::editingFinished, this,
                             &NumericSettingsWidget::setAllHarmonic)
                  << connect(ui->custom_Order, &MyLineEdit::editingFinished, this,
                             &NumericSettingsWidget::setCustomHarmonic)
                  << connect(m_doubleFunc1, &QButtonGroup::idClicked, this,
                             [this](int id) { applyDoubleFunc(0, id); })
                  << connect(m_doubleFunc2, &QButtonGroup::idClicked, this,
                             [this](int id) { applyDoubleFunc(1, id); })
                  << connect(ui->customChannel, &QComboBox::textActivated, this,
                             &NumericSettingsWidget::setItem16Channel)
                  << connect(ui->harmonic1, &QComboBox::currentTextChanged, this,
                             [this](const QString& text) { applyDoubleElement(0, text); })
                  << connect(ui->harmonic2, &QComboBox::currentTextChanged, this,
                             [this](const QString& text) { applyDoubleElement(1, text); });
}

void NumericSettingsWidget::disconnectSignals()
{
    for (const QMetaObject::Connection& connection : qAsConst(m_connections))
        disconnect(connection);
    m_connections.clear();
}

// --- Worker state into the controls ---------------------------------------------------

void NumericSettingsWidget::setUIDatas()
{
    ui->harmonicAllsetting->setText(QString::number(m_worker->allHarmonicCount()));
    if (m_doubleChannel != m_worker->doubleChannel())
        m_doubleChannel = m_worker->doubleChannel();
    // The functions go in before the elements: applyDoubleElement checks the selected button when
    // a list changes to Σ, and a stale phase button would make it replace the stored function with
    // U.
    checkDoubleFuncButton(0, m_doubleChannel.at(0).item);
    checkDoubleFuncButton(1, m_doubleChannel.at(1).item);
    // Both lists name an element; a negative one shows element 1.
    for (int list = 0; list < 2; ++list) {
        if (m_doubleChannel[list].element < 0)
            m_doubleChannel[list].element = 0;
        elementList(list)->setCurrentText(Numeric::textFromElement(m_doubleChannel.at(list).element));
    }
    // Emits clicked even if the button is already checked, so a factory reset also returns the
    // view to the custom page.
    ui->radioCustom->click();
    refreshOrderEdit();
}

void NumericSettingsWidget::onFirstDataArrived(int elementCount)
{
    Q_UNUSED(elementCount); // the installed elements themselves are listed
    // Removing and adding entries changes the current text. Still connected, applyDoubleElement
    // would store those passing choices and, on mirroring models, send them to the instrument.
    disconnectSignals();
    // Both channels must be read before the lists change, since onListTextChanged stays connected
    // and overwrites them in the worker during the rebuild.
    int channel1 = m_worker->harmonic1Channel();
    const int channel2 = m_worker->harmonic2Channel();

    // Σ and the three elements are taken out first, so an element that is not installed does not
    // stay on offer.
    removeElementItem(Numeric::sigmaText());
    for (int e = 2; e >= 0; --e)
        removeElementItem(Numeric::textFromElement(e));
    for (PABasicItem::Elements element : analyzer()->elements())
        addElementItem(Numeric::textFromElement(element));

    const bool mirror = mirrors();
    // Just list 1 has a counterpart on the mirrored display; list 2 keeps the worker's channel.
    if (mirror)
        channel1 = mirroredChannel(channel1);
    // The delta functions are offered on mirroring models and hidden on the others.
    for (int f = PABasicItem::ItemDeltaU1; f <= PABasicItem::ItemDeltaPSIGM; ++f) {
        if (QAbstractButton* button = m_functionButtons.value(f))
            button->setVisible(mirror);
    }
    // Added whatever the wiring is; onWiringChanged takes it out again for type 0.
    addElementItem(Numeric::sigmaText());
    layoutFunctionButtons();

    // A negative channel, which names no element, becomes 0 and so selects element 1.
    selectElement(ui->harmonic1, qMax(channel1, 0));
    selectElement(ui->harmonic2, qMax(channel2, 0));
    ui->radioCustom->click();
    ui->harmonicAllsetting->setText(QString::number(m_worker->allHarmonicCount()));
    setNumericPage(NumericWorker::CustomPage);
    // Comes last, so that the selections above do not reach applyDoubleElement.
    connectSignals();
}

void NumericSettingsWidget::onWiringChanged(int wiringType)
{
    const QString sigma = Numeric::sigmaText();
    if (wiringType != 0) {
        // Adding Σ again would also show it in a list where a phase function hides it, so it is
        // added just when it was not on offer.
        if (!m_sigmaListed)
            addElementItem(sigma);
        return;
    }
    // Moves the harmonic lists off Σ while it is still listed, so that the change runs through the
    // usual text handlers.
    for (MyComboBox* box : {ui->harmonic1, ui->harmonic2}) {
        if (box->count() == 0)
            continue;
        const QString text = box->currentText();
        if (text == sigma || text.isEmpty()) {
            // setCurrentIndex(0) has no effect when 0 is already current, so in that case the
            // entry's text is set instead.
            if (box->currentIndex() == 0)
                box->setCurrentText(box->itemText(0));
            else
                box->setCurrentIndex(0);
        }
    }
    removeElementItem(sigma);
    // The worker's pair may have changed while the lists moved. The next edit writes both entries
    // back, so an outdated copy would undo that change.
    if (m_doubleChannel != m_worker->doubleChannel())
        m_doubleChannel = m_worker->doubleChannel();
}

void NumericSettingsWidget::onSetPAModel(QString model)
{
    const PowerAnalyzer* pa = analyzer();
    // The analyzer decides, not the model string. Single-card models get orders up to 100 and
    // locked element lists, three-card models orders up to 50 and free lists; others keep their
    // current settings.
    if (Numeric::isSingleCardFamily(pa)) {
        ui->custom_Order->setRange(1, 100);
        ui->harmonicAllsetting->setRange(1, 100);
        for (MyComboBox* box : elementLists())
            box->setEnabled(false);
    } else if (Numeric::isThreeCardFamily(pa)) {
        ui->custom_Order->setRange(1, 50);
        ui->harmonicAllsetting->setRange(1, 50);
        for (MyComboBox* box : elementLists())
            box->setEnabled(true);
    }
    setProperty("model", model);
}

void NumericSettingsWidget::onHAStatusChanged(bool isHAEnabled)
{
    // The casts give the braced list one common element type, which the loop needs to compile.
    for (QWidget* widget :
         {static_cast<QWidget*>(ui->radioHarmonic), static_cast<QWidget*>(ui->SecondLabel_2),
          static_cast<QWidget*>(ui->harmonicAllsetting), static_cast<QWidget*>(ui->custom_Order),
          static_cast<QWidget*>(ui->custom_HarLabel)})
        widget->setVisible(isHAEnabled);
}

void NumericSettingsWidget::initNumericSettingsShow()
{
    for (int list = 0; list < 2; ++list) {
        MyComboBox* box = elementList(list);
        // Checking a button from code does not run hideSigmaForPhase, so the Σ rule is applied
        // here from the stored function before the page is shown.
        if (m_sigmaListed)
            box->setItemHidden(m_doubleChannel.at(list).item >= PABasicItem::ItemFaiHarm,
                               Numeric::sigmaText());
        setPhaseButtonsEnabled(list, box->currentText() != Numeric::sigmaText());
    }
}

// --- Page, order and harmonic lists ---------------------------------------------------------

void NumericSettingsWidget::setNumericPage(NumericWorker::NumericPage page)
{
    if (mirrors()) {
        PowerAnalyzer* pa = analyzer();
        if (page == NumericWorker::HarmonicPage) {
            m_worker->sendScpi(QStringLiteral("DISPlay:MODE HARMonic \n"));
            // The instrument's own choice for list 1, where it names one this
            // instrument can show.
            m_doubleChannel[0].element = mirroredChannel(m_doubleChannel.at(0).element);
            const uint function = pa->singleFunction();
            // A function outside the nine harmonic ones is passed over and list 1 keeps its own.
            if (function >= uint(PABasicItem::ItemUHarm) && function <= uint(PABasicItem::ItemFaiIHarm))
                m_doubleChannel[0].item = int(function);
            m_worker->setDoubleChannel(m_doubleChannel);
            // The button is set before the text, because the text change may run
            // applyDoubleElement, which looks at the checked id when the element is Σ.
            checkDoubleFuncButton(0, m_doubleChannel.at(0).item);
            ui->harmonic1->setCurrentText(Numeric::textFromElement(m_doubleChannel.at(0).element));
        } else if (page == NumericWorker::AllItemPage) {
            m_worker->sendScpi(QStringLiteral("DISPlay:MODE allItem \n"));
        } else {
            m_worker->sendScpi(QStringLiteral("DISPlay:MODE numeric \n"));
        }
    }
    // The enum value is the index here too. A page without a sheet of its own leaves the stack as
    // it is, but the worker is still told.
    if (page >= 0 && page < ui->stackedWidget->count())
        ui->stackedWidget->setCurrentIndex(page);
    m_worker->onNumericPageChanged(page);
}

void NumericSettingsWidget::setAllHarmonic()
{
    bool ok = false;
    const int order = ui->harmonicAllsetting->text().toInt(&ok, 10);
    // An empty or damaged field sends nothing.
    if (!ok || order < 1 || order > NumericWorker::MaxOrder)
        return;
    // Sent on every model, not just on those that mirror the display.
    m_worker->sendScpi(QStringLiteral("DISPlay:NUMeric:ALLItem:ORDer %1\n").arg(order));
    m_worker->setAllHarmonicCount(order);
}

void NumericSettingsWidget::setDoubleElement(QString string)
{
    // Works just as a slot: a direct call has no sender, the name stays empty and nothing happens.
    // The handlers made in connectSignals pass the list number instead.
    const QString name = sender() ? sender()->objectName() : QString();
    if (name == QLatin1String("harmonic1"))
        applyDoubleElement(0, string);
    else if (name == QLatin1String("harmonic2"))
        applyDoubleElement(1, string);
}

void NumericSettingsWidget::applyDoubleElement(int list, const QString& text)
{
    if (text.isEmpty())
        return;
    const int element = Numeric::elementFromText(text);
    QButtonGroup* group = doubleFuncGroup(list);
    // With id 7 checked and Σ chosen, the click on id 0 runs applyDoubleFunc, which stores U with
    // the old element and shows Σ again; the new element is stored after that.
    if (element == PABasicItem::SigmaElement && group->checkedId() > kPhaseIds) {
        // Σ has no phase functions: list falls back to U(*) first.
        if (QAbstractButton* button = group->button(0))
            button->click();
    }
    m_doubleChannel[list].element = element;
    m_worker->setDoubleChannel(m_doubleChannel);
    if (mirrors() && list == 0) {
        // Element 1 is stored as 3 and sent as "SINGLE1 -1,2": the element counts from 1 in the
        // command, and -1 fills the function's place.
        analyzer()->setSingleChannel(uint(element + 2));
        m_worker->sendScpi(
            QStringLiteral(":DISPlay:HARMonics:SINGLE%1 %2,%3\n").arg(1).arg(-1).arg(element + 1));
    }
}

void NumericSettingsWidget::setDoubleFunc(int id)
{
    const QString name = sender() ? sender()->objectName() : QString();
    if (name == QLatin1String("doubleFunc1"))
        applyDoubleFunc(0, id);
    else if (name == QLatin1String("doubleFunc2"))
        applyDoubleFunc(1, id);
}

void NumericSettingsWidget::applyDoubleFunc(int list, int id)
{
    if (id < 0 || id > 8)
        return;
    const int function = kFirstListFunction + id;
    m_doubleChannel[list].item = function;
    m_worker->setDoubleChannel(m_doubleChannel);
    if (mirrors() && list == 0) {
        analyzer()->setSingleFunction(uint(function));
        // The reverse of the element command: the function is given and -1 fills the element's
        // place.
        m_worker->sendScpi(
            QStringLiteral(":DISPlay:HARMonics:SINGLE%1 %2,%3\n").arg(1).arg(function).arg(-1));
    }
    // Hides Σ in this list for ids 6 to 8 and offers it again for lower ids.
    hideSigmaForPhase(list, id);
}

// --- Language ----------------------------------------------------------------------------

void NumericSettingsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi writes the form's own texts over lists and captions that were filled at
        // run time, so both are saved before it and put back after it.
        const QList<ComboBoxState> combos = saveComboBoxStates(this);
        QList<QPair<QAbstractButton*, QString>> texts;
        for (QButtonGroup* group : {m_doubleFunc1, m_doubleFunc2, m_functionGroup}) {
            for (QAbstractButton* button : group->buttons())
                texts.append(qMakePair(button, button->text()));
        }
        ui->retranslateUi(this);
        restoreComboBoxStates(combos);
        for (const auto& entry : texts)
            entry.first->setText(entry.second);
    }
    QWidget::changeEvent(event);
}
