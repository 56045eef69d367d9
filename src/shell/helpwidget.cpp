/*
 * Shows the version, opens the manual and switches the language. A click on a language button
 * reaches onLanguageClicked, which changes the translator through Application, if there is one,
 * and stores the button's id; the constructor reads the saved id back to check the matching
 * button. The event filter rewrites the form's texts when the page receives a LanguageChange. The
 * on_ slots are bound by name in setupUi, so they must match the form's object names.
 */
#include "shell/helpwidget.h"

#include "controls/custominformationbox.h"
#include "controls/dpiscale.h"
#include "core/settings.h"
#include "shell/application.h"
#include "ui_helpwidget.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QUrl>

namespace {

void installChinese(bool install)
{
    // Absent in tools and tests that run on a plain QApplication.
    if (Application* app = Application::instance())
        app->setTranslatorInstalled(install);
}

} // namespace

// Retranslates the page's form on a language change and puts the version
// back, which the form's own text would otherwise replace.
class HelpLanguageChangeFilter : public QObject
{
public:
    // The page owns the filter as its child; the form is only borrowed and is deleted by the page.
    HelpLanguageChangeFilter(HelpWidget* page, Ui::Form* form) : QObject(page), m_page(page), m_form(form) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_page && event->type() == QEvent::LanguageChange) {
            m_form->retranslateUi(m_page);
            m_form->label_5->setText(HelpWidget::versionText());
        }
        // The base returns false, so the page still handles the event itself.
        return QObject::eventFilter(watched, event);
    }

private:
    HelpWidget* m_page;
    Ui::Form* m_form;
};

HelpWidget::HelpWidget(QWidget* parent) : QWidget(parent), ui(new Ui::Form)
{
    // The start-up has installed the saved language already.
    const int language = Application::savedLanguage();
    ui->setupUi(this);

    // The ids are the values saved in the settings, so savedLanguage() must give 0 or 1: button()
    // returns null for an id that is not in the group.
    ui->languageButtonGroup->setId(ui->englishBtn, 0);
    ui->languageButtonGroup->setId(ui->chineseBtn, 1);
    // idClicked reports clicks only, so this does not save the setting again.
    ui->languageButtonGroup->button(language)->setChecked(true);

    ui->label_5->setText(versionText());
    for (QWidget* w : {static_cast<QWidget*>(ui->label_2), static_cast<QWidget*>(ui->label_6),
                       static_cast<QWidget*>(ui->label_3), static_cast<QWidget*>(ui->label_12),
                       static_cast<QWidget*>(ui->label_10), static_cast<QWidget*>(ui->lineEdit)})
        w->hide();
    ui->lineEdit->setFocusPolicy(Qt::NoFocus);
    for (QWidget* w : {static_cast<QWidget*>(ui->label), static_cast<QWidget*>(ui->label_4),
                       static_cast<QWidget*>(ui->label_5), static_cast<QWidget*>(ui->label_9),
                       static_cast<QWidget*>(ui->seeHelpBtn), static_cast<QWidget*>(ui->languageLabel),
                       static_cast<QWidget*>(ui->englishBtn), static_cast<QWidget*>(ui->chineseBtn)})
        adjustWidgetSize(w, ScaleBoth);

    installEventFilter(new HelpLanguageChangeFilter(this, ui));
    connect(ui->languageButtonGroup, &QButtonGroup::idClicked, this, &HelpWidget::onLanguageClicked);
}

HelpWidget::~HelpWidget()
{
    delete ui;
}

QString HelpWidget::versionText()
{
    return QStringLiteral("V3.025");
}

QString HelpWidget::manualPath()
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("Vantrel_usermanual_EN_KETREL.pdf"));
}

void HelpWidget::on_seeHelpBtn_clicked()
{
    const QString path = manualPath();
    // Checked first so that a missing manual and a missing viewer give different messages.
    if (!QFileInfo::exists(path)) {
        CustomInformationBox::information(tr("Information"), tr("Document not found"));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        CustomInformationBox::information(tr("Information"), tr("Cannot find software to open this PDF."));
}

void HelpWidget::on_label_6_linkActivated(const QString& url)
{
    QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

void HelpWidget::onLanguageClicked(int id)
{
    // Id 1 installs the translator, and 0 takes it out again.
    installChinese(id == 1);
    Settings::setValue(Application::languageKey(), id);
    // On disk at once, whatever happens to the program afterwards.
    Settings::sync();
}
