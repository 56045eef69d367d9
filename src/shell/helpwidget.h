#pragma once

#include <QWidget>

// The page's Designer form is named "Form", which is also the context of its
// translated texts; no other form of the program may take that class name.
namespace Ui {
class Form;
}

// The help page: the program's version, the user manual, and the switch
// between English and Simplified Chinese, which the start-up applies at the
// next start.
class HelpWidget : public QWidget
{
    Q_OBJECT

public:
    explicit HelpWidget(QWidget* parent = nullptr);
    ~HelpWidget() override;

    // The version shown on the page.
    static QString versionText();
    // Where the user manual is looked for: the program's own folder.
    static QString manualPath();

public slots:
    void on_seeHelpBtn_clicked();
    void on_label_6_linkActivated(const QString& url);

public:
    // A language button was clicked (0 English, 1 Simplified Chinese), also
    // the one already selected.
    void onLanguageClicked(int id);

private:
    Ui::Form* ui;
};
